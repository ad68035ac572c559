/*
 * Runs the program from its command tail to its exit status, and checks how the tail picks a run
 * and how the settings file is read. ChooseRunMode and ReadSettings are also tested directly with
 * tables. The other tests use a ModuleRun: they write files into its host directory, script keys
 * on its fake platform, call Run with a tail, and then look at the output, the mapped ports, the
 * global Config and DEBUG.MUL. A log that does not exist is the sign of a run without complaints.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "door/door_state.h"
#include "driver/entry.h"
#include "driver/run_state.h"
#include "services/daily_record.h"
#include "services/settings.h"
#include "tests/harness/fixture.h"

namespace {

namespace fs = std::filesystem;

// The board's name follows directly, so tests can append it; seeing this text shows that a visit
// ran through to its end.
const std::string Farewell = "Escorting you back to Other Places on ";

TEST(EntryRunMode, CommandTailChoosesTheRunAndTheDropFile) {
    struct Row {
        std::string tail;
        RunMode mode;
        std::string dropFile;
    };
    // UNINSTALL contains INSTALL, so it has to be looked for first, and both come before LOCAL, as
    // LOCALINSTALL shows. Without a mode word, what follows the first full stop of the last path
    // part is put after "INFO.", so 1.2.3 gives INFO.2.3; with no full stop the whole part is
    // used, so 2 gives INFO.2. LOCAL stands for node 0. A suffix made only of full stops gives no
    // file name at all.
    const Row rows[] = {
        {"", RunMode::Help, ""},
        {" UNINSTALL", RunMode::Uninstall, ""},
        {" INSTALL UNINSTALL", RunMode::Uninstall, ""},
        {" INSTALL", RunMode::Install, ""},
        {" INSTALL\t", RunMode::Install, ""},
        {"\tUNINSTALL ", RunMode::Uninstall, ""},
        // Anywhere in the tail, inside a longer word too, UNINSTALL first.
        {" REINSTALL", RunMode::Install, ""},
        {" REINSTALL-UNINSTALL", RunMode::Uninstall, ""},
        {" UNINSTALLED", RunMode::Uninstall, ""},
        {" XLOCALX", RunMode::Visit, "/lord/INFO.0"},
        {" LOCALINSTALL", RunMode::Install, ""},
        {" LOCAL 3", RunMode::Visit, "/lord/INFO.0"},
        {" 3 LOCAL", RunMode::Visit, "/lord/INFO.0"},
        // A path counts by its last part: its directories hold no run mode
        // and no full stop of the node.
        {" /USR/LOCAL/LORD/INFO.1", RunMode::Visit, "/lord/INFO.1"},
        {" /HOME/INSTALL/LORD/INFO.2", RunMode::Visit, "/lord/INFO.2"},
        {" /SRV/UNINSTALL/INFO.3", RunMode::Visit, "/lord/INFO.3"},
        {" /HOME/J.DOE/LORD/INFO.3", RunMode::Visit, "/lord/INFO.3"},
        {" /SRV/MY LORD/INFO.4", RunMode::Visit, "/lord/INFO.4"},
        {" C:\\LORD\\INFO.5 ", RunMode::Visit, "/lord/INFO.5"},
        {" C:\\LOCAL/LORD\\INFO.5", RunMode::Visit, "/lord/INFO.5"},
        {" ./INFO.6", RunMode::Visit, "/lord/INFO.6"},
        {" /BBS/DOORS/LOCAL/NODE.2", RunMode::Visit, "/lord/INFO.2"},
        {" C:\\LORD\\NODE.2", RunMode::Visit, "/lord/INFO.2"},
        {" /USR/LOCAL/LORD/INFO.1 LOCAL", RunMode::Visit, "/lord/INFO.0"},
        {" /BBS/LOCAL", RunMode::Visit, "/lord/INFO.0"},
        {" /DOORS/REINSTALL", RunMode::Install, ""},
        {" /LORD/", RunMode::Visit, "/lord/INFO."},
        {" 2", RunMode::Visit, "/lord/INFO.2"},
        {"2", RunMode::Visit, "/lord/INFO.2"},
        {" INFO.2", RunMode::Visit, "/lord/INFO.2"},
        {" NODE.2", RunMode::Visit, "/lord/INFO.2"},
        {" INFO.2 \t", RunMode::Visit, "/lord/INFO.2"},
        {" 1.2.3", RunMode::Visit, "/lord/INFO.2.3"},
        {"  ", RunMode::Visit, "/lord/INFO."},
        // No suffix leads out of the host's directory.
        {" ../X", RunMode::Visit, "/lord/INFO.X"},
        {" INFO./ETC/PASSWD", RunMode::Visit, "/lord/INFO.PASSWD"},
        {" INFO.2/../../X", RunMode::Visit, "/lord/INFO.X"},
        {" 2/3", RunMode::Visit, "/lord/INFO.3"},
        {" INFO...", RunMode::Visit, ""},
    };
    ResetRunState();
    // Goes in front of every drop file name as it stands, so it has to end in a slash.
    ProgramDir = "/lord/";
    for (const Row& row : rows) {
        RunChoice choice = ChooseRunMode(row.tail);
        EXPECT_EQ(choice.mode, row.mode) << '"' << row.tail << '"';
        EXPECT_EQ(choice.dropFileName, row.dropFile) << '"' << row.tail << '"';
    }
    ResetRunState();
}

// A local caller who has played today: the shortest whole visit, one key.
void PlayedToday(ModuleRun& run) {
    // INFO.0 is the drop file that a LOCAL tail selects.
    run.host.Write("INFO.0", DropFile(DropFields{}));
    run.host.Write("Player.Dat", PlayerBytes("`2Tester", 5, 0) + PlayerBytes("Barak", 3, 0));
    // Has to be the fake clock's own day, or the caller would not count as having played today.
    run.host.Write("KESTRO.DTE", DayBytes(DayNumber(2026, 12, 22)));
    run.os.KeyAt(run.os.now + 5, "x");
    run.os.localEndsWhenScriptRunsOut = true;
}

TEST(EntryVisit, TailIsUpperCasedBeforeItIsRead) {
    ModuleRun run;
    PlayedToday(run);
    // The table above has only upper-case tails, so this lower-case one depends on the conversion
    // made before the choice.
    EXPECT_EQ(run.Run(" local"), 0);
    EXPECT_NE(run.os.local.find("You feel just a little dizzy..."), std::string::npos);
    EXPECT_NE(run.os.local.find(Farewell), std::string::npos);
    EXPECT_FALSE(run.host.Exists("DEBUG.MUL"));
}

TEST(EntrySysopRun, HelpInstallAndUninstallTellThePlatformBeforeAnyText) {
    struct Row {
        const char* tail;
        bool sysop;
    };
    // An empty tail is the help run and counts as the sysop's. A local visit and the two options
    // with dashes do not.
    const Row rows[] = {{"", true},        {" INSTALL", true},  {" uninstall", true},
                        {" LOCAL", false}, {" --check", false}, {" --version", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tail);
        ModuleRun run;
        PlayedToday(run);
        run.host.Write("3RDPARTY.DAT", ";list\r\n");
        // An unknown setting, planted so that there is an early message whose position can be
        // checked.
        run.host.Write("KESTRO.INI", "NoSuchKey = 1\r\n");
        run.Run(row.tail);
        EXPECT_EQ(run.os.sysopRun, row.sysop);
        if (!row.sysop) continue;
        // The settings' complaint reaches the sysop's script too.
        const size_t said = run.os.local.find("Setting not understood");
        ASSERT_NE(said, std::string::npos) << run.os.local;
        // localAtSysopRun is the length of the console output when the platform was told, so a
        // message at or after it came later.
        EXPECT_GE(said, run.os.localAtSysopRun);
    }
}

TEST(EntryVisit, MissingDropFileEndsThroughTheErrorTrap) {
    ModuleRun run;
    run.host.Write("Player.Dat", PlayerBytes("`2Tester", 5, 0));
    // There is no INFO.7, so the run has to fail with a status other than zero.
    EXPECT_NE(run.Run(" 7"), 0);
    const std::string log = run.host.Read("DEBUG.MUL");
    EXPECT_NE(log.find("INFO.7"), std::string::npos) << log;
    // The first line feed is also the last character, so the log holds exactly one entry.
    EXPECT_EQ(log.find('\n'), log.size() - 1);
    // The stamp is 28 characters: 7 for its label, 10 for the date, a space, 8 for the time and
    // the line end.
    EXPECT_EQ(log.substr(log.size() - 28), " Date >12-22-2026 12:00:00\r\n");
    EXPECT_EQ(run.os.line, "");
    // The caller's port and speed come from the drop file, so without one no port may be opened.
    EXPECT_EQ(run.os.portOpenCount, 0);
}

TEST(EntryVisit, NodeSuffixNeverLeavesTheHostDirectory) {
    // The program sits in LORD/; a remote caller's drop file waits outside it,
    // where a suffix climbing through a directory named "INFO." would reach.
    ModuleRun run;
    fs::create_directories(run.host.dir / "LORD" / "INFO.");
    fs::create_directories(run.host.dir / "OUT");
    run.host.Write("LORD/KESTRO.EXE", "program");
    run.host.Write("LORD/Player.Dat", PlayerBytes("`2Tester", 5, 0));
    // The speed makes this a remote caller, so reading this file by mistake would open the port
    // and show in the checks below.
    run.host.Write("OUT/INFO.1", DropFile(DropFields{.speed = "38400"}));
    run.os.programPath = run.host.Path("LORD/KESTRO.EXE");
    // Proves that the climbing path really leads to the file. Without this the tails could fail
    // merely because the path was wrong.
    ASSERT_TRUE(fs::exists(run.host.dir / "LORD" / "INFO." / ".." / ".." / "OUT" / "INFO.1"));
    const char* tails[] = {" INFO./../../OUT/INFO.1", " ./../../OUT/INFO.1", " ../X"};
    for (const char* tail : tails) {
        SCOPED_TRACE(tail);
        // Emptied for each tail, so that the single-entry check below sees this run's log alone.
        run.host.Write("DEBUG.MUL", "");
        run.os.line.clear();
        EXPECT_NE(run.Run(tail), 0);
        EXPECT_EQ(run.os.portOpenCount, 0);
        EXPECT_EQ(run.os.line, "");
        const std::string log = run.host.Read("DEBUG.MUL");
        EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
    }
}

TEST(SettingsFile, FoundAndReadWithoutRegardToCase) {
    ModuleRun run;
    PlayedToday(run);
    // The file name and the setting names are in mixed case here. Spaces around a name or a value
    // are dropped, while those inside "The Dragon's Den" stay.
    run.host.Write("kestro.ini", "; the module's own settings\r\n"
                                 "bbsname = The Dragon's Den\r\n"
                                 "PORT1=stdio\r\n"
                                 "  port3 =  /dev/ttyUSB0  \r\n");
    EXPECT_EQ(run.Run(" LOCAL"), 0);
    EXPECT_NE(run.os.local.find(Farewell + "The Dragon's Den"), std::string::npos);
    EXPECT_EQ(Config.Port[1], "stdio");
    // A port the file does not name stays empty.
    EXPECT_EQ(Config.Port[2], "");
    EXPECT_EQ(Config.Port[3], "/dev/ttyUSB0");
    EXPECT_FALSE(run.host.Exists("DEBUG.MUL"));
    // A local call has no line: a stdio port must not take the sysop's terminal.
    EXPECT_EQ(run.os.mappedPorts[1].device, "");
}

TEST(SettingsFile, OnlyTheCallersPortIsMappedAndBeforeTheStatusRow) {
    ModuleRun run;
    PlayedToday(run);
    // The speed makes the caller remote, which is what gives the run a line to map.
    run.host.Write("INFO.1", DropFile(DropFields{.speed = "38400"}));
    run.host.Write("KESTRO.INI", "Port1 = stdio\nPort3 = /dev/ttyUSB0\n");
    // A remote caller answers over the line, so the visit gets its key there, ready from the
    // start.
    run.os.LineKeyAt(0, "x");
    EXPECT_EQ(run.Run(" 1"), EndNormal);
    // A stdio line must have the standard streams before anything reaches them.
    EXPECT_EQ(run.os.mappedPorts[1].device, "stdio");
    EXPECT_EQ(run.os.mappedPorts[3].device, "");
    // A mapping is traced as P:, the port number and the device, in the same list as the output,
    // so the two can be compared by position.
    auto mapped = std::find(run.os.trace.begin(), run.os.trace.end(), "P:1=stdio");
    auto statusRow =
        std::find_if(run.os.trace.begin(), run.os.trace.end(), [](const std::string& t) {
            return t.find("KESTRO 1.0") != std::string::npos;
        });
    ASSERT_NE(mapped, run.os.trace.end());
    EXPECT_LT(mapped, statusRow);
}

TEST(SettingsFile, LinesNotUnderstoodAreReportedByNumber) {
    ModuleRun run;
    // Comments and blank lines are counted too, so the faulty lines are 3 (no equals sign), 5 (no
    // such port) and 6 (no value). The good lines between them still take effect.
    run.host.Write("KESTRO.INI", "; comment\n"
                                 "\n"
                                 "this line has no equals sign\n"
                                 "BbsName = Night Owl\n"
                                 "Port9 = /dev/ttyS8\n"
                                 "FallbackRival =\n"
                                 "Port2 = /dev/ttyACM0\n");
    // Faulty lines are reported but do not fail the run.
    EXPECT_EQ(run.Run(""), 0);
    EXPECT_EQ(Config.BbsName, "Night Owl");
    EXPECT_EQ(Config.Port[2], "/dev/ttyACM0");
    // An empty value is refused and leaves the built-in default in place.
    EXPECT_EQ(Config.FallbackRival, Settings{}.FallbackRival);

    const std::string log = run.host.Read("DEBUG.MUL");
    // Walks through the log one entry at a time. Since it must stand at the very end after three
    // entries, a fourth would fail the last check.
    size_t at = 0;
    for (const char* number : {"line 3", "line 5", "line 6"}) {
        size_t end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << log;
        const std::string entry = log.substr(at, end - at);
        EXPECT_NE(entry.find("KESTRO.INI"), std::string::npos) << entry;
        EXPECT_NE(entry.find(number), std::string::npos) << entry;
        // The console shows the same message without the date stamp, so the entry is cut off there
        // before the search.
        EXPECT_NE(run.os.local.find(entry.substr(0, entry.find(" Date >"))), std::string::npos);
        at = end + 2;
    }
    EXPECT_EQ(at, log.size()) << log;
}

TEST(SettingsFile, LineSettingsReachThePortMap) {
    struct Row {
        const char* lines;
        LineSetting expected;
        int graphics = 3; // ANSI
    };
    // Names and values are read without regard to case, and a setting left out keeps its default.
    // A caller without ANSI turns an automatic encoding into Cp437, but an encoding set in the
    // file is kept even then.
    const Row rows[] = {
        {"", {"fd:5", LineSpeed::Keep, TelnetMode::Auto, LineEncoding::Auto}},
        {"PortSpeed = DROP\nTelnet = no\nLineEncoding = utf8\n",
         {"fd:5", LineSpeed::Drop, TelnetMode::No, LineEncoding::Utf8}},
        {"portspeed=keep\ntelnet=Yes\nlineencoding=Auto\n",
         {"fd:5", LineSpeed::Keep, TelnetMode::Yes, LineEncoding::Auto}},
        {"lineencoding=cp437\n", {"fd:5", LineSpeed::Keep, TelnetMode::Auto, LineEncoding::Cp437}},
        {"LowGlyphs = ASCII\n",
         {"fd:5", LineSpeed::Keep, TelnetMode::Auto, LineEncoding::Auto, LowGlyphs::Ascii}},
        {"lowglyphs=pc\n",
         {"fd:5", LineSpeed::Keep, TelnetMode::Auto, LineEncoding::Auto, LowGlyphs::Pc}},
        // A caller without ANSI is never asked with an ANSI sequence.
        {"", {"fd:5", LineSpeed::Keep, TelnetMode::Auto, LineEncoding::Cp437}, 1},
        {"LineEncoding = utf8\n",
         {"fd:5", LineSpeed::Keep, TelnetMode::Auto, LineEncoding::Utf8},
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lines);
        SCOPED_TRACE(row.graphics);
        ModuleRun run;
        PlayedToday(run);
        run.host.Write("INFO.1", DropFile(DropFields{.graphics = row.graphics, .speed = "38400"}));
        run.host.Write("KESTRO.INI", std::string("Port1 = fd:5\n") + row.lines);
        run.os.LineKeyAt(0, "x");
        EXPECT_EQ(run.Run(" 1"), EndNormal);
        // The setting is read back from the platform, not from Config, so this covers the whole
        // way from the file to the port.
        const LineSetting& got = run.os.mappedPorts[1];
        EXPECT_EQ(got.device, row.expected.device);
        EXPECT_EQ(got.speed, row.expected.speed);
        EXPECT_EQ(got.telnet, row.expected.telnet);
        EXPECT_EQ(got.encoding, row.expected.encoding);
        EXPECT_EQ(got.glyphs, row.expected.glyphs);
        EXPECT_FALSE(run.host.Exists("DEBUG.MUL")) << run.host.Read("DEBUG.MUL");
    }
}

TEST(SettingsFile, UnknownLineValuesAreReported) {
    // Each name is known and only its value is not. The line is reported by number and all four
    // settings stay at their defaults.
    for (const char* line :
         {"PortSpeed = fast", "Telnet = maybe", "LineEncoding = latin1", "LowGlyphs = yes"}) {
        ModuleRun run;
        run.host.Write("KESTRO.INI", std::string(line) + "\n");
        EXPECT_EQ(run.Run(""), EndNormal);
        EXPECT_NE(run.host.Read("DEBUG.MUL").find("KESTRO.INI line 1"), std::string::npos) << line;
        EXPECT_EQ(Config.PortSpeed, LineSpeed::Keep);
        EXPECT_EQ(Config.Telnet, TelnetMode::Auto);
        EXPECT_EQ(Config.Encoding, LineEncoding::Auto);
        EXPECT_EQ(Config.Glyphs, LowGlyphs::Auto);
    }
}

// Whole minutes from none to a day: anything else is not understood and
// leaves the value as it stood.
TEST(SettingsFile, IdleMinutesAreWholeMinutesUpToADay) {
    struct Row {
        const char* value;
        bool understood;
        int minutes;
    };
    // No accepted row has the value 9, so finding it afterwards shows that the setting was left
    // alone.
    const int before = 9;
    // The upper limit is 24 * 60 = 1440, so 1441 is the first value refused. Leading zeros are
    // accepted and read as decimal, but a sign, a fraction, a trailing word or an empty value
    // makes the line not understood.
    const Row rows[] = {
        {"5", true, 5},          {"0", true, 0},          {"1440", true, 1440},
        {"007", true, 7},        {"1441", false, before}, {"99999", false, before},
        {"-1", false, before},   {"+3", false, before},   {"2.5", false, before},
        {"five", false, before}, {"", false, before},     {"10 minutes", false, before},
    };
    for (const Row& row : rows) {
        Settings settings;
        settings.IdleMinutes = before;
        // ReadSettings changes the settings passed to it and returns the lines it could not use,
        // so an empty result means that the value was accepted.
        const auto notUnderstood =
            ReadSettings(std::string("idleminutes = ") + row.value + "\n", settings);
        EXPECT_EQ(notUnderstood.empty(), row.understood) << row.value;
        EXPECT_EQ(settings.IdleMinutes, row.minutes) << row.value;
    }
}

TEST(SettingsFile, EnvironmentNamesAnotherFile) {
    ModuleRun run;
    // Both files set BbsName, so the value found afterwards tells which one was read.
    run.host.Write("KESTRO.INI", "BbsName = From The Host Dir\n");
    run.host.Write("other.ini", "BbsName = From Elsewhere\nPort4 = stdio\n");
    run.os.settingsFile = run.host.Path("other.ini");
    EXPECT_EQ(run.Run(""), 0);
    EXPECT_EQ(Config.BbsName, "From Elsewhere");
    EXPECT_EQ(Config.Port[4], "stdio");
}

} // namespace
