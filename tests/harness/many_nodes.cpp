/*
 * Runs many copies of the module at once over one host's files, each with a scripted caller on its
 * own line, while a host program appends to the same news and mail files, and then checks that no
 * write was lost, torn or doubled. The constructor lays out the host directory, Run starts the
 * programs and plays every caller in a thread of its own, and Faults rebuilds what the files must
 * hold and compares. Faults relies on what Run gathered in the visits and the host's round count,
 * so it belongs after Run. Each thread works on its own Node only, and the visits are collected
 * once all threads are joined.
 */
#include "tests/harness/many_nodes.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <utility>

#include "services/daily_record.h"
#include "tests/harness/game_player.h"
#include "tests/harness/real_program.h"

namespace fs = std::filesystem;

namespace {

// The last of its 27 characters is a blank, so the 26 blanks written when it is cleared leave
// nothing of it on the screen.
const std::string WaitText = "Waiting for file access... ";
// How the module clears the wait text at row 20, column 50.
const std::string WaitCleared = "\x1b[20;50H" + std::string(26, ' ');
const std::string NewsRule = "`.                                `2-`0=`2-`0=`2-`0=`2-\r\n";

// The same name goes into the player's record, the drop file and the news entry Faults expects, so
// all three change together here.
std::string CallerName(int node) {
    return "`2Caller" + std::to_string(node);
}

// The host's own blocks, two lines each so a torn one shows.
std::string HostNews(long round) {
    // Must give byte for byte what the host's program makes of HostNewsArgument for that round.
    // Round 7 gives "  `0The host's news 7" and "`2of the day", each ended by CR LF. The round
    // number makes every block unique, so a lost or repeated one can be told from its neighbours.
    return "  `0The host's news " + std::to_string(round) + "\r\n`2of the day\r\n";
}
std::string HostMail(long round, int player) {
    return "`0From the host, note " + std::to_string(round) + "\r\n`2for player " +
           std::to_string(player) + "\r\n";
}
// The lordhost argument for the same block: '|' ends a line, {n} is the round.
std::string HostNewsArgument() {
    return "LogNow.TXT=  `0The host's news {n}|`2of the day";
}
// The counterpart of HostMail, as HostNewsArgument is of HostNews: a change in the wording of one
// needs the same change in the other, or every mail file fails its check.
std::string HostMailArgument(int player) {
    return "MAIL" + std::to_string(player) + ".DAT=`0From the host, note {n}|`2for player " +
           std::to_string(player);
}

// A line end that notes when each piece of the stream arrived.
template <class Base> struct Stamped : Base {
    using Base::Base;
    // Set when the line is made, but Run overwrites it with the common start before any thread
    // reads, so the stamps of all nodes share one clock.
    Clock::time_point zero = Clock::now();
    std::vector<std::pair<size_t, double>> stamps; // seen.size() after a piece, its time

  protected:
    // The base takes the bytes first, so the size noted already includes this piece: a byte at
    // offset k came with the first stamp whose size is greater than k.
    void Take(const char* bytes, size_t count) override {
        Base::Take(bytes, count);
        stamps.emplace_back(this->seen.size(), SecondsSince(zero));
    }
};

// One caller's run. The two bare pointers lead into the Stamped object that `line` owns; they are
// kept because LineEnd itself has no stamps, and they hold only while `line` keeps that object.
struct Node {
    NodeVisit visit;
    std::unique_ptr<LineEnd> line;
    std::vector<std::pair<size_t, double>>* stamps = nullptr;
    Clock::time_point* zero = nullptr; // of the stamps
    Program program;
};

// Takes off trailing blanks only. For a text that is all blanks the search gives npos, npos + 1
// wraps to 0, and the whole text is erased.
std::string Trimmed(std::string text) {
    return text.erase(text.find_last_not_of(' ') + 1);
}

// Each step waits up to `patience` seconds for the program.
void Play(Node& node, double patience) {
    NodeVisit& visit = node.visit;
    LineEnd& line = *node.line;
    GamePlayer player(line);
    // Names the step and adds the player's own account of it. A visit that gave up keeps this
    // text, and Faults then leaves its deal and its mail unchecked, since both may be incomplete.
    auto give = [&](const std::string& step) { visit.failure = step + ": " + player.failure; };
    // The invitation comes after the locks of the start, which many nodes
    // at once on a slow share may queue for.
    if (!player.WaitFor([&] { return line.seen.find("How's about it, ") != std::string::npos; },
                        patience, "the invitation"))
        return give("invitation");
    if (!player.AcceptInvitation()) return give("invitation");
    if (!player.WaitForText("Pick one, ", patience)) return give("offer");
    // The offer is read before the card is typed, while these rows still show it. Together with
    // the phrase added further down it makes up the deal that Faults compares between nodes.
    for (int row : {5, 7, 11, 12})
        visit.deal += Trimmed(TextAt(player.screen, row, 1, 80)) + "|";
    if (!line.Type("L")) return give("card");
    // The board comes once the day is recorded, under a lock of its own.
    if (!player.WaitFor(
            [&] { return line.seen.find("Which ones ?", player.mark) != std::string::npos; },
            patience, "the letters' question"))
        return give("letters");
    if (!player.ChooseLetters()) return give("letters");
    if (!player.ReachSolving()) return give("board");
    if (!player.AnswerAll()) return give("answers");
    visit.deal += player.phrase.line1 + "/" + player.phrase.line2;
    if (!player.WaitFor(
            [&] {
                return line.seen.find("A roar of approval", player.mark) != std::string::npos ||
                       line.seen.find("A groan of despair", player.mark) != std::string::npos;
            },
            patience, "the crowd's verdict"))
        return give("verdict");
    // WaitFor leaves the mark where it was, so the verdict can be searched for again from the same
    // place. This has to come before the wait for <MORE>, which moves the mark past the verdict.
    visit.solved = line.seen.find("A roar of approval", player.mark) != std::string::npos;
    if (!player.WaitForText("<MORE>", patience)) return give("more");
    // Read while the program waits at <MORE>, before the key lets it go on. MailFor works out the
    // expected mail block from this row.
    visit.outcome = Trimmed(TextAt(player.screen, 21, 1, 60));
    if (!line.Type(" ")) return give("more key");
    if (!player.WaitForText(Farewell + RealBbsName, patience)) return give("farewell");
}

// Stamps count from the first start.
void MeasureLine(NodeVisit& visit, const std::string& seen,
                 const std::vector<std::pair<size_t, double>>& stamps) {
    // The arrival time of the byte at an offset. With stamps (100, 1.0) and (250, 1.4), offset 99
    // gives 1.0 and offset 100 gives 1.4, as the first piece holds bytes 0 to 99. An offset beyond
    // the last stamp takes the last time, and a line with no stamps gives 0.
    auto timeOf = [&](size_t offset) {
        for (const auto& [size, at] : stamps)
            if (size > offset) return at;
        return stamps.empty() ? 0.0 : stamps.back().second;
    };
    if (const size_t invited = seen.find("How's about it, "); invited != std::string::npos)
        visit.invitedAt = timeOf(invited);
    // Each showing of the wait text is one wait for a lock, lasting until the text is cleared or
    // the denial appears, whichever comes first in the stream.
    for (size_t at = seen.find(WaitText); at != std::string::npos;
         at = seen.find(WaitText, at + 1)) {
        const size_t cleared = seen.find(WaitCleared, at);
        const size_t denied = seen.find("Denied.... inform your sysop !", at);
        // A text that was not found gives npos, the largest value, so the minimum picks the one
        // that was. If neither came, the wait has no end and is noted as -1, which LongestLockWait
        // passes over because it starts from 0.
        const size_t end = std::min(cleared, denied);
        if (denied < cleared) ++visit.lockDenials;
        visit.lockWaits.push_back(end == std::string::npos ? -1 : timeOf(end) - timeOf(at));
    }
}

// Makes bytes readable in a fault's text: printable ASCII stays, any other byte becomes \xNN, so
// CR LF shows as \x0D\x0A. Only the first 120 bytes are shown, with dots before the closing quote
// when there were more.
std::string Shown(const std::string& bytes) {
    std::string shown = "\"";
    for (char byte : bytes.substr(0, 120)) {
        // Without the cast a byte from 0x80 up could be negative where char is signed, and would
        // print as more than two hex digits.
        const auto c = static_cast<unsigned char>(byte);
        if (c >= 32 && c < 127) {
            shown += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        }
    }
    return shown + (bytes.size() > 120 ? "...\"" : "\"");
}

// "" when `content` is the host's blocks in their order, with each of
// `once` somewhere between them exactly once and each of `optional` at most
// once; otherwise what is wrong.
std::string BlocksFault(const std::string& content, const std::vector<std::string>& host,
                        const std::vector<std::string>& once,
                        const std::vector<std::string>& optional) {
    // The blocks of `once` come first, so an index into `once` is also the index into `used` when
    // missing ones are looked for at the end.
    std::vector<std::string> loose = once;
    loose.insert(loose.end(), optional.begin(), optional.end());
    std::vector<bool> used(loose.size(), false);
    size_t pos = 0, next = 0;
    // Compares only as many bytes as the block has. A block cut short by the end of the content
    // differs, so a torn last write counts as unexpected bytes.
    auto at = [&](const std::string& block) { return content.compare(pos, block.size(), block); };
    while (pos < content.size()) {
        // Walks the content from front to back, and every byte must belong to a whole block. With
        // host blocks A and B and M in `once`, "AMB" passes, "AB" lacks M, "AMMB" fails at the
        // second M, and "BAM" fails at 0 because A must come first.
        if (next < host.size() && at(host[next]) == 0) {
            pos += host[next++].size();
            continue;
        }
        bool taken = false;
        for (size_t i = 0; i < loose.size() && !taken; ++i)
            if (!used[i] && at(loose[i]) == 0) {
                used[i] = taken = true;
                pos += loose[i].size();
            }
        if (!taken)
            return "unexpected bytes at " + std::to_string(pos) + ": " + Shown(content.substr(pos));
    }
    // Reached only when all the content was accounted for, so this is a host block lost from the
    // end. One lost from the middle shows up earlier, as unexpected bytes where the following host
    // block stands.
    if (next < host.size()) return "the host's block " + Shown(host[next]) + " missing";
    for (size_t i = 0; i < once.size(); ++i)
        if (!used[i]) return Shown(once[i]) + " missing";
    return "";
}

// The mail block for the prize the caller was shown, or the consolation.
std::string MailFor(const NodeVisit& visit) {
    if (!visit.solved) return "A very charming performance....\r\n`}1\r\n";
    // Joins all the digits of the row, so an amount written as 1,250 becomes 1250.
    std::string digits;
    for (char c : visit.outcome)
        if (c >= '0' && c <= '9') digits += c;
    const std::string& o = visit.outcome;
    if (o.rfind("You're now worth ", 0) == 0)
        return "You spun a little gold...\r\n`G" + digits + "\r\n";
    if (o.rfind("You now have ", 0) == 0)
        return "The experience of a lifetime...\r\n`E" + digits + "\r\n";
    if (o.rfind("You've now got ", 0) == 0) return "You won hitpoints...\r\n`;" + digits + "\r\n";
    if (o.rfind("You've earned ", 0) == 0 && !digits.empty()) {
        std::string block = "Very skillful spinning...\r\n";
        // Uses are written as one line each rather than as a number: "You've earned 3" expects
        // three `S lines under the heading.
        for (int use = 0; use < std::stoi(digits); ++use)
            block += "`S\r\n";
        return block;
    }
    // Put into the expected mail as if it were a block, this matches nothing the module wrote, so
    // the check fails and the fault can carry the row that was not understood.
    return "(no prize shown: " + o + ")";
}

} // namespace

ManyNodes::ManyNodes(int count, std::vector<std::string> stale)
    : callers(count), staleMarkers(std::move(stale)) {
    fs::copy_file(KESTRO_EXE, host.Path("KESTRO.EXE"));
    // Record 0 is a player who never calls. That puts caller n at record n, so one number serves
    // as node, as player in the drop file and as mail file number.
    std::string players = PlayerBytes("Barak", 5, 0);
    for (int node = 1; node <= callers; ++node)
        players += PlayerBytes(CallerName(node), 3, node % 3 == 0 ? 5 : 0);
    playersBefore = players;
    host.Write("Player.Dat", players);
    std::string days;
    for (int player = 0; player < 500; ++player)
        days += DayBytes(FirstDay);
    // A day for each of 500 players, all set to FirstDay. Faults later expects today's date for
    // the callers and this same value for everyone else.
    host.Write("KESTRO.DTE", days);
    for (int node = 1; node <= callers; ++node) {
        // The first SerialNodes callers each have a port of their own number, which Run ties to a
        // pty in KESTRO.INI. The rest share the one port that the same file sets to stdio.
        const int port = node <= SerialNodes ? node : StdioPort;
        host.Write("INFO." + std::to_string(node), DropFile(DropFields{.player = node,
                                                                       .name = CallerName(node),
                                                                       .port = std::to_string(port),
                                                                       .speed = "38400"}));
    }
}

std::string ManyNodes::DirOf(int node) const {
    // With no directories given, all nodes start in the host's own. Otherwise they are dealt out
    // by remainder: with two entries, odd nodes take index 1 and even nodes index 0.
    if (nodeDirs.empty()) return host.dir.string();
    return nodeDirs[static_cast<size_t>(node) % nodeDirs.size()];
}

void ManyNodes::Run() {
    const std::string dir = host.dir.string();
    std::vector<std::unique_ptr<Node>> nodes;
    std::string ini = "BbsName = " + RealBbsName + "\r\n";
    for (int n = 1; n <= callers; ++n) {
        auto node = std::make_unique<Node>();
        node->visit.node = n;
        if (n <= SerialNodes) {
            auto pty = std::make_unique<Stamped<Pty>>();
            // The pty must exist before its name can go into KESTRO.INI, and that file must be
            // written before the first program starts. The other lines are made only when their
            // programs start.
            ini += "Port" + std::to_string(n) + " = " + pty->slave + "\r\n";
            node->stamps = &pty->stamps;
            node->zero = &pty->zero;
            node->line = std::move(pty);
            node->visit.line = "serial port (a pty)";
        }
        nodes.push_back(std::move(node));
    }
    ini += "Port" + std::to_string(StdioPort) + " = stdio\r\n";
    host.Write("KESTRO.INI", ini);
    // Left by a node that went an hour ago.
    for (const std::string& marker : staleMarkers) {
        host.Write(marker, "K\r\n");
        fs::last_write_time(host.Path(marker),
                            fs::file_time_type::clock::now() - std::chrono::hours(1));
    }

    int report[2];
    if (pipe(report) != 0) {
        hostFailure = "no pipe for the host";
        return;
    }
    std::vector<std::string> hostArgs = {LORDHOST_EXE, "append", dir,     "--every", "0.05",
                                         "--hold",     "0.01",   "--for", "600"};
    // The order matters: Faults works out from a round's number alone which file it went to,
    // counting on news and mail arguments taking turns, with players from 1 upwards.
    for (int player = 1; player <= callers; ++player) {
        hostArgs.push_back(HostNewsArgument());
        hostArgs.push_back(HostMailArgument(player));
    }
    ChildStreams hostStreams;
    hostStreams.out = report[1];
    Program hostProgram(SpawnDetached(dir, hostArgs, hostStreams));
    // Closed here, before the callers start, so that none of them inherits the writing end. The
    // read further down ends only when no process holds that end any more.
    close(report[1]);

    // Every start from this thread, before any other runs: a fork beside
    // running threads could copy a lock one of them holds.
    const auto start = Clock::now();
    for (auto& node : nodes) {
        const int n = node->visit.node;
        const std::string at = DirOf(n);
        const std::vector<std::string> args = {at + "/KESTRO.EXE", std::to_string(n)};
        node->visit.startedAt = SecondsSince(start);
        if (n <= SerialNodes) {
            *node->zero = start;
            node->program = Program(SpawnDetached(at, args, {}));
        } else if (n % 2 == 0) {
            // From here on nodes talk through their standard streams, even ones on a terminal and
            // odd ones on a socket, so both kinds are covered in one run.
            PtyChild child = SpawnOnPty(at, args);
            auto line = std::make_unique<Stamped<LineEnd>>(child.master, child.master);
            node->stamps = &line->stamps;
            node->zero = &line->zero;
            node->line = std::move(line);
            node->program = Program(child.pid);
            *node->zero = start;
            node->visit.line = "standard streams on a pty";
        } else {
            int ends[2] = {-1, -1};
            // Close-on-exec keeps programs started later from holding this node's socket open.
            // Closing ends[1] after the start leaves the program as its only holder, so its exit
            // shows as the end of the stream.
            socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
            ChildStreams streams;
            streams.in = streams.out = ends[1];
            node->program = Program(SpawnDetached(at, args, streams));
            close(ends[1]);
            auto line = std::make_unique<Stamped<TelnetLine>>(ends[0]);
            node->stamps = &line->stamps;
            node->zero = &line->zero;
            node->line = std::move(line);
            *node->zero = start;
            node->visit.line = "standard streams on a telnet socket";
        }
    }
    std::vector<std::thread> threads;
    // Each thread gets a reference to its element of `nodes`, which stays valid because the vector
    // no longer grows and all threads are joined before Run returns.
    for (auto& node : nodes)
        threads.emplace_back([&node, start, wait = patience] {
            Play(*node, wait);
            // After the farewell the day may still wait for its lock.
            node->visit.status = node->program.Finish(std::max(30.0, wait));
            // Counted from this node's own start, unlike invitedAt, which counts from the first
            // start of all.
            node->visit.seconds = SecondsSince(start) - node->visit.startedAt;
            node->line->Drain(0.05, 1);
        });
    for (std::thread& thread : threads)
        thread.join();
    wallSeconds = SecondsSince(start);

    // The host's program is stopped only after the last caller has finished, so the callers have
    // had it as a rival for the locks all along.
    hostProgram.Signal(SIGTERM);
    // The report is read after the host's program has ended, so it has to fit in the pipe's
    // buffer; a longer one would block the writer until Finish gave up.
    const std::optional<int> hostStatus = hostProgram.Finish(10);
    std::string said;
    char buffer[512];
    ssize_t got;
    while ((got = read(report[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, static_cast<size_t>(got));
    close(report[0]);
    // A program without an exit status leaves the optional empty, which also compares unequal to
    // 0. A report counts only when both numbers could be read from it.
    if (hostStatus != 0 || std::sscanf(said.c_str(), "rounds %ld longest wait %lf", &hostRounds,
                                       &hostLongestWait) != 2)
        hostFailure = "the host's writer ended " +
                      (hostStatus ? std::to_string(*hostStatus) : std::string("killed")) +
                      ", saying " + Shown(said);

    for (auto& node : nodes) {
        MeasureLine(node->visit, node->line->seen, *node->stamps);
        visits.push_back(node->visit);
    }
}

std::vector<std::string> ManyNodes::Faults() const {
    std::vector<std::string> faults;
    auto fault = [&](const std::string& text) { faults.push_back(text); };
    if (!hostFailure.empty()) fault(hostFailure);
    if (hostRounds <= 0) fault("the host never wrote");

    std::map<std::string, int> dealtTo;
    std::vector<std::string> news;
    std::map<int, std::vector<std::string>> hostMail;
    // The host's rounds alternate a news block and a mail block, player by player.
    const long cycle = 2L * callers;
    // Rebuilds the blocks in the order they were written. With two callers the cycle is 4: rounds
    // 0 and 2 are news, round 1 is mail for player 1, round 3 mail for player 2, and round 4 is
    // news again.
    for (long round = 0; round < hostRounds; ++round) {
        const long step = round % cycle;
        if (step % 2 == 0) {
            news.push_back(HostNews(round));
        } else {
            const int player = static_cast<int>(step / 2) + 1;
            hostMail[player].push_back(HostMail(round, player));
        }
    }
    std::vector<std::string> entries;
    for (const NodeVisit& visit : visits) {
        const std::string who = "node " + std::to_string(visit.node) + " (" + visit.line + "): ";
        if (!visit.failure.empty()) fault(who + visit.failure);
        // An empty status is unequal to 0 as well, and is told as "killed".
        if (visit.status != 0)
            fault(who + "ended " + (visit.status ? std::to_string(*visit.status) : "killed"));
        // Only a marker nobody holds may be given up on.
        if (visit.lockDenials > static_cast<int>(staleMarkers.size()))
            fault(who + "a lock marker was taken over after the whole wait " +
                  std::to_string(visit.lockDenials) + " times");
        if (visit.failure.empty()) {
            // When the deal is already in the map, emplace inserts nothing and `dealt` points at
            // the earlier node, which the fault then names.
            auto [dealt, fresh] = dealtTo.emplace(visit.deal, visit.node);
            if (!fresh)
                fault(who + "dealt the same game as node " + std::to_string(dealt->second) + ": " +
                      visit.deal);
            const std::string mailName = "MAIL" + std::to_string(visit.node) + ".DAT";
            // The mail file must hold all the host's notes in order and exactly one block from the
            // module, the one for the result this caller saw. A player the host's rounds never
            // reached simply has no notes to expect.
            const std::string problem =
                BlocksFault(host.Read(mailName), hostMail[visit.node], {MailFor(visit)}, {});
            if (!problem.empty()) fault(mailName + ": " + problem);
        }
        entries.push_back("  " + CallerName(visit.node) +
                          (visit.solved ? " `2did well at the wheel today..."
                                        : " `2lost bigtime at the wheel today...") +
                          "\r\n" + NewsRule + "\r\n");
    }
    // The callers' entries may stand in any order between the host's blocks, since the order in
    // which nodes get the lock is not fixed. Each may appear once at most, and only whole.
    const std::string problem = BlocksFault(host.Read("LogNow.TXT"), news, {}, entries);
    if (!problem.empty()) fault("LogNow.TXT: " + problem);

    std::string days = host.Read("KESTRO.DTE");
    std::string expected;
    // Records 1 to `callers` must hold today and the others must be untouched, which shows a node
    // that wrote back an old copy over another's day.
    for (int player = 0; player < 500; ++player)
        expected += DayBytes(player >= 1 && player <= callers ? TodayOnThisMachine() : FirstDay);
    if (days != expected) {
        for (int player = 0; player < 500; ++player)
            if (days.compare(static_cast<size_t>(player) * 4, 4, expected,
                             static_cast<size_t>(player) * 4, 4) != 0) {
                fault("KESTRO.DTE: player " + std::to_string(player) + "'s day is wrong");
                break;
            }
        if (days.size() != expected.size())
            fault("KESTRO.DTE holds " + std::to_string(days.size()) + " bytes");
    }
    // The module has to leave the players' file as the constructor wrote it, to the byte.
    if (host.Read("Player.Dat") != playersBefore) fault("Player.Dat changed");
    // Markers, temporary files and taken-over markers alike: nothing but the
    // host's files stays.
    std::set<std::string> kept = {"KESTRO.EXE", "KESTRO.INI", "KESTRO.DTE",
                                  "Player.Dat", "LogNow.TXT", "DEBUG.MUL"};
    for (int node = 1; node <= callers; ++node) {
        kept.insert("INFO." + std::to_string(node));
        kept.insert("MAIL" + std::to_string(node) + ".DAT");
    }
    for (const auto& entry : fs::directory_iterator(host.dir)) {
        const std::string name = entry.path().filename().string();
        if (!kept.count(name)) fault(name + " left behind");
    }
    // DEBUG.MUL is among the kept names only so that it is reported once, here, with its contents;
    // its presence is a fault all the same.
    if (host.Exists("DEBUG.MUL")) fault("DEBUG.MUL: " + Shown(host.Read("DEBUG.MUL")));
    return faults;
}

// One fault to a line, and empty when there are none, so a test can compare it with "" and show
// the whole list on failure. Every call reads the host's files anew.
std::string ManyNodes::FaultText() const {
    std::string text;
    for (const std::string& fault : Faults())
        text += fault + "\n";
    return text;
}

// Over all nodes, in seconds; 0 when nobody was seen waiting.
double ManyNodes::LongestLockWait() const {
    double longest = 0;
    for (const NodeVisit& visit : visits)
        for (double wait : visit.lockWaits)
            longest = std::max(longest, wait);
    return longest;
}
