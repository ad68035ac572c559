// The host stand-in must write the host's formats byte for byte, or every end-to-end test
// built on it would test the module against the wrong files.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/fixture.h"

namespace {

namespace fs = std::filesystem;

// The status stays -1 when the tool could not be started or did not exit normally.
struct RunResult {
    int status = -1;
    std::string out;
};

// Within single quotes the shell takes everything literally, which the colour codes need: a bare
// backquote would start a command substitution. A single quote in the text closes the quoting, is
// escaped and opens it again, so it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the tool through the shell and blocks until it ends, returning its exit status and standard
// output. A test that needs something to happen meanwhile must start it on another thread first.
RunResult Lordhost(const std::vector<std::string>& args) {
    std::string cmd = ShellQuote(LORDHOST_EXE);
    // g++ 12 at -O3 takes the string copies here for overlapping ones (its
    // bug 105651): only this spot is silenced.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    for (const auto& a : args)
        cmd += " " + ShellQuote(a);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    cmd += " 2>/dev/null";
    RunResult r;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) return r;
    char buf[4096];
    // Reads until end of file before pclose, so the tool can't stall on a full pipe and no output
    // is lost.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        r.out.append(buf, n);
    const int st = pclose(pipe);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Binary mode keeps CR LF as it is. A missing file reads as an empty string, so comparing with the
// expected bytes fails rather than throws.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any earlier content. The temporary stream closes at the end of the statement, so the
// bytes are written out before a tool started next reads them.
void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Matches a whole line, not a part of one. The newline put in front lets the first line match; the
// last line matches only if it ends in a newline.
bool HasLine(const std::string& out, const std::string& line) {
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

// Little-endian bytes, low one first: 35431 is 0x8A67 and gives 67 8A 00 00. The shifts are done
// on the unsigned value.
std::string Le32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
            static_cast<char>(u >> 24)};
}

// Gives each test an empty directory of its own and removes it afterwards. The test name and
// process id in its path keep tests running side by side apart.
class LordhostTool : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("lordhost-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        // Clears what an interrupted run with the same process id may have left.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Dir() const { return dir_.string(); }
    fs::path dir_;
};

TEST_F(LordhostTool, PlayersWritesHostRecordsByteForByte) {
    struct Case {
        std::string arg;
        unsigned char count;
        std::string name;
        unsigned char levelLow, levelHigh;
        unsigned char sex;
    };
    // The count takes in the colour codes: "`2Sir `0Robin" is 13 characters. Levels are 16 bits,
    // low byte first: 300 is 0x012C, so 2C 01, and -3 is 0xFFFD, so FD FF.
    const std::vector<Case> cases = {
        {"`2Sir `0Robin:12:5", 13, "`2Sir `0Robin", 0x0C, 0x00, 5},
        {"Plain Joe:300:0", 9, "Plain Joe", 0x2C, 0x01, 0},
        {"deleted", 15, "Deleted Account", 0x01, 0x00, 0},
        {"empty", 0, "", 0x00, 0x00, 0},
        // The count byte is the host's, independent of the name: above 20 the module must clip.
        {"raw:25:ABCDEFGHIJKLMNOPQRST:-3:2", 25, "ABCDEFGHIJKLMNOPQRST", 0xFD, 0xFF, 2},
        {"raw:3:Longer:7:5", 3, "Longer", 0x07, 0x00, 5},
    };
    std::vector<std::string> args = {"players", Dir()};
    for (const auto& c : cases)
        args.push_back(c.arg);
    ASSERT_EQ(Lordhost(args).status, 0);

    const std::string bytes = ReadFile(dir_ / "Player.Dat");
    ASSERT_EQ(bytes.size(), cases.size() * 236);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Starting from zeros and comparing all 236 bytes also proves that the tool leaves nothing
        // in the bytes between the fields.
        std::string want(236, '\0');
        want[0] = static_cast<char>(c.count);
        // Replaces as many bytes as it puts in, so the record keeps its size and the offsets below
        // stay right.
        want.replace(1, c.name.size(), c.name);
        want[127] = static_cast<char>(c.levelLow);
        want[128] = static_cast<char>(c.levelHigh);
        want[162] = static_cast<char>(c.sex);
        EXPECT_EQ(bytes.substr(i * 236, 236), want) << "record " << i + 1 << " from " << c.arg;
    }
}

TEST_F(LordhostTool, DropFileHoldsFieldsInOrderEndedByCrLf) {
    // The fourteen lines of a drop file written without options; the empty ones still take up a
    // line.
    const std::vector<std::string> defaults = {"0",  "3", "",  "",  "60",     "`2Tester", "Test",
                                               "Er", "1", "0", "0", "FOSSIL", "",         ""};
    struct Case {
        std::string what;
        std::vector<std::string> options;
        std::vector<std::string> lines;
    };
    std::vector<std::string> truncated(defaults.begin(), defaults.begin() + 13);
    // All cases write the same INFO.4, so the exact comparison also catches text left over from
    // the case before. The commas in the name and the spaces after INTERNAL must come through
    // unchanged.
    const std::vector<Case> cases = {
        {"defaults", {}, defaults},
        {"every field set",
         {"--player",  "7",   "--graphics", "1",     "--field3", "a",
          "--field4",  "b",   "--minutes",  "2.5",   "--name",   "`2Bob, the, `0Brave",
          "--first",   "Bob", "--last",     "Brave", "--port",   "2",
          "--field10", "5",   "--speed",    "38400", "--comm",   "INTERNAL  ",
          "--field13", "x",   "--field14",  "y"},
         {"7", "1", "a", "b", "2.5", "`2Bob, the, `0Brave", "Bob", "Brave", "2", "5", "38400",
          "INTERNAL  ", "x", "y"}},
        {"truncated", {"--fields", "13"}, truncated},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"drop", Dir(), "4"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(Lordhost(args).status, 0) << c.what;
        EXPECT_EQ(ReadFile(dir_ / "INFO.4"), CrLfLines(c.lines)) << c.what;
    }
}

TEST_F(LordhostTool, ShowCreditsMailBlocksAndRendersHostColours) {
    // Each message is followed by its reward codes: `G2000 adds 2000 gold, three `S lines add up
    // to 3 skill uses, and `}1 below adds one charm. The file names differ in case on purpose of
    // the check: show must find MAIL3.DAT and mail12.dat alike.
    WriteFile(dir_ / "MAIL3.DAT", CrLfLines({"You spun a little gold...", "`G2000",
                                             "Very skillful spinning...", "`S", "`S", "`S"}));
    WriteFile(dir_ / "mail12.dat", CrLfLines({"A very charming performance....", "`}1"}));
    WriteFile(dir_ / "LogNow.TXT", CrLfLines({"  `0H`2ey!`x"}));

    const RunResult shown = Lordhost({"show", Dir()});
    ASSERT_EQ(shown.status, 0);
    EXPECT_TRUE(HasLine(shown.out, "MAIL3.DAT: \"You spun a little gold...\" -> +2000 gold"))
        << shown.out;
    EXPECT_TRUE(HasLine(shown.out, "MAIL3.DAT: \"Very skillful spinning...\" -> +3 skill uses"))
        << shown.out;
    EXPECT_TRUE(HasLine(shown.out, "mail12.dat: \"A very charming performance....\" -> +1 charm"))
        << shown.out;
    // "0" is light green (bright ANSI green), "2" green; an unknown selector only disappears.
    EXPECT_TRUE(HasLine(shown.out, "    \x1b[1;32mH\x1b[0;32mey!\x1b[0m")) << shown.out;

    const RunResult raw = Lordhost({"show", Dir(), "--raw"});
    ASSERT_EQ(raw.status, 0);
    EXPECT_TRUE(HasLine(raw.out, "    `0H`2ey!`x")) << raw.out;
}

TEST_F(LordhostTool, DaySetResetAndTodayRoundTrip) {
    ASSERT_EQ(Lordhost({"players", Dir(), "Ann:1:5", "Bo:2:0", "Cy:3:0"}).status, 0);
    const fs::path dte = dir_ / "KESTRO.DTE";

    // Players count from 0 here, so 2 is Cy. The day file does not exist yet, and the records
    // before Cy's must be filled with zeros.
    ASSERT_EQ(Lordhost({"day", Dir(), "2", "35431"}).status, 0);
    EXPECT_EQ(ReadFile(dte), Le32(0) + Le32(0) + Le32(35431));
    const RunResult read = Lordhost({"day", Dir(), "2"});
    EXPECT_EQ(read.status, 0);
    // Days are counted from 1899-12-30. 1995-01-01 is day 34700, and the 365 + 366 days of 1995
    // and 1996 lead to 35431.
    EXPECT_NE(read.out.find("35431 = 1997-01-01"), std::string::npos) << read.out;

    ASSERT_EQ(Lordhost({"day", Dir(), "2", "reset"}).status, 0);
    EXPECT_EQ(ReadFile(dte), Le32(0) + Le32(0) + Le32(34700));
    const RunResult shown = Lordhost({"show", Dir()});
    EXPECT_TRUE(HasLine(shown.out, "  player 2 Cy: day 34700 = 1995-01-01 (fresh)")) << shown.out;

    using namespace std::chrono;
    // Works out today's number independently of the tool, from the local date; tm counts years
    // from 1900 and months from 0, hence the two corrections.
    const auto localToday = [] {
        const std::time_t now = std::time(nullptr);
        const std::tm* t = std::localtime(&now);
        const sys_days d{year{t->tm_year + 1900} / (t->tm_mon + 1) / t->tm_mday};
        return static_cast<std::int32_t>((d - sys_days{year{1899} / December / 30}).count());
    };
    // Taken before the tool runs and again in the check, so that a midnight passing in between
    // does not fail the test.
    const std::int32_t before = localToday();
    ASSERT_EQ(Lordhost({"day", Dir(), "0", "today"}).status, 0);
    const std::string today = ReadFile(dte).substr(0, 4);
    EXPECT_TRUE(today == Le32(before) || today == Le32(localToday()));

    // Reading a record past the end must not grow the file.
    EXPECT_EQ(Lordhost({"day", Dir(), "9"}).status, 0);
    // Three players of four bytes each.
    EXPECT_EQ(fs::file_size(dte), 12u);
}

TEST_F(LordhostTool, RejectsBadUsageWithoutWritingAndReportsFileErrors) {
    // An ordinary file passed as the directory makes the tool fail on file access instead of on
    // its arguments.
    WriteFile(dir_ / "plainfile", "x");
    const std::string file = (dir_ / "plainfile").string();
    const std::string missing = (dir_ / "missing").string();
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 2 is bad usage, 1 a file error, 0 success. Several values lie just past a limit: a
    // name of 21 characters, a sex of 256 where one byte holds 255, and 15 fields of 14. Level
    // 40000 does not fit a signed 16-bit number.
    const std::vector<Case> cases = {
        {{}, 2},
        {{"frobnicate", Dir()}, 2},
        {{"players", Dir(), "NoLevel"}, 2},
        {{"players", Dir(), "Ok:1:0", "abcdefghijklmnopqrstu:1:0"}, 2},
        {{"players", Dir(), "Big:40000:0"}, 2},
        {{"players", Dir(), "Odd:1:256"}, 2},
        {{"drop", Dir(), "1", "--speed", "fast"}, 2},
        {{"drop", Dir(), "1", "--nosuch", "x"}, 2},
        {{"drop", Dir(), "1", "--fields", "15"}, 2},
        {{"drop", Dir(), "1", "--name"}, 2},
        {{"day", Dir(), "0", "tomorrow"}, 2},
        {{"show", missing}, 1},
        {{"players", file, "A:1:0"}, 1},
        {{"help"}, 0},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args)
            shown += a + " ";
        EXPECT_EQ(Lordhost(c.args).status, c.status) << shown;
    }
    // One of the rejected calls names a valid player before the bad one, so this also shows that
    // all arguments are checked before anything is written.
    EXPECT_FALSE(fs::exists(dir_ / "Player.Dat"));
    EXPECT_FALSE(fs::exists(dir_ / "INFO.1"));
    EXPECT_FALSE(fs::exists(dir_ / "KESTRO.DTE"));
}

} // namespace

TEST_F(LordhostTool, AppendTakesTurnsUnderTheMarkersAndWaitsForAHeldOne) {
    WriteFile(dir_ / "LogNow.TXT", "old news\r\n");
    // Held by a node: the first append must wait until it goes.
    WriteFile(dir_ / "LogNow.TXX", "K\r\n");
    // Started before the tool, because the call below does not return until the tool is done.
    std::thread node([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        fs::remove(dir_ / "LogNow.TXX");
    });
    const RunResult r = Lordhost({"append", Dir(), "--every", "0", "--hold", "0", "--for", "0.5",
                                  "LogNow.TXT=news {n}|end", "MAIL3.DAT=mail {n}"});
    // Must come before the first ASSERT: a failing one returns from the test, and destroying a
    // thread not yet joined ends the whole process.
    node.join();
    ASSERT_EQ(r.status, 0);
    long rounds = 0;
    double wait = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "rounds %ld longest wait %lf", &rounds, &wait), 2)
        << r.out;
    // The marker is held for 300 ms, but that time starts before the tool does, so slightly less
    // is accepted.
    EXPECT_GE(wait, 0.25);
    // The rounds alternate between the two files, so at least two are needed for both to be
    // written.
    ASSERT_GE(rounds, 2);
    std::string news = "old news\r\n", mail;
    // Rebuilds both files from the number of rounds reported: round 0 adds "news 0" and "end" to
    // the log, where | splits the lines, round 1 adds "mail 1" to the mail, and so on. A lost,
    // doubled or mixed append would differ.
    for (long n = 0; n < rounds; ++n) {
        if (n % 2 == 0) {
            news += CrLfLines({"news " + std::to_string(n), "end"});
        } else {
            mail += CrLfLines({"mail " + std::to_string(n)});
        }
    }
    EXPECT_EQ(ReadFile(dir_ / "LogNow.TXT"), news);
    EXPECT_EQ(ReadFile(dir_ / "MAIL3.DAT"), mail);
    // Both markers, named like their files but with X as the last letter, must be gone at the end.
    EXPECT_FALSE(fs::exists(dir_ / "LogNow.TXX"));
    EXPECT_FALSE(fs::exists(dir_ / "MAIL3.DAX"));
}
