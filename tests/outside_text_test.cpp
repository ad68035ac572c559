// Text files from outside the module (the sysop's KESTRO.INI, the BBS's drop
// file and DOOR32.SYS), the host's player file and the error log: read within
// a bound whatever they have grown to, an editor's byte-order mark skipped,
// and outside text quoted in the log and the check cut to a line's worth.
#include "door/outside_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "door/door_state.h"
#include "driver/start_call.h"
#include "host/player_record.h"
#include "platform/file_calls.h"
#include "platform/files.h"
#include "services/caller.h"
#include "services/run_state.h"
#include "services/settings.h"
#include "tests/fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t TwoGiB = int64_t{2} << 30;
const std::string Bom = "\xEF\xBB\xBF";

// A file of `content` that runs on, a hole of no disk, to `size` bytes.
void WriteSparse(const HostDir& host, const std::string& name, const std::string& content,
                 int64_t size) {
    host.Write(name, content);
    ASSERT_EQ(truncate(host.Path(name).c_str(), static_cast<off_t>(size)), 0);
}

// The bytes read from files whose name ends in `Name`, counted at the system
// calls while armed.
struct ReadCount {
    static inline std::string Name;
    static inline std::set<int> Open;
    static inline int64_t Bytes = 0;

    static bool Counted(const char* path) {
        const std::string p = path;
        return p.size() >= Name.size() && p.compare(p.size() - Name.size(), Name.size(), Name) == 0;
    }
    static int CountedOpen(const char* path, int flags, mode_t mode) {
        const int fd = RealSystemCalls().open(path, flags, mode);
        if (fd >= 0 && Counted(path)) Open.insert(fd);
        return fd;
    }
    static int CountedClose(int fd) {
        Open.erase(fd);
        return RealSystemCalls().close(fd);
    }
    static ssize_t Add(int fd, ssize_t n) {
        if (n > 0 && Open.count(fd)) Bytes += n;
        return n;
    }
    static ssize_t CountedRead(int fd, void* into, size_t count) {
        return Add(fd, RealSystemCalls().read(fd, into, count));
    }
    static ssize_t CountedPread(int fd, void* into, size_t count, off_t at) {
        return Add(fd, RealSystemCalls().pread(fd, into, count, at));
    }

    explicit ReadCount(const std::string& name) {
        Name = name;
        Open.clear();
        Bytes = 0;
        SystemCalls().open = CountedOpen;
        SystemCalls().close = CountedClose;
        SystemCalls().read = CountedRead;
        SystemCalls().pread = CountedPread;
    }
    ~ReadCount() { SystemCalls() = RealSystemCalls(); }
    ReadCount(const ReadCount&) = delete;
    ReadCount& operator=(const ReadCount&) = delete;
};

// The start of a call on its own: the settings, then the drop file INFO.1.
struct CallStart : ModuleRun {
    CallStart() {
        ProgramDir = host.dir.string() + "/";
        host.Write("Player.Dat", PlayerBytes("`2Tester", 5, 0) + PlayerBytes("Barak", 9, 0));
        host.Write("KESTRO.INI", "Port1 = door32:DOOR32.SYS\r\nBbsName = Night Owl\r\n");
        host.Write("INFO.1", DropFile(DropFields{.player = 1, .speed = "38400"}));
        host.Write("DOOR32.SYS", "2\r\n7\r\n38400\r\nThe BBS\r\n");
    }
    void Start() {
        LoadSettings();
        StartCall(ProgramDir + "INFO.1");
    }
};

std::string LogLine(const ModuleRun& run) {
    const std::string log = run.host.Read("DEBUG.MUL");
    return log.substr(0, log.find(" Date >"));
}

} // namespace

TEST(OutsideText, ALongTextIsCutToALinesWorthSayingHowLongItWas) {
    const std::string eighty(80, 'a');
    const struct {
        const char* what;
        std::string text;
        bool cutShort;
        std::string lineWorth;
        std::string quoted;
    } rows[] = {
        {"short", "socket", false, "socket", "\"socket\""},
        {"empty", "", false, "", "\"\""},
        {"a line's worth", eighty, false, eighty, "\"" + eighty + "\""},
        {"one more", eighty + "b", false, eighty + "... (81 characters)",
         "\"" + eighty + "...\" (81 characters)"},
        {"4 MiB", std::string(4 << 20, 'x'), false,
         std::string(80, 'x') + "... (4194304 characters)",
         "\"" + std::string(80, 'x') + "...\" (4194304 characters)"},
        {"controls never reach a screen", "a\x1b[2J\x07z", false, "a[2Jz", "\"a[2Jz\""},
        {"only the start of a longer one", "12", true, "12... (at least 2 characters)",
         "\"12...\" (at least 2 characters)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(LineWorth(row.text, row.cutShort), row.lineWorth);
        EXPECT_EQ(Quoted(row.text, row.cutShort), row.quoted);
    }
}

// Notepad saves "UTF-8 with BOM": the mark is no part of the first line of
// any file the sysop or the BBS writes, and a file without one reads as ever.
TEST(OutsideText, AByteOrderMarkIsNoPartOfTheFirstLine) {
    for (const char* marked : {"", "KESTRO.INI", "INFO.1", "DOOR32.SYS"}) {
        SCOPED_TRACE(*marked ? marked : "no mark");
        CallStart run;
        if (*marked) run.host.Write(marked, Bom + run.host.Read(marked));
        run.Start();
        EXPECT_EQ(Config.Port[1], "door32:DOOR32.SYS") << "line 1 of KESTRO.INI";
        EXPECT_EQ(Config.BbsName, "Night Owl");
        EXPECT_EQ(Caller.CallerNumber, 1) << "field 1 of the drop file";
        EXPECT_EQ(Caller.CallerLevel, 9);
        EXPECT_EQ(run.os.mappedPorts[1].door32.comm, Door32Comm::Telnet) << "line 1 of DOOR32.SYS";
        EXPECT_EQ(run.os.mappedPorts[1].door32.handle, 7);
        EXPECT_FALSE(run.host.Exists("DEBUG.MUL")) << run.host.Read("DEBUG.MUL");
    }
}

// A mark only counts at the very start: one further on is the sysop's text.
TEST(OutsideText, AByteOrderMarkAfterTheStartIsText) {
    CallStart run;
    run.host.Write("KESTRO.INI", "Port1 = door32:DOOR32.SYS\r\nBbsName = " + Bom + "Owl\r\n");
    run.Start();
    EXPECT_EQ(Config.BbsName, Bom + "Owl");
}

// A file grown to gigabytes (here sparse, as a fault or a prank leaves one)
// costs the run no more than the file it should be: only what the run needs
// of it is read, and the run goes on as with the real file.
TEST(OutsideText, AFileGrownToGigabytesIsReadNoFurtherThanTheRunNeeds) {
    const int64_t candidates = int64_t{RivalCandidates} * PlayerRecordSize;
    struct Row {
        const char* what;
        const char* file;
        int64_t most; // bytes of it read at most
    };
    const Row rows[] = {
        {"DOOR32.SYS: its first lines", "DOOR32.SYS", 4096},
        {"Player.Dat: the rival's candidates, the caller among them", "Player.Dat", candidates},
        {"Player.Dat: the candidates and the caller's record past them", "Player.Dat",
         candidates + PlayerRecordSize},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CallStart run;
        int expectedLevel = 9;
        if (row.file == std::string("DOOR32.SYS")) {
            WriteSparse(run.host, "DOOR32.SYS", "2\r\n7\r\n", TwoGiB);
        } else if (row.most == candidates) {
            WriteSparse(run.host, "Player.Dat", run.host.Read("Player.Dat"), TwoGiB);
        } else {
            // The highest player number a drop file may give, its record far
            // into the file.
            const int64_t record = 32767;
            std::string bytes = run.host.Read("Player.Dat");
            bytes.resize(static_cast<size_t>((record - 1) * PlayerRecordSize), '\0');
            WriteSparse(run.host, "Player.Dat", bytes + PlayerBytes("Far", 44, 0), TwoGiB);
            run.host.Write("INFO.1", DropFile(DropFields{.player = 32766, .speed = "38400"}));
            expectedLevel = 44;
        }
        ReadCount count(row.file);
        run.Start();
        EXPECT_LE(count.Bytes, row.most);
        EXPECT_GT(count.Bytes, 0);
        EXPECT_EQ(Caller.CallerLevel, expectedLevel);
        EXPECT_EQ(run.os.mappedPorts[1].door32.handle, 7);
        EXPECT_EQ(ThisRun.Players.substr(PlayerRecordSize + 1, 5), "Barak") << "the candidates";
        EXPECT_FALSE(run.host.Exists("DEBUG.MUL")) << run.host.Read("DEBUG.MUL");
    }
}

TEST(OutsideText, TheCheckReadsTheTailOfAnErrorLogGrownToGigabytes) {
    ModuleRun run;
    WriteSparse(run.host, "DEBUG.MUL", "Invalid Baudrate Error!   Date >12-01-2026 10:00:00\r\n",
                TwoGiB);
    {
        ReadCount count("DEBUG.MUL");
        run.Run(" --check");
        EXPECT_LE(count.Bytes, 65536);
    }
    EXPECT_NE(run.os.standardOutput.find("DEBUG.MUL: 2147483648 bytes, the last: ... (at least "
                                         "65536 characters)\n"),
              std::string::npos)
        << run.os.standardOutput;

    // Where the tail holds a whole last line, that line.
    std::string log(100000, 'o');
    log += "\r\nInvalid Baudrate Error!   Date >12-01-2026 10:00:00\r\n";
    run.host.Write("DEBUG.MUL", log);
    run.os.standardOutput.clear();
    run.Run(" --check");
    EXPECT_NE(run.os.standardOutput.find(
                  "DEBUG.MUL: 100055 bytes, the last: Invalid Baudrate Error!   Date >12-01-2026 "
                  "10:00:00\n"),
              std::string::npos)
        << run.os.standardOutput;
}

// A line of megabytes from outside reaches the log, at every call, and the
// check as a line's worth and its length.
TEST(OutsideText, AHugeLineFromOutsideIsQuotedCutInTheLogAndTheCheck) {
    const std::string huge(4 << 20, '9');
    const std::string cut = std::string(80, '9') + "...";
    struct Row {
        const char* what;
        std::function<void(const HostDir&)> plant;
        const char* run; // the command tail
        std::string said;
    };
    const Row rows[] = {
        {"DOOR32.SYS line 1",
         [&](const HostDir& host) { host.Write("DOOR32.SYS", huge + "\r\n7\r\n"); }, " 1",
         "DOOR32.SYS line 1, the comm type, is not a number: \"" + cut +
             "\" (at least 4096 characters)"},
        {"DOOR32.SYS line 2",
         [&](const HostDir& host) { host.Write("DOOR32.SYS", "2\r\n" + huge.substr(0, 3000)); },
         " 1",
         "DOOR32.SYS line 2, the descriptor, is not a number: \"" + cut + "\" (3000 characters)"},
        {"the drop file's player number",
         [&](const HostDir& host) {
             host.Write("INFO.1", huge.substr(0, 100000) + "\r\n" + DropFile(DropFields{}));
         },
         " 1", "player number field \"" + cut + "\" (100000 characters) is outside 0 to 32766"},
        {"a setting the check does not understand",
         [&](const HostDir& host) { host.Write("KESTRO.INI", huge.substr(0, 100000) + "\r\n"); },
         " --check", "KESTRO.INI line 1 is not understood: " + cut + " (100000 characters)\n"},
        {"a BBS name in the check",
         [&](const HostDir& host) {
             host.Write("KESTRO.INI", "BbsName = " + huge.substr(0, 90000) + "\r\n");
         },
         " --check", "  BbsName" + std::string(10, ' ') + cut + " (90000 characters)\n"},
        {"the last line of the error log",
         [&](const HostDir& host) { host.Write("DEBUG.MUL", huge.substr(0, 60000) + "\r\n"); },
         " --check", "DEBUG.MUL: 1 line, the last: " + cut + " (60000 characters)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CallStart run;
        row.plant(run.host);
        run.Run(row.run);
        const std::string& shown =
            row.run == std::string(" 1") ? LogLine(run) : run.os.standardOutput;
        EXPECT_NE(shown.find(row.said), std::string::npos) << shown.substr(0, 2000);
        EXPECT_LT(shown.size(), 3000u);
        if (row.run == std::string(" 1")) {
            EXPECT_EQ(run.status, EndFailure);
        }
    }
}
