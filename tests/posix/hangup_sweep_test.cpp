#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "door/door_state.h"
#include "driver/entry.h"
#include "services/daily_record.h"
#include "tests/harness/game_phase.h"
#include "tests/harness/notices.h"

// A caller who hangs up after any one byte of a visit: whatever the module
// had sent by then, the host's files must hold whole blocks only, the day is
// used up from the board on and not before, a prize is mailed once and
// before its verdict shows, and no lock marker outlives the run.

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>; // name -> content

const double Start = 12 * 3600.0;
const std::string Caller = "`2Tester";
const std::string OldMail = "The host's own mail...\r\n`G10\r\n";
const std::string OldNews = "  `0Barak `2slew the Red Dragon!\r\n\r\n";
const int32_t Yesterday = DayNumber(2026, 12, 21);

// What the host directory holds before every run.
Files HostBefore() {
    std::string days;
    for (int player = 0; player < 500; ++player)
        days += DayBytes(player == 2 ? Yesterday : FirstDay);
    return {
        {"KESTRO.EXE", "program"},
        {"Player.Dat",
         PlayerBytes("Barak", 7, 0) + PlayerBytes("Cyra", 4, 5) + PlayerBytes(Caller, 3, 0)},
        {"INFO.1", DropFile(DropFields{.player = 2, .name = Caller, .speed = "38400"})},
        {"KESTRO.DTE", days},
        {"MAIL2.DAT", OldMail},
        {"LogNow.TXT", OldNews},
    };
}

std::string ReadFile(const fs::path& path, bool& exists) {
    std::string content;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    exists = fd >= 0;
    if (fd < 0) return content;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, static_cast<size_t>(n));
    close(fd);
    return content;
}

// A directory's files, kept up to date from change notices: a run then
// costs reads of only the files it touched, not of the whole directory.
struct WatchedDir {
    fs::path dir;
    int notices = -1;
    Files files;

    explicit WatchedDir(const fs::path& path)
        : dir(path), notices(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (notices < 0 ||
            inotify_add_watch(notices, dir.c_str(),
                              IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO) < 0)
            throw std::runtime_error("no change notices for " + dir.string());
        ReadAll();
    }
    ~WatchedDir() { close(notices); }
    WatchedDir(const WatchedDir&) = delete;
    WatchedDir& operator=(const WatchedDir&) = delete;

    void ReadAll() {
        files.clear();
        for (const auto& entry : fs::directory_iterator(dir)) {
            bool exists = false;
            std::string content = ReadFile(entry.path(), exists);
            if (exists) files[entry.path().filename().string()] = std::move(content);
        }
    }

    // The names of the files changed since the last call; every one of them
    // when the notices overflowed.
    std::set<std::string> Changed() {
        std::set<std::string> names;
        TakeNotices(notices, [&](const inotify_event& event) {
            if (event.mask & IN_Q_OVERFLOW) names.insert("*");
            if (event.len > 0) names.insert(event.name);
        });
        return names;
    }

    // Takes in what changed; true when anything did.
    bool Update() {
        const std::set<std::string> names = Changed();
        if (names.count("*")) {
            ReadAll();
            return true;
        }
        for (const std::string& name : names) {
            bool exists = false;
            std::string content = ReadFile(dir / name, exists);
            if (exists) {
                files[name] = std::move(content);
            } else {
                files.erase(name);
            }
        }
        return !names.empty();
    }

    // Makes the directory hold exactly `wanted` again.
    void Reset(const Files& wanted) {
        Update();
        for (const auto& [name, content] : files)
            if (!wanted.count(name)) fs::remove(dir / name);
        for (const auto& [name, content] : wanted) {
            auto held = files.find(name);
            if (held != files.end() && held->second == content) continue;
            std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
            out << content;
        }
        if (Changed().count("*")) ReadAll(); // the notices of these writes
        files = wanted;
    }
};

// Lock markers are the locked file's name with its last character an X.
std::vector<std::string> MarkersIn(const Files& files) {
    std::vector<std::string> markers;
    for (const auto& [name, content] : files)
        if (std::toupper(static_cast<unsigned char>(name.back())) == 'X') markers.push_back(name);
    return markers;
}

// Calls back before each line byte, while line still holds the bytes sent
// before it: what the host directory holds then is what a hang-up right after
// those bytes must leave.
struct WatchedPlatform : FakePlatform {
    std::function<void()> beforeByte;
    bool PortWriteByte(unsigned char byte) override {
        if (beforeByte) beforeByte();
        return FakePlatform::PortWriteByte(byte);
    }
};

struct Sweep {
    const char* name;
    Deal draws;
    std::vector<std::pair<double, std::string>> keys; // seconds after the start
    std::string mailBlock;                            // "" when nothing is mailed
    std::string newsEntry;                            // "" when no news
};

const std::string Separator = "`.                                `2-`0=`2-`0=`2-`0=`2-\r\n";

// Accept, pick a card, choose B C D and A, then answer the hidden I and F.
std::vector<std::pair<double, std::string>> Keys(const std::string& answers) {
    std::vector<std::pair<double, std::string>> keys;
    for (const std::string key : {"S", "L", "B", "C", "D", "A"})
        keys.emplace_back(0, key);
    for (char c : answers)
        keys.emplace_back(0, std::string(1, c));
    keys.emplace_back(0, " ");
    return keys;
}

const Sweep Sweeps[] = {
    {"Solved", FistsDeal().Prize(PrizeKind::Gold).News(1), Keys("IF"),
     "You spun a little gold...\r\n`G51093\r\n",
     "  " + Caller + " `2did well at the wheel today...\r\n" + Separator + "\r\n"},
    {"WrongKey", FistsDeal().Prize(PrizeKind::Gold).News(1), Keys("XF"),
     "A very charming performance....\r\n`}1\r\n",
     "  " + Caller + " `2lost bigtime at the wheel today...\r\n" + Separator + "\r\n"},
    // No letter is ever chosen: the gauge runs out during the choice, and
    // the <MORE> after the verdict is answered long after.
    {"OutOfTime", FistsDeal(), {{0, "S"}, {0, "L"}, {300, " "}}, "", ""},
};

// One host directory and a fresh line for each visit.
struct SweepHost {
    HostDir host;
    WatchedDir watched{host.dir};
    Files before = HostBefore();
    std::unique_ptr<WatchedPlatform> os;

    // The error log goes to the current directory.
    SweepHost() { fs::current_path(host.dir); }
    ~SweepHost() {
        SetPlatform(nullptr);
        std::error_code ignored;
        fs::current_path(fs::temp_directory_path(), ignored);
    }
    SweepHost(const SweepHost&) = delete;
    SweepHost& operator=(const SweepHost&) = delete;

    const Files& Contents() {
        watched.Update();
        return watched.files;
    }

    // One visit on a fresh copy of the host's files.
    int Visit(const Sweep& sweep, int64_t dropAfter, std::function<void()> beforeByte = {}) {
        watched.Reset(before);
        os = std::make_unique<WatchedPlatform>();
        os->now = Start;
        os->programPath = host.Path("KESTRO.EXE");
        os->dropAfterBytes = dropAfter;
        os->beforeByte = std::move(beforeByte);
        for (const auto& [at, key] : sweep.keys)
            os->LineKeyAt(Start + at, key);
        SetPlatform(os.get());
        ScriptDrawsUpTo(sweep.draws);
        return RunProgram(" 1");
    }
};

// The undropped visit: its line bytes and what the directory held from how
// many bytes on.
struct Undropped {
    std::string line;
    std::vector<std::pair<size_t, Files>> states;

    // What a visit dropped after byte k must leave: the files as they stood
    // then, less the marker file the run keeps staged while it lasts.
    Files After(size_t k) const {
        size_t i = 0;
        while (i + 1 < states.size() && states[i + 1].first <= k)
            ++i;
        Files left = states[i].second;
        std::erase_if(left, [](const auto& file) {
            return file.first.ends_with(".new") && file.second == "K\r\n";
        });
        return left;
    }
};

std::string Shown(const std::string& bytes) {
    if (bytes.size() > 300) return std::to_string(bytes.size()) + " bytes";
    std::string shown = "\"";
    for (char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (c >= 32 && c < 127 && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        }
    }
    return shown + "\"";
}

std::string FilesFault(const Files& got, const Files& want) {
    std::string fault;
    for (const auto& [name, content] : want) {
        auto held = got.find(name);
        if (held == got.end()) {
            fault += name + " missing; ";
        } else if (held->second != content) {
            size_t at = 0;
            while (at < content.size() && at < held->second.size() &&
                   content[at] == held->second[at])
                ++at;
            fault += name + " differs from byte " + std::to_string(at) + ": " +
                     Shown(held->second) + ", want " + Shown(content) + "; ";
        }
    }
    for (const auto& [name, content] : got)
        if (!want.count(name)) fault += name + " left behind: " + Shown(content) + "; ";
    return fault;
}

// What is wrong with the visit dropped after byte k; "" when nothing is.
std::string DroppedFault(SweepHost& run, const Sweep& sweep, const Undropped& full, size_t k) {
    const int status = run.Visit(sweep, static_cast<int64_t>(k));
    // A drop after the very last byte comes when nothing is left to send.
    const bool last = k == full.line.size();
    const bool watched = run.os->local.find("(**CARRIER DROPPED**)") != std::string::npos;
    const std::string& line = run.os->line;
    const Files& files = run.Contents();
    const Files expected = full.After(k);
    std::string fault;
    if (status != (last ? EndNormal : EndHangUp))
        fault += "status " + std::to_string(status) + "; ";
    if (watched == last) fault += last ? "carrier watch fired; " : "carrier watch never fired; ";
    if (line.size() != k || full.line.compare(0, k, line) != 0)
        fault += "line carried " + std::to_string(line.size()) + " bytes, not the first " +
                 std::to_string(k) + "; ";
    if (!MarkersIn(files).empty()) fault += "lock marker " + MarkersIn(files).front() + " left; ";
    if (files != expected) fault += FilesFault(files, expected);
    return fault.empty() ? ""
                         : "dropped after byte " + std::to_string(k) + " of " +
                               std::to_string(full.line.size()) + ": " + fault;
}

// Every drop point of the visit, shared out to worker processes (the module
// keeps its state in globals, so one process runs one visit at a time).
// The fault of the first byte that fails; "" when none does.
std::string SweepEveryByte(const Sweep& sweep, const Undropped& full) {
    const size_t bytes = full.line.size();
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1U, 8U);
    struct Worker {
        pid_t pid;
        int report;
    };
    std::vector<Worker> started;
    for (unsigned w = 0; w < workers; ++w) {
        int ends[2];
        if (pipe(ends) != 0) return "no pipe for a worker";
        const pid_t pid = fork();
        if (pid < 0) return "no worker process";
        if (pid == 0) {
            close(ends[0]);
            std::string fault;
            try {
                SweepHost run;
                // Interleaved, so the long late visits are spread evenly.
                for (size_t k = 1 + w; k <= bytes && fault.empty(); k += workers)
                    fault = DroppedFault(run, sweep, full, k);
            } catch (const std::exception& failure) {
                fault = std::string("worker failed: ") + failure.what();
            }
            for (size_t done = 0; done < fault.size();) {
                const ssize_t n = write(ends[1], fault.data() + done, fault.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            _exit(0);
        }
        close(ends[1]);
        started.push_back({pid, ends[0]});
    }
    std::string first;
    size_t firstAt = bytes + 1;
    for (const Worker& worker : started) {
        std::string fault;
        char buffer[4096];
        ssize_t n;
        while ((n = read(worker.report, buffer, sizeof buffer)) > 0)
            fault.append(buffer, static_cast<size_t>(n));
        close(worker.report);
        int status = 0;
        waitpid(worker.pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fault = "a worker died; " + fault;
        if (fault.empty()) continue;
        // "dropped after byte <k> of ...": the earliest byte tells most.
        const size_t at = fault.find_first_of("0123456789");
        const size_t k = at == std::string::npos ? 0 : std::stoul(fault.substr(at));
        if (k < firstAt) {
            firstAt = k;
            first = fault;
        }
    }
    return first;
}

TEST(HangUpSweep, EveryByteLeavesWholeBlocksAndNoMarker) {
    for (const Sweep& sweep : Sweeps) {
        SCOPED_TRACE(sweep.name);
        Undropped full;
        {
            SweepHost run;
            full.states.emplace_back(0, run.before);
            const int status = run.Visit(sweep, -1, [&] {
                if (run.watched.Update() && run.watched.files != full.states.back().second)
                    full.states.emplace_back(run.os->line.size(), run.watched.files);
            });
            ASSERT_EQ(status, EndNormal);
            ASSERT_TRUE(DrawsUsedUp());
            full.line = run.os->line;
            if (run.Contents() != full.states.back().second)
                full.states.emplace_back(full.line.size(), run.watched.files);
        }
        const Files& before = full.states.front().second;
        const Files& after = full.states.back().second;

        // Undropped, the visit appends one whole block to each file it
        // touches, each at one moment, and records the day with the board.
        EXPECT_EQ(after.at("MAIL2.DAT"), OldMail + sweep.mailBlock);
        EXPECT_EQ(after.at("LogNow.TXT"), OldNews + sweep.newsEntry);
        EXPECT_EQ(after.at("KESTRO.DTE").substr(8, 4), DayBytes(DayNumber(2026, 12, 22)));
        Files rest = after;
        for (const char* touched : {"MAIL2.DAT", "LogNow.TXT", "KESTRO.DTE"})
            rest[touched] = before.at(touched);
        EXPECT_EQ(FilesFault(rest, before), "") << "no other file changed";
        std::map<std::string, std::vector<size_t>> steps; // name -> byte counts it changed at
        for (size_t i = 1; i < full.states.size(); ++i)
            for (const auto& [name, content] : full.states[i].second) {
                // A file the visit made on the way, such as the run's staged marker.
                const Files& earlier = full.states[i - 1].second;
                auto was = earlier.find(name);
                if (was == earlier.end() || content != was->second)
                    steps[name].push_back(full.states[i].first);
            }
        for (const auto& [name, at] : steps)
            EXPECT_EQ(at.size(), 1U) << name << " written in pieces";
        // The day goes in just before the board's first byte; the sweep
        // below then shows a hang-up before it leaves the day open.
        const size_t edge = full.line.find(std::string(69, '\xDC'));
        ASSERT_NE(edge, std::string::npos);
        const size_t boardAt = full.line.rfind("\x1b[4;5H", edge);
        EXPECT_EQ(steps["KESTRO.DTE"], std::vector<size_t>{boardAt}) << "the day not at the board";
        // A prize mailed on a day not yet recorded could be won again; one
        // mailed after its verdict shows is lost to a hang-up on the verdict.
        if (!sweep.mailBlock.empty()) {
            ASSERT_EQ(steps["MAIL2.DAT"].size(), 1U);
            const size_t verdictAt = std::min(full.line.find("A roar of approval"),
                                              full.line.find("A groan of despair"));
            ASSERT_NE(verdictAt, std::string::npos);
            EXPECT_GT(steps["MAIL2.DAT"].front(), boardAt) << "mailed before the day was recorded";
            EXPECT_LE(steps["MAIL2.DAT"].front(), verdictAt) << "mailed after the verdict showed";
        }

        const std::string fault = SweepEveryByte(sweep, full);
        EXPECT_TRUE(fault.empty()) << fault;
    }
}

} // namespace
