/*
 * Drives the module's UNINSTALL run against a scripted sysop and a host directory, then compares
 * the files and the screen with what each case expects. A case writes the host's list,
 * 3RDPARTY.DAT, and queues keys before the run starts, since the run takes its answers from that
 * queue. The first question decides whether the module's entry leaves the list, and the second,
 * answered with Enter, whether its own files are erased. Each table case builds a new ModuleRun,
 * so no files or keys carry over between cases.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/harness/install_fixture.h"

using namespace install_fixture;

namespace {

const char* const Disconnected = "KESTRO has been 'disconnected' from LORD.";
// Kept without a space at the end; cases add one before the typed answer, because question and
// answer share a row.
const char* const EraseQuestion = "Erase KESTRO files? (Y/N)?";

// Installed in this directory, with a daily file and the program file.
void Installed(ModuleRun& run, const std::string& list) {
    // The tables are built before a run exists, so their lists hold a placeholder for the
    // directory, filled in here once the run's own is known.
    run.host.Write("3RDPARTY.DAT", Fill(list, run));
    run.host.Write("KESTRO.DTE", Days(500, 34700));
}

} // namespace

TEST(UninstallTest, RemovesEveryEntryWithItsMenuLineAndTheBlankLines) {
    struct Case {
        const char* name;
        std::string list;
        std::vector<std::string> kept;
    };
    std::vector<std::string> many = OtherModules(300);
    // Taking the entry out again must give back exactly this list, so `many` serves both as the
    // source and as the expected result.
    std::vector<std::string> entryLast = many;
    entryLast.push_back("{dir}KESTRO.EXE *");
    entryLast.push_back(Menu);
    // Put in after the first line, so the list still opens as `many` does and the lines behind the
    // entry have to survive its removal.
    std::vector<std::string> entryFirst = many;
    entryFirst.insert(entryFirst.begin() + 1, {"{dir}KESTRO.EXE *", Menu});
    // The line after a module line is its menu line unless it is itself a module line. With the
    // module line twice in a row, taking the second as the first one's menu line would leave Menu
    // behind, yet only the header and the Tower entry may stay. A path that differs in directory
    // or in case is another entry.
    const Case cases[] = {
        {"header, the module, another module",
         Lines({Header, "{dir}KESTRO.EXE *", Menu, "/bbs/T.EXE *", "`2Tower"}),
         {Header, "/bbs/T.EXE *", "`2Tower"}},
        {"blank lines and LF ends",
         ";hdr\n\n/bbs/T.EXE *\n`2Tower\n\n{dir}KESTRO.EXE *\r\n" + std::string(Menu) + "\n\n",
         {";hdr", "/bbs/T.EXE *", "`2Tower"}},
        {"entry twice, apart",
         Lines({Header, "{dir}KESTRO.EXE *", Menu, "/bbs/T.EXE *", "`2Tower", "{dir}KESTRO.EXE *",
                "`2second menu"}),
         {Header, "/bbs/T.EXE *", "`2Tower"}},
        {"module line twice in a row",
         Lines({Header, "{dir}KESTRO.EXE *", "{dir}KESTRO.EXE *", Menu, "/bbs/T.EXE *", "`2Tower"}),
         {Header, "/bbs/T.EXE *", "`2Tower"}},
        {"module line last, no menu line",
         Lines({Header, "/bbs/T.EXE *", "`2Tower", "{dir}KESTRO.EXE *"}),
         {Header, "/bbs/T.EXE *", "`2Tower"}},
        {"an entry of another directory stays",
         Lines({Header, "/old/lord/KESTRO.EXE *", "`2old", "{DIR}KESTRO.EXE *", "`2upper",
                "{dir}KESTRO.EXE *", Menu}),
         {Header, "/old/lord/KESTRO.EXE *", "`2old", "{DIR}KESTRO.EXE *", "`2upper"}},
        {"entry beyond the 500th line", Lines(entryLast), many},
        {"entry before 600 other lines", Lines(entryFirst), many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleRun run;
        Installed(run, c.list);
        run.os.KeyAt(0, "y");
        // The n declines the erasing, so the daily file and the program file must come through
        // unchanged below.
        Type(run, "n\r");
        EXPECT_EQ(run.Run(" UNINSTALL"), 0);
        std::vector<std::string> expected;
        for (const std::string& line : c.kept)
            expected.push_back(Fill(line, run));
        // Compared with Lines even where the case's list had LF ends, so what is kept is written
        // with the line ends Lines gives.
        EXPECT_EQ(run.host.Read("3RDPARTY.DAT"), Lines(expected));
        EXPECT_EQ(run.host.Read("KESTRO.DTE"), Days(500, 34700));
        EXPECT_EQ(run.host.Read("KESTRO.EXE"), "program");
        ExpectRows(run.os.local, {{1, Disconnected}, {4, std::string(EraseQuestion) + " n"}});
        EXPECT_FALSE(run.host.Exists("DEBUG.MUL"));
    }
}

TEST(UninstallTest, NothingChangesWhenMissingNotInstalledOrRefused) {
    struct Case {
        const char* name;
        const char* list; // nullptr: no list at all
        std::vector<std::string> keys;
        // Tells a question never asked from one answered: with no list the queued y stays unread,
        // and after N the y behind it does too.
        size_t unread; // keys left when the run ends
        bool inputEnds;
        std::map<int, std::string> rows;
    };
    const std::string installed =
        Lines({Header, "", "{dir}KESTRO.EXE *", Menu, "", "/bbs/T.EXE *"});
    // Neither the right file name in another directory nor this directory with the name in lower
    // case counts as installed.
    const std::string notInstalled =
        Lines({Header, "", "/old/lord/KESTRO.EXE *", Menu, "{dir}kestro.exe *", "`2lower"});
    // A key other than Y or N leaves the question waiting. The two-character key starts with a
    // zero, so its length is given, or the string would end up empty.
    const Case cases[] = {
        {"no list",
         nullptr,
         {"y"},
         1,
         false,
         {{1, "An error has been detected....."},
          {2, "The LORD file 3rdParty.Dat is missing..."},
          {3, "(KESTRO must be run from the same directory as Lord!)"}}},
        {"not installed",
         notInstalled.c_str(),
         {"y"},
         1,
         false,
         {{1, "A small problem...."},
          {2, "KESTRO can't be uninstalled, 'cause it appears it isn't installed."}}},
        {"N", installed.c_str(), {"N", "y"}, 1, false, {}},
        {"other keys, then n",
         installed.c_str(),
         {"x", "\r", std::string("\0;", 2), "n"},
         0,
         false,
         {}},
        {"input ends while the question waits",
         installed.c_str(),
         {"x"},
         0,
         true,
         {{3, "Are you sure you want to remove KESTRO? (Y/N)"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleRun run;
        if (c.list) Installed(run, c.list);
        for (const std::string& key : c.keys)
            run.os.KeyAt(0, key);
        run.os.localEndsWhenScriptRunsOut = c.inputEnds;
        // Taken after the case's own files are written, so a difference later can only come from
        // the run.
        std::map<std::string, std::string> before = Snapshot(run.host);
        EXPECT_EQ(run.Run(" UNINSTALL"), 0);
        EXPECT_EQ(Snapshot(run.host), before);
        EXPECT_EQ(run.os.localKeys.size(), c.unread);
        ExpectRows(run.os.local, c.rows);
    }
}

// The list is read again under its marker, held to the write: a node that
// wrote the list while the sysop was asked, or is writing it, keeps its entry,
// and the module's goes.
TEST(UninstallTest, NoNodeWritesTheListBetweenItsReadAndItsWrite) {
    struct Case {
        const char* name;
        double otherAt;  // when the other node first tries for the marker
        double answerAt; // when the sysop answers Y
    };
    // In the first case the other node comes at 1 and the answer at 2, so a list remembered from
    // before the question would lack the other's entry. In the second the other starts at 0 and
    // the answer at 0.2 falls into its write, so the run has to wait for the marker.
    const Case cases[] = {
        {"another node writes the list while the sysop is asked", 1, 2},
        {"another node is writing the list when the sysop answers", 0, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleRun run;
        Installed(run, Lines({Header, "{dir}KESTRO.EXE *", Menu}));
        OtherInstaller other(run);
        other.TryAt(run.os.now + c.otherAt);
        run.os.KeyAt(run.os.now + c.answerAt, "y");
        // The n and Enter answer the erase question, queued for the same moment so that nothing
        // else delays the run.
        run.os.KeyAt(run.os.now + c.answerAt, "n");
        run.os.KeyAt(run.os.now + c.answerAt, "\r");
        EXPECT_EQ(run.Run(" UNINSTALL"), 0);
        other.Finish();
        // Without the other node's write there would be no contest, and the comparison below would
        // say nothing.
        ASSERT_TRUE(other.done);
        std::vector<std::string> expected = {Header};
        expected.insert(expected.end(), OtherInstaller::OwnLines.begin(),
                        OtherInstaller::OwnLines.end());
        EXPECT_EQ(run.host.Read("3RDPARTY.DAT"), Lines(expected));
        EXPECT_FALSE(run.host.Exists(OtherInstaller::Marker));
    }
}

TEST(UninstallTest, ErasesTheFilesOnlyOnAnAnswerOfY) {
    struct Case {
        const char* name;
        std::string typed; // after the first question's y
        bool inputEnds;
        const char* dailyFile; // nullptr: none
        const char* programFile;
        bool erased;
        std::map<int, std::string> rows;
    };
    const std::string ask = std::string(EraseQuestion) + " ";
    // Each refused answer asks again one row lower and moves the reports with it: "yes" on row 4
    // puts the y on row 5 and the reports on 7 and 8 instead of 6 and 7. A y without Enter is no
    // answer, so when the input ends there the files stay.
    const Case cases[] = {
        {"y",
         "y\r",
         false,
         "KESTRO.DTE",
         "KESTRO.EXE",
         true,
         {{4, ask + "y"}, {6, "KESTRO.DTE - erased"}, {7, "KESTRO.EXE - erased"}}},
        {"Y, the daily file already gone",
         "Y\r",
         false,
         nullptr,
         "KESTRO.EXE",
         true,
         {{4, ask + "Y"}, {6, "KESTRO.DTE not found"}, {7, "KESTRO.EXE - erased"}}},
        {"files spelled in other cases",
         "y\r",
         false,
         "kestro.dte",
         "Kestro.Exe",
         true,
         {{4, ask + "y"}, {6, "KESTRO.DTE - erased"}, {7, "KESTRO.EXE - erased"}}},
        {"program file already gone",
         "y\r",
         false,
         "KESTRO.DTE",
         nullptr,
         true,
         {{4, ask + "y"}, {6, "KESTRO.DTE - erased"}, {7, "KESTRO.EXE not found"}}},
        {"empty line and other text, then n",
         "\rmaybe\rn\r",
         false,
         "KESTRO.DTE",
         "KESTRO.EXE",
         false,
         {{4, EraseQuestion}, {5, ask + "maybe"}, {6, ask + "n"}}},
        {"yes, then y",
         "yes\ry\r",
         false,
         "KESTRO.DTE",
         "KESTRO.EXE",
         true,
         {{4, ask + "yes"},
          {5, ask + "y"},
          {7, "KESTRO.DTE - erased"},
          {8, "KESTRO.EXE - erased"}}},
        {"input ends before Enter", "y", true, "KESTRO.DTE", "KESTRO.EXE", false, {{4, ask + "y"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleRun run;
        run.host.Write("3RDPARTY.DAT", Lines({Header, Entry(run), Menu}));
        // The fixture brings its own program file; it goes first, so that the case's spelling, or
        // none at all, is what the run finds.
        std::filesystem::remove(run.host.Path("KESTRO.EXE"));
        if (c.dailyFile) run.host.Write(c.dailyFile, Days(500, 34700));
        if (c.programFile) run.host.Write(c.programFile, "program");
        run.os.KeyAt(0, "y");
        Type(run, c.typed);
        run.os.localEndsWhenScriptRunsOut = c.inputEnds;
        EXPECT_EQ(run.Run(" UNINSTALL"), 0);

        // The entry is gone whatever the second question brings, even when the input ends during
        // it.
        EXPECT_EQ(run.host.Read("3RDPARTY.DAT"), Lines({Header}));
        if (c.dailyFile) {
            EXPECT_EQ(run.host.Exists(c.dailyFile), !c.erased);
        }
        if (c.programFile) {
            EXPECT_EQ(run.host.Exists(c.programFile), !c.erased);
        }
        std::map<int, std::string> rows = c.rows;
        // Row 1 is the same in every case, so it is added here and not in the table.
        rows[1] = Disconnected;
        ExpectRows(run.os.local, rows);
        EXPECT_TRUE(run.os.localKeys.empty());
        EXPECT_FALSE(run.host.Exists("DEBUG.MUL"));
    }
}

TEST(UninstallTest, UndoesTheInstallSoItMayInstallAgain) {
    ModuleRun run;
    std::vector<std::string> many = OtherModules(300);
    run.host.Write("3RDPARTY.DAT", Lines(many));
    ASSERT_EQ(run.Run(" INSTALL"), 0);
    std::string news = run.host.Read("LogNow.TXT");
    std::string tavern = run.host.Read("DarkBar.TXT");
    // Empty news would make the later checks pass for nothing, as twice nothing is still nothing.
    ASSERT_FALSE(news.empty());

    run.os.KeyAt(0, "Y");
    Type(run, "N\r");
    EXPECT_EQ(run.Run(" UNINSTALL"), 0);
    EXPECT_EQ(run.host.Read("3RDPARTY.DAT"), Lines(many));
    // Uninstalling takes back the list entry only; what the install wrote to these two files
    // stays.
    EXPECT_EQ(run.host.Read("LogNow.TXT"), news);
    EXPECT_EQ(run.host.Read("DarkBar.TXT"), tavern);

    EXPECT_EQ(run.Run(" INSTALL"), 0);
    many.push_back(Entry(run));
    many.push_back(Menu);
    EXPECT_EQ(run.host.Read("3RDPARTY.DAT"), Lines(many));
    // The second install adds its text behind the first one's, so it now stands there twice.
    EXPECT_EQ(run.host.Read("LogNow.TXT"), news + news);
    EXPECT_EQ(run.host.Read("DarkBar.TXT"), tavern + tavern);
}

TEST(UninstallTest, FailuresAreSaidAndALostListWriteChangesNothing) {
    struct Case {
        const char* fault; // the file whose write or removal fails
        bool directory;    // made a directory in its place; else the disk fills up
        const char* typed;
        const char* said;
        bool listChanged;
    };
    // 80 other modules make the host's list larger than the disk still takes.
    const Case cases[] = {
        {"3RDPARTY.DAT", false, "y", "KESTRO could not be uninstalled:", false},
        {"KESTRO.DTE", true, "yY\r", "KESTRO.DTE could not be erased: ", true},
    };
    std::vector<std::string> lines = OtherModules(80);
    lines.insert(lines.end(), {"{dir}KESTRO.EXE *", Menu});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ModuleRun run;
        Installed(run, Lines(lines));
        run.host.Write("KESTRO.EXE", "program");
        if (c.directory) {
            // The file has to go first, as a directory can't be created under a name already
            // taken.
            fs::remove(run.host.Path(c.fault));
            fs::create_directory(run.host.Path(c.fault));
        }
        const std::string list = run.host.Read("3RDPARTY.DAT");
        // The list must be larger than the 2500 bytes allowed below, or the write would fit and
        // nothing would fail.
        ASSERT_GT(list.size(), 2500U);
        Type(run, c.typed);
        // Only the case of the full disk gets the limit. Both failures end with status 1, where a
        // refusal or a missing list ends with 0.
        EXPECT_EQ(RunWithFilesUpTo(run, " UNINSTALL", c.directory ? RLIM_INFINITY : 2500), 1);
        EXPECT_EQ(run.host.Read("3RDPARTY.DAT") != list, c.listChanged);
        TermScreen screen;
        Feed(screen, run.os.local);
        // The message is looked for on the whole screen, not on a fixed row. Rows are joined with
        // line ends, so it must stand within one row to be found.
        std::string shown;
        for (int row = 1; row <= TermScreen::kRows; ++row)
            shown += RowText(screen, row) + "\n";
        EXPECT_NE(shown.find(c.said), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.fault), std::string::npos) << shown;
        // The log names the file as well; runs that succeed are checked elsewhere to leave no
        // DEBUG.MUL.
        EXPECT_NE(run.host.Read("DEBUG.MUL").find(c.fault), std::string::npos);
    }
}
