/*
 * Runs the module's INSTALL command on a prepared host directory and checks its return code, the
 * files it leaves and what the local screen shows. A case writes its files through run.host,
 * scripts keys or faults, calls Run, then reads back run.host and run.os.local. List text with
 * {dir} in it goes through Fill and the expected entry comes from Entry, because both depend on
 * the directory of that one run. Cases therefore build their own ModuleRun, and host files must be
 * in place before Run.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/harness/install_fixture.h"

using namespace install_fixture;

namespace {

// Screen row to text, as ExpectRows takes it. Two tests share the table, so a plain install and
// one that first creates the list must show the same rows.
const std::map<int, std::string> InstalledRows = {
    {1, "The KESTRO Lord Module has been installed into the game!"},
    {3, "Thanks for trying KESTRO, SysOp......hope your users enjoy it."},
    {5, "And - thanks to Tobin Marr for making it possible!"}};

// Compared only where the sysop declines or input ends; after a yes the installed rows are
// expected instead.
const std::map<int, std::string> MissingListRows = {
    {1, "A possible error has been detected....."},
    {2, "The LORD file 3RDPARTY.DAT is missing..."},
    {3, "(KESTRO must be run from the same directory as Lord!)"},
    {5, "If we're really in your LORD directory, may we create one (Y/N)?"}};

} // namespace

// The list is compared as one whole text, so a lost, moved or altered line fails as surely as a
// missing entry. Only empty lines may go: the second case has nine lines, four of them empty, and
// keeps five, among them the one holding two spaces.
TEST(InstallTest, AddsTheEntryAtTheEndKeepingEveryOtherLine) {
    struct Case {
        const char* name;
        std::string list;
        // Expected lines before Fill, without the entry and menu line, which the loop appends.
        std::vector<std::string> kept;
    };
    std::vector<std::string> many = OtherModules(300);
    // The third case pins what counts as already installed: another directory, other letter case,
    // or one space before or after makes a different line, so those stay and a new entry still
    // goes in at the end.
    const Case cases[] = {
        {"header and another module",
         Lines({Header, "/bbs/lord/TOWER.EXE *", "`2Visit the tower"}),
         {Header, "/bbs/lord/TOWER.EXE *", "`2Visit the tower"}},
        {"blank lines, LF ends, no end on the last line",
         ";hdr\n\n/a/B.EXE *\r\n\r\n\r\n`2B menu\n  \n\nlast line",
         {";hdr", "/a/B.EXE *", "`2B menu", "  ", "last line"}},
        {"entries of the module that are not this directory's exact line",
         Lines({Header, "/old/lord/KESTRO.EXE *", "`2old menu", "{DIR}KESTRO.EXE *",
                "{dir}kestro.exe *", "{dir}KESTRO.EXE * ", " {dir}KESTRO.EXE *"}),
         {Header, "/old/lord/KESTRO.EXE *", "`2old menu", "{DIR}KESTRO.EXE *", "{dir}kestro.exe *",
          "{dir}KESTRO.EXE * ", " {dir}KESTRO.EXE *"}},
        {"six hundred lines", Lines(many), many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleRun run;
        run.host.Write("3RDPARTY.DAT", Fill(c.list, run));
        EXPECT_EQ(run.Run(" INSTALL"), 0);
        std::vector<std::string> expected;
        for (const std::string& line : c.kept)
            expected.push_back(Fill(line, run));
        // The order matters: the program line comes first and its menu text directly after it.
        expected.push_back(Entry(run));
        expected.push_back(Menu);
        EXPECT_EQ(run.host.Read("3RDPARTY.DAT"), Lines(expected));
        // The case wrote no daily file, so all 500 records come from the install.
        EXPECT_EQ(run.host.Read("KESTRO.DTE"), Days(500, 34700));
        EXPECT_FALSE(run.host.Exists("DEBUG.MUL"));
    }
}

// Existing news must stay in front of the announcement, and the whole install must happen on the
// local screen without opening the caller's port.
TEST(InstallTest, AnnouncesTheModuleAndGivesEveryWarriorAFreshDay) {
    ModuleRun run;
    run.host.Write("3RDPARTY.DAT", Lines({Header}));
    run.host.Write("LogNow.TXT", "  `2Old news\r\n");
    // A hundred records more than INSTALL resets, so the check below can show that the first 500
    // change while the last 100 keep 46000 and the file is not cut short.
    run.host.Write("KESTRO.DTE", Days(600, 46000));
    EXPECT_EQ(run.Run(" INSTALL"), 0);

    EXPECT_EQ(run.host.Read("LogNow.TXT"),
              "  `2Old news\r\n" +
                  Lines({"  `0H`2ey!", "  `0T`2hey `0F`2inally `0I`2nvented `0T`2he `0W`2heel!",
                         "`.                                `2-`0=`2-`0=`2-`0=`2-"}));
    EXPECT_EQ(run.host.Read("DarkBar.TXT"),
              Lines({"  `%Daxie:", "  `0Watch the wheel...  not me!"}));
    EXPECT_EQ(run.host.Read("KESTRO.DTE"), Days(500, 34700) + Days(100, 46000));
    ExpectRows(run.os.local, InstalledRows);
    EXPECT_TRUE(run.os.line.empty());
    EXPECT_EQ(run.os.portOpenCount, 0);
}

TEST(InstallTest, AnEntryAlreadyThereChangesNothing) {
    struct Case {
        const char* name;
        // True runs a real install first, so the entry found is one the module wrote itself and
        // not one typed into the list.
        bool installedBefore;
        std::string list;
    };
    std::vector<std::string> many = OtherModules(300);
    many.push_back("{dir}KESTRO.EXE *");
    many.push_back(Menu);
    const Case cases[] = {
        {"installed by an earlier run", true, Lines({Header, "/bbs/T.EXE *", "", "`2T"})},
        {"entry beyond the 500th line", false, Lines(many)},
        {"entry amid blank lines", false,
         Lines({Header, "", "{dir}KESTRO.EXE *", Menu, "", "/bbs/T.EXE *", "`2T"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleRun run;
        run.host.Write("3RDPARTY.DAT", Fill(c.list, run));
        if (c.installedBefore) {
            ASSERT_EQ(run.Run(" INSTALL"), 0);
            // A warrior has played since: a second install must not reset the day.
            run.host.Write("KESTRO.DTE", DayBytes(46000) + Days(499, 34700));
        }
        // Taken after the first install and the played day, so a repeated announcement or a reset
        // record would show as a difference.
        std::map<std::string, std::string> before = Snapshot(run.host);
        // The local output keeps growing over both runs; cutting it here leaves only what the
        // second run printed.
        size_t shownBefore = run.os.local.size();
        EXPECT_EQ(run.Run(" INSTALL"), 0);
        EXPECT_EQ(Snapshot(run.host), before);
        ExpectRows(run.os.local.substr(shownBefore), {{3, "KESTRO is already installed!"}});
    }
}

TEST(InstallTest, MissingListIsCreatedOnlyWhenTheSysopSaysYes) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        bool inputEnds;
        bool created;
        // Scripted keys still queued after the run. With a, Enter, N, y the N decides, so y stays
        // and the count is 1.
        size_t unread;
        bool emptyList = false; // an empty 3RDPARTY.DAT, a failed writer's leftover
    };
    // The two-byte key needs its explicit length, since its leading NUL would otherwise end the
    // string at once.
    const Case cases[] = {
        {"other keys, then y", {"x", "Q", "\r", std::string("\0;", 2), "y"}, false, true, 0},
        {"Y", {"Y"}, false, true, 0},
        {"an empty list, then Y", {"Y"}, false, true, 0, true},
        {"n", {"n"}, false, false, 0},
        {"other keys, then N; later keys unread", {"a", "\r", "N", "y"}, false, false, 1},
        {"input ends while the question waits", {"x"}, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleRun run;
        if (c.emptyList) run.host.Write("3RDPARTY.DAT", "");
        for (const std::string& key : c.keys)
            run.os.KeyAt(0, key);
        // With the script used up, input ends instead of leaving the question open; that must
        // count as a no.
        run.os.localEndsWhenScriptRunsOut = c.inputEnds;
        std::map<std::string, std::string> before = Snapshot(run.host);
        EXPECT_EQ(run.Run(" INSTALL"), 0);
        // Declining is a normal outcome: the code is 0 and nothing goes to the error log.
        EXPECT_FALSE(run.host.Exists("DEBUG.MUL"));
        EXPECT_EQ(run.os.localKeys.size(), c.unread);
        if (c.created) {
            EXPECT_NE(run.os.local.find("(Y/N)?\r\n\r\nCreated\r\n"), std::string::npos);
            EXPECT_EQ(run.host.Read("3RDPARTY.DAT"), Lines({Header, Entry(run), Menu}));
            EXPECT_TRUE(run.host.Exists("LogNow.TXT"));
            EXPECT_TRUE(run.host.Exists("DarkBar.TXT"));
            EXPECT_EQ(run.host.Read("KESTRO.DTE"), Days(500, 34700));
            ExpectRows(run.os.local, InstalledRows);
        } else {
            EXPECT_EQ(Snapshot(run.host), before);
            ExpectRows(run.os.local, MissingListRows);
        }
    }
}

TEST(InstallTest, LocksTheHostFilesButNotTheDailyFile) {
    struct Case {
        const char* marker;
        // Whether INSTALL must wait for this marker. If so, it also has to clear the stale marker;
        // if not, the marker must still be there afterwards.
        bool waited;
    };
    const Case cases[] = {
        {"3rdparty.daX", true}, {"3RDPARTY.DAX", true}, // a peer's spelling
        {"LogNow.TXX", true},   {"DarkBar.TXX", true},  {"KESTRO.DTX", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        ModuleRun run;
        run.host.Write("3RDPARTY.DAT", Lines({Header}));
        // Left behind by a node that never unlocked.
        run.host.Write(c.marker, "K\r\n");
        // A marker nobody releases may delay the install but must not make it fail.
        EXPECT_EQ(run.Run(" INSTALL"), 0);
        EXPECT_EQ(run.host.Read("3RDPARTY.DAT"), Lines({Header, Entry(run), Menu}));
        EXPECT_EQ(run.os.local.find("Waiting for file access... ") != std::string::npos, c.waited);
        EXPECT_EQ(run.host.Exists(c.marker), !c.waited);
        EXPECT_TRUE(run.os.line.empty());
        EXPECT_EQ(run.os.portOpenCount, 0);
    }
}

// The list's marker stands from the list's read to its write, so another
// node's write of the list is never lost: one that began first is read, and
// one that comes while INSTALL is at its other files waits for the marker.
TEST(InstallTest, NoNodeWritesTheListBetweenItsReadAndItsWrite) {
    struct Case {
        const char* name;
        bool otherFirst; // the other node holds the marker as INSTALL starts
        bool otherMeetsTheMarker;
    };
    const Case cases[] = {
        {"another node is writing the list as INSTALL starts", true, false},
        {"another node comes while INSTALL waits for LogNow.TXT", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleRun run;
        run.host.Write("3RDPARTY.DAT", Lines({Header}));
        OtherInstaller other(run);
        if (c.otherFirst) {
            // Begun before Run, so the other node's lines must be read by INSTALL and end up ahead
            // of its own.
            other.Try(run.os.now);
        } else {
            run.host.Write("LogNow.TXX", "K\r\n"); // a holder that never lets go
            // One second into the run INSTALL is held up at LogNow.TXT with the list already read,
            // which is when a lost update could happen.
            other.TryAt(run.os.now + 1);
        }
        EXPECT_EQ(run.Run(" INSTALL"), 0);
        other.Finish();
        ASSERT_TRUE(other.done);
        std::vector<std::string> expected = {Header};
        const std::vector<std::string> ours = {Entry(run), Menu};
        // Whoever wrote first comes first in the list; both sets of lines must be there in either
        // order.
        for (const auto* lines : c.otherFirst ? std::vector{&OtherInstaller::OwnLines, &ours}
                                              : std::vector{&ours, &OtherInstaller::OwnLines})
            expected.insert(expected.end(), lines->begin(), lines->end());
        EXPECT_EQ(run.host.Read("3RDPARTY.DAT"), Lines(expected));
        EXPECT_EQ(other.markerFound > 0, c.otherMeetsTheMarker);
        EXPECT_FALSE(run.host.Exists(OtherInstaller::Marker));
    }
}

// Whichever step fails, files already written by earlier steps must be put back. At the list, the
// last case, the new daily file is already in place and has to return to its three old records.
TEST(InstallTest, FailurePartWayLeavesTheHostAsItWasAndSaysWhy) {
    struct Case {
        const char* step;
        const char* fault; // the file whose write fails
        bool directory;    // made a directory in its place; else the disk fills up
        rlim_t limit;      // the largest file the disk still takes
    };
    // 80 other modules make the host's list the largest file: the disk fills
    // up at the daily file (2,000 bytes) or, later, at the list.
    const Case cases[] = {{"the tavern", "DarkBar.TXT", true, RLIM_INFINITY},
                          {"the daily file", "KESTRO.DTE", false, 1000},
                          {"the host's list", "3RDPARTY.DAT", false, 2500}};
    const std::vector<std::string> others = OtherModules(80);
    // Guards the last case: were the list 2500 bytes or less, the limit would never be hit and no
    // failure would be tested.
    ASSERT_GT(Lines(others).size(), 2500U);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        ModuleRun run;
        run.host.Write("3RDPARTY.DAT", Lines(others));
        run.host.Write("LogNow.TXT", "  yesterday's news\r\n");
        run.host.Write("KESTRO.DTE", Days(3, 45000));
        // Left out in the directory case, where the name must be free for the directory that
        // blocks the write.
        if (!c.directory) run.host.Write("DarkBar.TXT", "  ale\r\n");
        if (c.directory) fs::create_directory(run.host.Path(c.fault));
        // The error log cannot be written either: the screen must still say why.
        fs::create_directory(run.host.Path("DEBUG.MUL"));
        // Taken with the faults already in place, so the blocking directories are part of the
        // expected state.
        const auto before = Snapshot(run.host);

        EXPECT_EQ(RunWithFilesUpTo(run, " INSTALL", c.limit), 1);
        EXPECT_EQ(Snapshot(run.host), before);
        TermScreen screen;
        // The messages are looked for on the drawn screen, not in the raw output. Rows are joined
        // with line breaks, so each phrase has to fit on a single row.
        Feed(screen, run.os.local);
        std::string shown;
        for (int row = 1; row <= TermScreen::kRows; ++row)
            shown += RowText(screen, row) + "\n";
        EXPECT_NE(shown.find("KESTRO could not be installed:"), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.fault), std::string::npos) << shown;
        EXPECT_NE(shown.find("Nothing was changed."), std::string::npos) << shown;

        // Mended, a second install does everything once.
        if (c.directory) fs::remove(run.host.Path(c.fault));
        fs::remove(run.host.Path("DEBUG.MUL"));
        // The retry gets a fresh run filled from what the failed one left, so leftovers would
        // carry over and show up as doubled news.
        ModuleRun again;
        for (const auto& [name, content] : Snapshot(run.host))
            again.host.Write(name, content);
        again.host.Write("3RDPARTY.DAT", Lines(others));
        EXPECT_EQ(again.Run(" INSTALL"), 0);
        EXPECT_NE(again.host.Read("3RDPARTY.DAT").find(Entry(again)), std::string::npos);
        const std::string news = again.host.Read("LogNow.TXT");
        // First and last match agree when the news is there once, but also when it is absent, as
        // both are then npos; the next check rules that out.
        EXPECT_EQ(news.find("`2nvented"), news.rfind("`2nvented"));
        EXPECT_NE(news.find("`2nvented"), std::string::npos);
        // The three old records are reset and the file is filled out to 500.
        EXPECT_EQ(again.host.Read("KESTRO.DTE"), Days(500, 34700));
    }
}
