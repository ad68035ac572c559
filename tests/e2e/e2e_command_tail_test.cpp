// The built program started with the command tails a sysop or a BBS types:
// the run-mode words count anywhere in the tail, and a path counts by its
// last part, so a directory on the way never decides the run.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/harness/real_program.h"

namespace {

// Picks how a row is checked: Visits needs a live terminal and someone to hang up, while the other
// two run to their end and are judged by their output and the list file.
enum class Outcome { Installs, Uninstalls, Visits };

struct TailCase {
    const char* name;
    std::vector<std::string> words; // after the program's name
    Outcome outcome;
    const char* caller = ""; // a visit: the name in the drop file it read
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TailCase; without it a failed row would print as raw bytes.
void PrintTo(const TailCase& c, std::ostream* os) {
    *os << c.name;
}

// Each drop file names its own caller, so the one read shows on the screen.
const char* const LocalCaller = "Lokka";
const char* const NodeOneCaller = "Ulla";
const char* const NodeTwoCaller = "Dorn";

struct TailHost {
    RealHost real{{"Port1 = stdio", "LineEncoding = cp437"}};
    TailHost() {
        // One comment line and no entry: an uninstall has nothing to remove here and must leave
        // these exact bytes.
        real.host.Write("3RDPARTY.DAT", ";list\r\n");
        real.host.Write("INFO.0", DropFile(DropFields{.name = std::string("`2") + LocalCaller}));
        real.host.Write("INFO.1", DropFile(DropFields{.name = std::string("`2") + NodeOneCaller,
                                                      .speed = "38400"}));
        real.host.Write("INFO.2", DropFile(DropFields{.name = std::string("`2") + NodeTwoCaller,
                                                      .speed = "38400"}));
    }
    // The program's path goes first, as argv[0], and each word stays an argument of its own.
    std::vector<std::string> Args(const std::vector<std::string>& words) const {
        std::vector<std::string> argv{real.Program()};
        argv.insert(argv.end(), words.begin(), words.end());
        return argv;
    }
};

class CommandTail : public testing::TestWithParam<TailCase> {};

TEST_P(CommandTail, ChoosesTheRunAndTheDropFile) {
    const TailCase& c = GetParam();
    TailHost host;
    const std::vector<std::string> argv = host.Args(c.words);
    if (c.outcome == Outcome::Visits) {
        PtyRun run(host.real.Dir(), argv);
        ASSERT_TRUE(run.Started());
        ASSERT_NE(run.line.ReadUntil({"How's about it, "}, 10), "")
            << testing::PrintToString(run.line.seen);
        // The name comes after the greeting, so it gets a wait of its own; it alone tells which
        // INFO file was read.
        EXPECT_NE(run.line.ReadUntil({c.caller}, 5), "") << testing::PrintToString(run.line.seen);
        // Hanging up at the invitation ends the visit without playing it, and status 2 reports
        // that.
        run.line.Close();
        EXPECT_EQ(run.program.Finish(10), 2) << "a hang-up at the invitation";
    } else {
        const RunOutput run = RunToEnd(host.real.Dir(), argv);
        EXPECT_EQ(run.status, 0) << run.out;
        const std::string list = host.real.host.Read("3RDPARTY.DAT");
        if (c.outcome == Outcome::Installs) {
            EXPECT_NE(run.out.find("has been installed into the game!"), std::string::npos)
                << run.out;
            EXPECT_NE(list.find("KESTRO.EXE"), std::string::npos) << list;
        } else {
            // The host is new for each row, so nothing is installed yet: this refusal, still with
            // status 0, is what shows that the uninstall ran.
            EXPECT_NE(run.out.find("KESTRO can't be uninstalled, 'cause it appears it isn't "
                                   "installed."),
                      std::string::npos)
                << run.out;
            EXPECT_EQ(list, ";list\r\n");
        }
    }
    EXPECT_FALSE(host.real.host.Exists("DEBUG.MUL")) << host.real.ErrorLog();
}

// UNINSTALL contains INSTALL, so a tail with both must uninstall, in either order and in lower
// case too. In /usr/local/lord/INFO.1 only INFO.1 counts, hence Ulla and not Lokka; NODE.2 leads
// to INFO.2, as the host has no NODE.2. LOCAL beside 3 reads INFO.0.
const TailCase TailCases[] = {
    {"LongerWordInstalls", {"REINSTALL"}, Outcome::Installs},
    {"UninstallInALongerWordWins", {"REINSTALL-UNINSTALL"}, Outcome::Uninstalls},
    {"UninstallBeforeInstallWins", {"uninstall", "install"}, Outcome::Uninstalls},
    {"LocalInsideAWord", {"xLOCALx"}, Outcome::Visits, LocalCaller},
    {"LocalOverANode", {"LOCAL", "3"}, Outcome::Visits, LocalCaller},
    {"PathThroughLocal", {"/usr/local/lord/INFO.1"}, Outcome::Visits, NodeOneCaller},
    {"PathToANodeName", {"/bbs/doors/local/NODE.2"}, Outcome::Visits, NodeTwoCaller},
    {"DosPathToANodeName", {"C:\\LORD\\NODE.2"}, Outcome::Visits, NodeTwoCaller},
};

INSTANTIATE_TEST_SUITE_P(Runs, CommandTail, testing::ValuesIn(TailCases),
                         [](const testing::TestParamInfo<TailCase>& row) {
                             // Becomes the end of the test's name, so each row's name must be
                             // unique and hold only letters, digits or underscores.
                             return std::string(row.param.name);
                         });

} // namespace
