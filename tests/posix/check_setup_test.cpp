// --version and --check, run as the sysop runs them from a shell: what they
// say on standard output, their status, and a host directory left exactly as
// it was (no file written or created, no marker, no error log).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "driver/check_setup.h"
#include "driver/entry.h"
#include "driver/run_state.h"
#include "services/daily_record.h"
#include "services/settings.h"
#include "tests/harness/install_fixture.h"

using namespace install_fixture;

namespace {

namespace fs = std::filesystem;

// The host directory as INSTALL leaves it, with a few lines of settings.
void SoundSetup(ModuleRun& run) {
    // Two whole records of 236 bytes, 472 in all, which the check reports as "2 records". A size
    // that doesn't divide by 236 would be a fault.
    run.host.Write("Player.Dat", PlayerBytes("`2Tester", 5, 0) + PlayerBytes("Barak", 3, 0));
    // The check wants at least the 500 records INSTALL writes, 4 bytes each, so this 2000-byte
    // file is the smallest that passes. The fault rows below go to 2001 bytes and down to 100
    // records.
    run.host.Write("KESTRO.DTE", Days(500, FirstDay));
    // Entry(run) is built for this run's own directory, because the check compares the entry with
    // the directory the program sits in and reports one that names another place. The other
    // module's two lines show that the entry is found among others.
    run.host.Write("3RDPARTY.DAT",
                   Lines({Header, "/bbs/door1/DOOR.EXE *", "`2Door one", Entry(run), Menu}));
    run.host.Write("LogNow.TXT", "  old news\r\n");
    // Neither port needs a device on the machine that runs the tests: one is the standard input
    // and output, the other a descriptor number. Ports not named here keep their defaults, as
    // Port8 does in the sound report.
    run.host.Write("KESTRO.INI", "BbsName = Night Owl\r\nPort1 = stdio\r\nPort2 = fd:5\r\n");
}

// Collects the fault lines of a check's report in the order printed, each from its "WRONG: " to
// the end of its line, without the newline. A sound report gives an empty list, so the size of the
// list is the number of faults the tests compare with the closing count.
std::vector<std::string> WrongLines(const std::string& output) {
    std::vector<std::string> wrong;
    // The search goes on one character past the last match, so it moves forward and ends. A last
    // line without a newline is taken whole, since find then gives npos and substr stops at the
    // end of the text.
    for (size_t at = output.find("WRONG: "); at != std::string::npos;
         at = output.find("WRONG: ", at + 1))
        wrong.push_back(output.substr(at, output.find('\n', at) - at));
    return wrong;
}

} // namespace

// A query counts only when it is the whole tail, blanks around it and letter case aside. With
// another word beside it the tail goes to ChooseRunMode as if no query existed: " --check
// UNINSTALL" uninstalls, and " 2 --check" names the drop file INFO.2 --CHECK.
TEST(SysopQuery, OnlyTheWholeTailAsksAndEveryOtherTailKeepsItsMeaning) {
    struct Row {
        std::string tail;
        SysopQuery query;
        RunMode mode; // what ChooseRunMode makes of the tail when nothing is asked
        std::string dropFile;
    };
    // In the rows that ask something, the mode and drop file are only fillers, as the loop leaves
    // before comparing them. The near misses matter most: " --checks" and " check" each differ
    // from the query by a little and must still be read as drop file names.
    const Row rows[] = {
        {" --version", SysopQuery::Version, RunMode::Visit, ""},
        {" --VERSION ", SysopQuery::Version, RunMode::Visit, ""},
        {" --check", SysopQuery::Check, RunMode::Visit, ""},
        {" --Check", SysopQuery::Check, RunMode::Visit, ""},
        {"", SysopQuery::None, RunMode::Help, ""},
        {" INSTALL --check", SysopQuery::None, RunMode::Install, ""},
        {" --check UNINSTALL", SysopQuery::None, RunMode::Uninstall, ""},
        {" --version LOCAL", SysopQuery::None, RunMode::Visit, "/lord/INFO.0"},
        {" 2 --check", SysopQuery::None, RunMode::Visit, "/lord/INFO.2 --CHECK"},
        {" INFO.2", SysopQuery::None, RunMode::Visit, "/lord/INFO.2"},
        {" --checks", SysopQuery::None, RunMode::Visit, "/lord/INFO.--CHECKS"},
        {" check", SysopQuery::None, RunMode::Visit, "/lord/INFO.CHECK"},
        {" --check --version", SysopQuery::None, RunMode::Visit, "/lord/INFO.--CHECK --VERSION"},
    };
    // The directory is set after the reset, so that the reset can't undo it. The expected drop
    // file names start with it: " INFO.2" becomes /lord/INFO.2, and LOCAL becomes /lord/INFO.0.
    ResetRunState();
    ProgramDir = "/lord/";
    for (const Row& row : rows) {
        EXPECT_EQ(SysopQueryOf(row.tail), row.query) << '"' << row.tail << '"';
        if (row.query != SysopQuery::None) continue;
        // ChooseRunMode is given the tail in capitals while SysopQueryOf gets it as typed, which
        // is why " check" is expected as INFO.CHECK and why the query has to handle letter case
        // itself.
        const RunChoice choice = ChooseRunMode(Upper(row.tail));
        EXPECT_EQ(choice.mode, row.mode) << '"' << row.tail << '"';
        EXPECT_EQ(choice.dropFileName, row.dropFile) << '"' << row.tail << '"';
    }
    // The run state is global, so the made-up /lord/ directory is cleared before another test in
    // the same process can see it.
    ResetRunState();
}

TEST(SysopQuery, VersionPrintsTheHelpTextsVersionAndNothingElse) {
    ModuleRun run;
    // The state of the host directory is taken before the run and compared after it, so a file
    // written, created or removed by the query shows up as a difference.
    const auto before = Untouched(run.host);
    EXPECT_EQ(run.Run(" --version"), EndNormal);
    EXPECT_EQ(run.os.standardOutput, "KESTRO - ver 1.0 - compiled February, 1997\n");
    EXPECT_EQ(run.os.local, "") << "the sysop's screen is neither cleared nor written";
    EXPECT_EQ(Untouched(run.host), before);
}

// Runs the check on a setup with nothing wrong and holds it to three things: the report describes
// what is there, the status is normal, and neither the directory, the sysop's screen, the ports
// nor the clock has been touched.
TEST(SetupCheck, SoundSetupIsDescribedAndLeftAsItWas) {
    ModuleRun run;
    SoundSetup(run);
    // An empty marker counts as none, and the check removes nothing.
    run.host.Write("KESTRO.DTX", "");
    run.host.Write("DEBUG.MUL", "Invalid Baudrate Error!   Date >12-01-2026 10:00:00\r\n"
                                "Error Writing Character to Com Port.   Date >12-02-2026 "
                                "11:00:00\r\n");
    // Taken after the last Write above. Taken earlier, it would count the test's own marker and
    // error log as changes made by the check.
    const auto before = Untouched(run.host);
    EXPECT_EQ(run.Run(" --check"), EndNormal);
    const std::string& out = run.os.standardOutput;
    const std::string dir = Dir(run);
    // Each line is looked for on its own, so the report may hold further lines and their order
    // isn't tested. Port8 is matched only up to its colon, leaving open what is said about the
    // device on the machine at hand.
    for (const std::string& line : std::vector<std::string>{
             "KESTRO - ver 1.0 - compiled February, 1997\n",
             "program directory  " + dir + "\n",
             "host entry         " + dir + "KESTRO.EXE *\n",
             "settings           " + dir + "KESTRO.INI\n",
             "  BbsName          Night Owl\n",
             "  FallbackRival    Aldric\n",
             "  PortSpeed        keep\n",
             "  Telnet           auto\n",
             "  LineEncoding     auto\n",
             "  LowGlyphs        auto\n",
             "  IdleMinutes      0: a question waits as long as the caller's time\n",
             "  Port1            stdio: the standard input and output the BBS starts it with\n",
             "  Port2            fd:5: descriptor 5, left open by the BBS\n",
             "  Port8            /dev/ttyS7 (default): ",
             "Player.Dat         2 records\n",
             "KESTRO.DTE         500 records\n",
             "3RDPARTY.DAT       holds the host entry\n",
             "error log          " + dir +
                 "DEBUG.MUL: 2 lines, the last: Error Writing Character "
                 "to Com Port.   Date >12-02-2026 11:00:00\n",
             "lock markers       exclusive creates work in " + dir + "\n",
             "  queue            a kernel lock on each file lines up this machine's nodes\n",
             "left behind        no lock marker, no half-made file\n",
         })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
    EXPECT_EQ(WrongLines(out), std::vector<std::string>{}) << out;
    EXPECT_TRUE(out.ends_with("\nthe setup is sound\n")) << out;

    EXPECT_EQ(Untouched(run.host), before);
    EXPECT_EQ(run.os.local, "") << "the sysop's screen is neither cleared nor written";
    EXPECT_EQ(run.os.trace, std::vector<std::string>{}) << "no port mapped";
    EXPECT_EQ(run.os.portOpenCount, 0);
    // The fixture's clock stands at noon, 43200 seconds. Waiting for a lock would move it on, so
    // an unchanged clock shows that the check tried the lock markers without queueing.
    EXPECT_EQ(run.os.now, 12 * 3600.0) << "no lock waited for";
}

TEST(SetupCheck, IdleMinutesShowAsARunReadsThem) {
    struct Row {
        const char* lines;
        const char* shown;
    };
    // A fraction isn't rounded or cut to its whole part: 2.5 is shown as 0, which means no idle
    // limit, and not as 2.
    const Row rows[] = {
        {"IdleMinutes = 12\r\n", "  IdleMinutes      12\n"},
        {"IdleMinutes = 0\r\n",
         "  IdleMinutes      0: a question waits as long as the caller's time\n"},
        {"IdleMinutes = 2.5\r\n",
         "  IdleMinutes      0: a question waits as long as the caller's time\n"},
    };
    for (const Row& row : rows) {
        ModuleRun run;
        SoundSetup(run);
        // This replaces the whole settings file from SoundSetup, so the ports fall back to their
        // defaults. Only the idle line is looked at below, not the status.
        run.host.Write("KESTRO.INI", row.lines);
        run.Run(" --check");
        EXPECT_NE(run.os.standardOutput.find(row.shown), std::string::npos)
            << row.lines << run.os.standardOutput;
    }
}

// The DOOR32.SYS a call would read, for each node the game has run when its
// name depends on the node; a file not there between calls is no fault.
TEST(SetupCheck, Door32ShowsTheLineACallWouldUse) {
    // The first row asks for DOOR32.SYS and has door32.sys on disk: the report gives the name as
    // found, but the name as set when nothing is there. In the third row INFO.1 and info.3 make
    // nodes 1 and 3 known, so node 2 isn't listed.
    const struct {
        const char* setting;
        std::vector<std::pair<std::string, std::string>> files;
        std::string shown;
    } rows[] = {
        {"door32:DOOR32.SYS",
         {{"door32.sys", "2\r\n7\r\n38400\r\n"}},
         "  Port2            door32:DOOR32.SYS: read at the start of each call\n"
         "                   {dir}door32.sys: comm type 2 (telnet), descriptor 7\n"},
        {"door32:DOOR32.SYS",
         {},
         "  Port2            door32:DOOR32.SYS: read at the start of each call\n"
         "                   {dir}DOOR32.SYS: not there now\n"},
        {"door32:node<node>/DOOR32.SYS",
         {{"INFO.1", "x"}, {"info.3", "x"}, {"node1/DOOR32.SYS", "1\r\n4\r\n"}},
         "  Port2            door32:node<node>/DOOR32.SYS: read at the start of each call\n"
         "                   {dir}node1/DOOR32.SYS: comm type 1 (serial), descriptor 4\n"
         "                   {dir}node3/DOOR32.SYS: not there now\n"},
        {"door32:node<node>/DOOR32.SYS",
         {},
         "  Port2            door32:node<node>/DOOR32.SYS: read at the start of each call\n"
         "                   no INFO.<node> here yet: each call reads its own node's file\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.setting);
        ModuleRun run;
        SoundSetup(run);
        // Only the drop files a row writes may tell the check which nodes have run; an INFO.1
        // already there would spoil the row that expects none. Removing a file that doesn't exist
        // is no error.
        fs::remove(run.host.Path("INFO.1"));
        run.host.Write("KESTRO.INI", std::string("Port2 = ") + row.setting + "\n");
        for (const auto& [name, content] : row.files) {
            // Needed for node1/DOOR32.SYS, whose directory doesn't exist yet. For a plain name the
            // parent is the host directory itself, and the call does nothing.
            fs::create_directories(fs::path(run.host.Path(name)).parent_path());
            run.host.Write(name, content);
        }
        EXPECT_EQ(run.Run(" --check"), EndNormal) << run.os.standardOutput;
        // The expected text spans two or three lines and is searched for as one piece, so here
        // their order and the absence of other lines between them are tested too.
        EXPECT_NE(run.os.standardOutput.find(Fill(row.shown, run)), std::string::npos)
            << run.os.standardOutput;
    }
}

// Each row starts from a fresh sound setup and spoils one thing. Exactly one WRONG line must
// follow, which also guards against one fault being reported twice or setting off a second.
TEST(SetupCheck, EachFaultIsOneWrongLineAndStatusOne) {
    struct Row {
        const char* fault;
        std::function<void(ModuleRun&)> make;
        std::string said; // "{dir}" is the program's directory
    };
    // The sizes come from the planted content: one 236-byte record and the 3 letters of "cut" make
    // 239, and 500 records of 4 bytes and one "x" make 2001.
    const Row rows[] = {
        {"no player file", [](ModuleRun& r) { fs::remove(r.host.Path("Player.Dat")); },
         "{dir}Player.Dat is missing: the program must sit in the game's directory"},
        {"empty player file", [](ModuleRun& r) { r.host.Write("Player.Dat", ""); },
         "{dir}Player.Dat holds no warrior"},
        {"player file cut short",
         [](ModuleRun& r) { r.host.Write("Player.Dat", PlayerBytes("A", 1, 0) + "cut"); },
         "{dir}Player.Dat is 239 bytes, not a whole number of 236-byte records"},
        {"no daily file", [](ModuleRun& r) { fs::remove(r.host.Path("KESTRO.DTE")); },
         "{dir}KESTRO.DTE is missing: type KESTRO INSTALL"},
        {"daily file torn",
         [](ModuleRun& r) { r.host.Write("KESTRO.DTE", Days(500, FirstDay) + "x"); },
         "{dir}KESTRO.DTE is 2001 bytes, not a whole number of 4-byte records"},
        {"daily file short", [](ModuleRun& r) { r.host.Write("KESTRO.DTE", Days(100, FirstDay)); },
         "{dir}KESTRO.DTE holds 100 records, fewer than the 500 INSTALL writes"},
        {"no host list", [](ModuleRun& r) { fs::remove(r.host.Path("3RDPARTY.DAT")); },
         "{dir}3RDPARTY.DAT is missing: type KESTRO INSTALL"},
        {"host list without the entry",
         [](ModuleRun& r) { r.host.Write("3RDPARTY.DAT", Lines(OtherModules(2))); },
         "{dir}3RDPARTY.DAT holds no entry of the module"},
        {"entry of a directory the game has left",
         [](ModuleRun& r) {
             r.host.Write("3RDPARTY.DAT", Lines({Header, "/old/lord/KESTRO.EXE *", Menu}));
         },
         "{dir}3RDPARTY.DAT runs /old/lord/KESTRO.EXE *, not {dir}KESTRO.EXE *"},
        {"lock marker of the player file",
         [](ModuleRun& r) { r.host.Write("Player.DaX", "K\r\n"); },
         "lock marker {dir}Player.DaX left behind"},
        {"lock marker of a mail file", [](ModuleRun& r) { r.host.Write("mail3.daX", "K\r\n"); },
         "lock marker {dir}mail3.daX left behind"},
        {"half-made host list",
         [](ModuleRun& r) { r.host.Write("3rdparty.dat.new", Lines({Header})); },
         "{dir}3rdparty.dat.new is a half-made file"},
        {"settings line not understood",
         [](ModuleRun& r) {
             // On a file system that tells case apart, both spellings would otherwise stand side
             // by side, and the row couldn't tell which one the check had read.
             fs::remove(r.host.Path("KESTRO.INI"));
             r.host.Write("kestro.ini", "BbsName = Owl\n\nTelnet = maybe\n");
         },
         "kestro.ini line 3 is not understood: Telnet = maybe"},
        {"port on a device that is not there",
         [](ModuleRun& r) { r.host.Write("KESTRO.INI", "Port3 = /dev/kestro-no-such-tty\n"); },
         "Port3 = /dev/kestro-no-such-tty: no such device"},
        {"port on a regular file",
         [](ModuleRun& r) { r.host.Write("KESTRO.INI", "Port4 = " + Dir(r) + "LogNow.TXT\n"); },
         "Port4 = {dir}LogNow.TXT: a regular file, not a line"},
        {"DOOR32.SYS with a comm type that is no number",
         [](ModuleRun& r) {
             // A DOOR32.SYS that isn't there passes the check, but one that is there and can't be
             // read as numbers is a fault, so this row has to write the file as well as the
             // setting.
             r.host.Write("KESTRO.INI", "Port2 = door32:DOOR32.SYS\n");
             r.host.Write("door32.sys", "telnet\r\n5\r\n");
         },
         "Port2 = door32:DOOR32.SYS: {dir}door32.sys line 1, the comm type, is not a number"},
        {"port on no descriptor number",
         [](ModuleRun& r) { r.host.Write("KESTRO.INI", "Port2 = fd:five\n"); },
         "Port2 = fd:five: not a descriptor number"},
        {"mail file that cannot be written",
         [](ModuleRun& r) { fs::create_directory(r.host.Path("MAIL0.DAT")); },
         "{dir}MAIL0.DAT is a directory, not a file: put the game's own file in its place; a run "
         "stops at it"},
        {"news file a link, which no write follows",
         [](ModuleRun& r) {
             // The target exists, so the link isn't a dangling one: the fault is that the name is
             // a link at all.
             r.host.Write("elsewhere.txt", "");
             // create_symlink fails when its name is already taken, and SoundSetup has written a
             // real news file there.
             fs::remove(r.host.Path("LogNow.TXT"));
             fs::create_symlink(r.host.Path("elsewhere.txt"), r.host.Path("LogNow.TXT"));
         },
         "{dir}LogNow.TXT is a link (the module writes through none), not a file"},
        {"error log a link",
         [](ModuleRun& r) {
             r.host.Write("elsewhere.txt", "");
             fs::remove(r.host.Path("DEBUG.MUL"));
             fs::create_symlink(r.host.Path("elsewhere.txt"), r.host.Path("DEBUG.MUL"));
         },
         "{dir}DEBUG.MUL is a link (the module writes through none), not a file"},
        {"error log that cannot be written",
         [](ModuleRun& r) { fs::create_directory(r.host.Path("DEBUG.MUL")); },
         "{dir}DEBUG.MUL is a directory, not a file: put the game's own file in its place"},
        {"settings file named but not there",
         [](ModuleRun& r) { r.os.settingsFile = Dir(r) + "elsewhere.ini"; },
         "{dir}elsewhere.ini is missing: a run takes the defaults"},
        {"program under a name the host does not run",
         [](ModuleRun& r) {
             // The file and the path the run believes it was started by change together. The host
             // list still names KESTRO.EXE, so the entry now points at a file that is gone.
             fs::rename(r.host.Path("KESTRO.EXE"), r.host.Path("kestro"));
             r.os.programPath = r.host.Path("kestro");
         },
         "{dir}KESTRO.EXE, which the host entry runs, is not there; this is {dir}kestro"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        ModuleRun run;
        SoundSetup(run);
        row.make(run);
        // Taken after the fault is made, so that only what the check itself does to the directory
        // can differ.
        const auto before = Untouched(run.host);
        EXPECT_EQ(run.Run(" --check"), EndFailure);
        const std::string& out = run.os.standardOutput;
        const std::vector<std::string> wrong = WrongLines(out);
        // ASSERT leaves the test here when the count is off, so wrong[0] is never read from an
        // empty list. The rows after the failing one are then not run.
        ASSERT_EQ(wrong.size(), 1u) << out;
        EXPECT_NE(wrong[0].find(Fill(row.said, run)), std::string::npos) << wrong[0];
        EXPECT_TRUE(out.ends_with("\n1 thing wrong\n")) << out;
        EXPECT_EQ(Untouched(run.host), before);
        EXPECT_EQ(run.os.local, "");
        EXPECT_EQ(run.os.now, 12 * 3600.0) << "no lock waited for";
    }
}

// The log in the current directory and the one beside the program are each given a line of their
// own in the report. Their texts differ, so that one can't be mistaken for the other.
TEST(SetupCheck, ErrorLogIsReadInTheCurrentDirectoryAndTheProgramsToo) {
    struct Row {
        const char* where;
        bool currentTakesIt;
    };
    for (const Row row : {Row{"a current directory that takes the log", true},
                          Row{"one that cannot: a run logs beside the program", false}}) {
        SCOPED_TRACE(row.where);
        ModuleRun run;
        SoundSetup(run);
        run.host.Write("DEBUG.MUL", "Invalid Baudrate Error!   Date >12-01-2026 10:00:00\r\n");
        HostDir elsewhere;
        if (row.currentTakesIt) {
            elsewhere.Write("DEBUG.MUL", "Error Writing Character to Com Port.   Date >12-02-2026 "
                                         "11:00:00\r\n");
        } else {
            // A directory in the log's place can't be opened for writing as a file. In the current
            // directory this is only described as "not a file", and the status stays normal.
            fs::create_directory(elsewhere.Path("DEBUG.MUL"));
        }
        // The current directory belongs to the whole process and must be changed before the run,
        // which looks for the log there.
        fs::current_path(elsewhere.dir);
        EXPECT_EQ(run.Run(" --check"), EndNormal);
        const std::string& out = run.os.standardOutput;
        // The temporary directory may be reached through a link, while the system gives the
        // current directory with links resolved. The canonical path makes the two agree.
        const std::string here = fs::canonical(elsewhere.dir).string() + "/DEBUG.MUL: ";
        EXPECT_NE(out.find("error log          " + here +
                           (row.currentTakesIt ? "1 line, the last: Error Writing" : "not a file")),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("error log          " + Dir(run) +
                           "DEBUG.MUL: 1 line, the last: Invalid Baudrate Error!"),
                  std::string::npos)
            << out;
        EXPECT_EQ(WrongLines(out), std::vector<std::string>{}) << out;
    }
}

// SoundSetup is left out on purpose: two faults are planted here, and the others come from what
// the bare fixture lacks. The check must go on past the first fault and close with the plural and
// the full count.
TEST(SetupCheck, EveryFaultIsCounted) {
    ModuleRun run;
    // Five bytes are less than one 236-byte record, so the player file is there but cut short.
    run.host.Write("Player.Dat", "short");
    // A lock marker has the name of its file with the last letter turned into X, so this one
    // stands for LogNow.TXT. Unlike the empty marker in the sound setup, it has content and counts
    // as left behind.
    run.host.Write("LogNow.TXX", "K\r\n");
    EXPECT_EQ(run.Run(" --check"), EndFailure);
    const std::string& out = run.os.standardOutput;
    EXPECT_EQ(WrongLines(out).size(), 4u) << out;
    EXPECT_TRUE(out.ends_with("\n4 things wrong\n")) << out;
    // Even with faults to report, the check speaks on standard output alone and starts no error
    // log.
    EXPECT_FALSE(run.host.Exists("DEBUG.MUL"));
}
