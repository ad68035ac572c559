/*
 * Starts calls from drop files of many shapes and checks what ends up in the global Door and
 * Caller, on the fake screen and line, and in the host directory. Tests that build a StartCallRun
 * call StartCall directly and read the globals afterwards. Tests that build a ModuleRun go in
 * through Run with a node argument, so they judge by exit status and by what DEBUG.MUL says. The
 * globals outlive a test, so each table row builds a fresh fixture before it starts a call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "door/input.h"
#include "door/output.h"
#include "driver/entry.h"
#include "driver/run_state.h"
#include "driver/start_call.h"
#include "services/caller.h"
#include "services/settings.h"
#include "tests/harness/door_fixture.h"
#include "tests/harness/fixture.h"
#include "tests/harness/screen.h"

namespace {

// StartCall on its own, on a host directory of its own.
struct StartCallRun : ModuleRun {
    StartCallRun() {
        ResetRunState();
        ProgramDir = host.dir.string() + "/";
        // Record order is the player number: player 0 is Tester at level 12 and player 1 is Barak
        // at level 3. Tests that expect level 12 or 3 rest on this.
        host.Write("Player.Dat", PlayerBytes("`2Tester", 12, 0) + PlayerBytes("Barak", 3, 0));
    }
    // No error trap stands around this call, so a refused drop file reaches the test as a thrown
    // Failure.
    void Start(const std::string& dropFile) {
        host.Write("INFO.1", dropFile);
        StartCall(ProgramDir + "INFO.1");
    }
};

} // namespace

TEST(StartCall, FieldsFillTheCallerAndTheDoorState) {
    struct Case {
        DropFields fields;
        bool ansi;
        // Minutes left times 60, fractions kept: "2.5" gives 150. Rows that leave minutes out get
        // 3600, an hour.
        int32_t seconds;
    };
    const Case cases[] = {
        {{.graphics = 1}, false, 3600},  {{.graphics = 2}, true, 3600},
        {{.graphics = 3}, true, 3600},   {{.minutes = "30"}, true, 1800},
        {{.minutes = "2.5"}, true, 150},
    };
    for (const Case& c : cases) {
        StartCallRun run;
        run.Start(DropFile(c.fields));
        EXPECT_EQ(Door.AnsiMode, c.ansi) << c.fields.graphics;
        // 43200 is noon in seconds since midnight, the time at which the fixture's clock starts
        // the call.
        EXPECT_EQ(Door.EndTime, 43200 + c.seconds) << c.fields.minutes;
        EXPECT_EQ(Caller.CallerLevel, 12);
    }
}

// Prizes grow with the level; one below 0 would make prizes that take from
// the caller, so the level reads as 0 or more.
TEST(StartCall, CallersLevelReadsAsZeroOrMore) {
    struct Case {
        const char* what;
        int level; // stored in the caller's record
        // Each record is 236 bytes, so 472 keeps both, while 236 keeps Barak's alone and player
        // 1's record then starts at the end of the file.
        int keep;  // bytes of Player.Dat kept; -1: no file
        int16_t expected;
    };
    const Case cases[] = {
        {"stored 7", 7, 472, 7},
        {"stored 0", 0, 472, 0},
        {"stored -5", -5, 472, 0},
        {"stored -32768", -32768, 472, 0},
        {"record past the end", 9, 236, 0},
        {"empty Player.Dat", 9, 0, 0},
        {"no Player.Dat", 9, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCallRun run;
        // The caller is player 1 here, so the caller's record comes second and can be cut off
        // without touching the first.
        const std::string players =
            PlayerBytes("Barak", 3, 0) + PlayerBytes("`2Tester", c.level, 0);
        if (c.keep < 0) {
            // The fixture's constructor has already written a Player.Dat, so the case without one
            // has to delete it.
            std::filesystem::remove(run.host.Path("Player.Dat"));
        } else {
            run.host.Write("Player.Dat", players.substr(0, static_cast<size_t>(c.keep)));
        }
        run.Start(DropFile(DropFields{.player = 1}));
        EXPECT_EQ(Caller.CallerLevel, c.expected);
    }
}

TEST(StartCall, NameWithCommasIsReadWholeAndShownPlainOnTheStatusRow) {
    StartCallRun run;
    DropFields fields{.player = 1,
                      .name = "`2Sir `0Robin, the Brave, Knight",
                      .first = "Robin",
                      .last = "Hood",
                      .port = "1",
                      .speed = "38400"};
    run.Start(DropFile(fields));
    EXPECT_EQ(Caller.CallerNumber, 1);
    EXPECT_EQ(Caller.CallerName, "`2Sir `0Robin, the Brave, Knight");
    EXPECT_EQ(Caller.CallerPlainName, "Sir Robin, the Brave, Knight");
    EXPECT_EQ(Caller.CallerLevel, 3);
    EXPECT_EQ(run.os.openedSpeed, 38400);
    TermScreen screen;
    Feed(screen, run.os.local);
    // The game name in the drop file loses its backtick codes inside the brackets, while the name
    // outside them comes from the first and last name fields.
    EXPECT_EQ(RowText(screen, 25), " Robin Hood (Sir Robin, the Brave, Knight) on port 1 at 38400"
                                   "   KESTRO 1.0");
    EXPECT_EQ(ColourAt(screen, 25, 2).fg, 11);
    // Counting columns from 1, the caller's text takes 61 and three blanks follow, so column 65 is
    // the K of KESTRO, which has a colour of its own.
    EXPECT_EQ(ColourAt(screen, 25, 65).fg, 10);
    EXPECT_TRUE(run.os.line.empty()) << "the status row is the sysop's alone";
}

TEST(StartCall, SpeedZeroRunsLocallyAndShowsZero) {
    StartCallRun run;
    run.Start(DropFile(DropFields{.speed = "0"}));
    EXPECT_TRUE(Door.LocalMode);
    EXPECT_EQ(run.os.portOpenCount, 0);
    TermScreen screen;
    Feed(screen, run.os.local);
    // The blank after the 0 matters: without it a longer number beginning with 0 would match too.
    EXPECT_NE(RowText(screen, 25).find("on port 1 at 0 "), std::string::npos)
        << RowText(screen, 25);
}

TEST(StartCall, ShortDropFileEndsThroughTheErrorTrapWithoutOutput) {
    ModuleRun run;
    // Thirteen fields, the last of them blank: a blank field still counts, so the log says 13 and
    // not 12.
    std::vector<std::string> fields = {"0",  "3", "",  "",      "60",     "`2Tester", "Test",
                                       "Er", "1", "0", "38400", "FOSSIL", ""};
    run.host.Write("INFO.1", DropFile(fields));
    EXPECT_NE(run.Run(" 1"), 0);
    EXPECT_TRUE(run.os.line.empty());
    EXPECT_EQ(run.os.portOpenCount, 0);
    std::string log = run.host.Read("DEBUG.MUL");
    EXPECT_NE(log.find("INFO.1 ends after 13 of 14 fields"), std::string::npos) << log;
    EXPECT_NE(log.find(" Date >12-22-2026 12:00:00\r\n"), std::string::npos) << log;
}

TEST(StartCall, MissingDropFileEndsThroughTheErrorTrap) {
    ModuleRun run;
    // The argument picks the drop file by node, and nothing has written INFO.4.
    EXPECT_NE(run.Run(" 4"), 0);
    EXPECT_TRUE(run.os.line.empty());
    EXPECT_NE(run.host.Read("DEBUG.MUL").find("INFO.4"), std::string::npos);
}

TEST(StartCall, LineFeedAloneEndsAFieldToo) {
    StartCallRun run;
    // Fourteen fields with no carriage return. The fifth is the minutes, the ninth the port and
    // the eleventh the speed, so 45 minutes put the end at 43200 + 2700 = 45900.
    run.Start("1\n2\n\n\n45\n`0Elsa\nElsa\nEl\n2\n0\n2400\nINTERNAL\n\n\n");
    EXPECT_EQ(Caller.CallerNumber, 1);
    EXPECT_TRUE(Door.AnsiMode);
    EXPECT_EQ(Caller.CallerName, "`0Elsa");
    EXPECT_EQ(Caller.PortText, "2");
    EXPECT_EQ(Door.BaudRate, 2400);
    EXPECT_EQ(Door.EndTime, 43200 + 45 * 60);
}

TEST(StartCall, CallerNumberOutsideTheHostsPlayersEndsTheCallBeforeAnyScreen) {
    // Some of these would slip past a careless check: 65536 cut to 16 bits is 0, a real player,
    // and nan compares false with both ends of a range. 32767 fits in 16 bits but is still
    // refused; 32766 is the highest number taken.
    for (const char* number : {"-1", "-5", "99999", "65536", "32767", "1e30", "-1e30", "nan"}) {
        SCOPED_TRACE(number);
        ModuleRun run;
        run.host.Write("Player.Dat", PlayerBytes("`2Tester", 5, 0));
        std::vector<std::string> lines = {number, "3", "",  "",      "60",     "`2Tester", "Test",
                                          "Er",   "1", "0", "38400", "FOSSIL", "",         ""};
        run.host.Write("INFO.1", DropFile(lines));
        run.os.LineKeyAt(0, "s");
        EXPECT_EQ(run.Run(" 1"), EndFailure);
        EXPECT_TRUE(run.os.line.empty());
        EXPECT_EQ(run.os.portOpenCount, 0);
        const std::string log = run.host.Read("DEBUG.MUL");
        EXPECT_NE(log.find("player number field \"" + std::string(number) + "\""),
                  std::string::npos)
            << log;
        EXPECT_FALSE(run.host.Exists("KESTRO.DTE"));
        // rfind from position 0 matches only at the start of a name, so this asserts that no file
        // beginning with MAIL was created before the call ended.
        for (const auto& entry : std::filesystem::directory_iterator(run.host.dir))
            EXPECT_EQ(entry.path().filename().string().rfind("MAIL", 0), std::string::npos);
    }
}

// The port is a 16-bit number as the drop file's reader takes it: one past
// that range names no port, and the call ends on it, saying so.
TEST(StartCall, PortNumberBeyondSixteenBitsEndsTheCallSayingSo) {
    // 4294967297 is 2^32 + 1, which would turn into port 1 if cut to 32 bits; 32768 is the first
    // number past the range.
    for (const char* port : {"4294967297", "32768", "-40000", "1e30"}) {
        SCOPED_TRACE(port);
        ModuleRun run;
        run.host.Write("Player.Dat", PlayerBytes("`2Tester", 5, 0));
        run.host.Write("INFO.1", DropFile(DropFields{.port = port, .speed = "38400"}));
        EXPECT_EQ(run.Run(" 1"), EndFailure);
        EXPECT_EQ(run.os.portOpenCount, 0);
        const std::string log = run.host.Read("DEBUG.MUL");
        EXPECT_NE(log.find("port field \"" + std::string(port) + "\" is outside -32768 to 32767"),
                  std::string::npos)
            << log;
    }
}

TEST(StartCall, HighestAddressablePlayerStillPlays) {
    StartCallRun run;
    // Player.Dat holds only two records here, so the number is limited by its range and not by the
    // length of the file.
    run.Start(DropFile(DropFields{.player = 32766, .speed = "38400"}));
    EXPECT_EQ(Caller.CallerNumber, 32766);
    EXPECT_EQ(Door.PortState, PortStatus::Open);
}

TEST(StartCall, MinutesLeftTooLargeForTheLimitIsTheLargestLimit) {
    struct Row {
        const char* minutes;
        bool expired;
    };
    // 99999999999 minutes are about 6e12 seconds, far past 32 bits, so the end time must be capped
    // and not wrap into the past. nan counts as no time left.
    const Row rows[] = {{"1e30", false}, {"99999999999", false}, {"inf", false},
                        {"-1e30", true}, {"nan", true},          {"-inf", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.minutes);
        StartCallRun run;
        run.Start(DropFile(DropFields{.minutes = row.minutes, .speed = "38400"}));
        if (row.expired) {
            EXPECT_LE(Door.EndTime, 43200);
        } else {
            EXPECT_GT(Door.EndTime, 2000000000);
        }
        // Checked only now, so the table shows what the prompt would meet.
        run.os.now += 3600;
        // The key falls due at the moved clock, so a call with time left has something for
        // DoorInput to return with; an expired one ends the run instead, and EndStatus then holds
        // a status.
        run.os.LineKeyAt(run.os.now, "x");
        const std::optional<int> status = EndStatus([] { DoorInput(); });
        EXPECT_EQ(status.has_value(), row.expired);
    }
}

// The node's own DOOR32.SYS, read at the start of the call, names the line
// the port is mapped to; a local call's names none.
TEST(StartCall, Door32NamesTheLineOfTheCallsNode) {
    const struct {
        const char* what;
        const char* text; // nullptr: no file
        bool mapped;
        Door32Comm comm;
        int64_t handle;
        // How the failure message must begin, with {dir} standing for the run's own directory;
        // empty means that StartCall must not throw.
        const char* said;
    } rows[] = {
        {"the caller's telnet socket", "2\r\n9\r\n38400\r\n", true, Door32Comm::Telnet, 9, ""},
        {"a serial line", "1\r\n4\r\n", true, Door32Comm::Serial, 4, ""},
        {"the sysop at the BBS's console", "0\r\n0\r\n", false, Door32Comm::Local, -1, ""},
        {"no file", nullptr, false, Door32Comm::Local, -1,
         "Port1 = door32:node<node>/DOOR32.SYS: {dir}node1/DOOR32.SYS is missing"},
        {"a wrong one", "2\r\n", false, Door32Comm::Local, -1,
         "Port1 = door32:node<node>/DOOR32.SYS: {dir}node1/door32.sys ends after line 1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        StartCallRun run;
        // The node comes from INFO.1, so <node> becomes 1 and the path leads into node1.
        Config.Port[1] = "door32:node<node>/DOOR32.SYS";
        std::filesystem::create_directory(run.host.Path("node1"));
        // Written in lower case although the setting has capitals: the file must be found whatever
        // its case. Messages about a file that was found, and the mapped setting, give the name as
        // it is on disk.
        if (row.text) run.host.Write("node1/door32.sys", row.text);
        std::string said;
        try {
            run.Start(DropFile(DropFields{.speed = "38400"}));
        } catch (const Failure& failure) {
            said = failure.what();
        }
        const std::string dir = ProgramDir;
        std::string expected = row.said;
        if (expected.find("{dir}") != std::string::npos)
            expected.replace(expected.find("{dir}"), 5, dir);
        // Only the beginning is compared, as the message may run on. An empty expectation would
        // match any message this way, hence the separate check below.
        EXPECT_EQ(said.substr(0, expected.size()), expected);
        if (expected.empty()) {
            EXPECT_EQ(said, "");
        }
        // The fake system's trace gets one entry starting with "P:" for each port mapped.
        const auto maps = std::count_if(run.os.trace.begin(), run.os.trace.end(),
                                        [](const std::string& t) { return t.starts_with("P:"); });
        EXPECT_EQ(maps, row.mapped ? 1 : 0);
        const LineSetting& mapped = run.os.mappedPorts[1];
        if (row.mapped) {
            EXPECT_EQ(mapped.device, "door32:node<node>/DOOR32.SYS");
            EXPECT_EQ(mapped.door32.comm, row.comm);
            EXPECT_EQ(mapped.door32.handle, row.handle);
            EXPECT_EQ(mapped.door32.file, dir + "node1/door32.sys");
        } else if (said.empty()) {
            // The drop file gives speed 38400, which would otherwise open the port; the 0 on the
            // first line of DOOR32.SYS is what makes this call local.
            EXPECT_TRUE(Door.LocalMode);
            EXPECT_EQ(run.os.portOpenCount, 0);
        }
    }
}
