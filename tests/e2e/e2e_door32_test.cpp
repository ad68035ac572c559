// A BBS that writes DOOR32.SYS for its door (Synchronet, Mystic, ENiGMA 1/2 and
// the like): the caller's telnet socket is left open at a descriptor whose
// number differs from call to call, and the file says which. One setting,
// `Port1 = door32:node<node>/DOOR32.SYS`, serves every call.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "tests/harness/game_player.h"
#include "tests/harness/real_program.h"

namespace {

namespace fs = std::filesystem;

const std::string Door32Setting = "Port1 = door32:node<node>/DOOR32.SYS";

// The stand-in BBS: it has spoken telnet with the caller itself, writes the
// node's door32.sys (its own spelling, CR LF lines) naming the socket at
// `descriptor`, and starts the door with the socket open there.
pid_t StartDoor(const RealHost& real, int socket, int descriptor) {
    fs::create_directories(real.host.Path("node1"));
    real.host.Write("node1/door32.sys", "2\r\n" + std::to_string(descriptor) +
                                            "\r\n38400\r\nStand-in BBS\r\n1\r\nTest Er\r\n"
                                            "Tester\r\n10\r\n60\r\n1\r\n1\r\n");
    ChildStreams streams;
    streams.inherited = {{socket, descriptor}};
    return SpawnDetached(real.Dir(), real.VisitArgs(), streams);
}

struct Door32Call {
    Listener listener;
    TelnetLine caller;
    Program program;
    Door32Call(const RealHost& real, int descriptor) : caller(ConnectTo(listener.port)) {
        const int accepted = listener.Accept(5);
        if (accepted < 0) return;
        program = Program(StartDoor(real, accepted, descriptor));
        close(accepted);
    }
};

TEST(Door32Bbs, EachCallFindsTheSocketWhereTheFileSaysAndAWholeVisitPlays) {
    RealHost real({Door32Setting});
    {
        Door32Call first(real, 11);
        ASSERT_GT(first.program.pid, 0);
        ASSERT_NE(first.caller.ReadUntil({Invitation}, 10), "") << first.caller.seen;
        first.caller.Close();
        EXPECT_EQ(first.program.Finish(5), 2) << "a hang-up";
    }
    Door32Call second(real, 7);
    ASSERT_GT(second.program.pid, 0);
    GamePlayer player(second.caller);
    ASSERT_TRUE(player.PlayToSolved()) << player.failure;
    EXPECT_TRUE(player.solved);
    EXPECT_EQ(second.program.Finish(10), 0);
    EXPECT_EQ(second.caller.commands, std::vector<std::string>{})
        << "the BBS has negotiated with its caller already";
    EXPECT_TRUE(real.PrizeMailed());
    EXPECT_TRUE(real.PlayedTodayRecorded());
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();

    const RunOutput check = RunToEnd(real.Dir(), {real.Program(), "--check"});
    EXPECT_NE(check.out.find("  Port1            door32:node<node>/DOOR32.SYS: read at the start "
                             "of each call\n                   " +
                             real.Dir() +
                             "/node1/door32.sys: comm type 2 (telnet), descriptor 7\n"),
              std::string::npos)
        << check.out;
}

// Every file of the game directory by name, with its content.
std::map<std::string, std::string> GameFiles(const RealHost& real) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(real.Dir()))
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = real.host.Read(entry.path().filename());
    return files;
}

TEST(Door32Bbs, AFaultOfTheFileEndsTheCallWithItsLineInTheLogAndNothingWritten) {
    const struct {
        const char* fault;
        const char* text; // nullptr: no file
        // After "Port1 = door32:node<node>/DOOR32.SYS: "; {dir} is the program's.
        std::string said;
    } rows[] = {
        {"missing", nullptr, "{dir}/node1/DOOR32.SYS is missing"},
        {"short", "2\r\n",
         "{dir}/node1/door32.sys ends after line 1: line 2 names the caller's line"},
        {"no number", "2\r\nsocket\r\n",
         "{dir}/node1/door32.sys line 2, the descriptor, is not a number: \"socket\""},
        {"a descriptor not open", "2\r\n57\r\n",
         "descriptor 57 of {dir}/node1/door32.sys: not open when the program started: the BBS "
         "left no line there  "},
        {"a comm type out of range", "4\r\n5\r\n",
         "{dir}/node1/door32.sys line 1 gives comm type 4, not 0 (local), 1 (serial) or 2 "
         "(telnet)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        RealHost real({Door32Setting});
        fs::create_directories(real.host.Path("node1"));
        if (row.text) real.host.Write("node1/door32.sys", row.text);
        const auto before = GameFiles(real);
        EXPECT_EQ(RunToEnd(real.Dir(), real.VisitArgs()).status, 1);
        const std::string said = std::regex_replace(row.said, std::regex("\\{dir\\}"), real.Dir());
        const std::string log = real.ErrorLog();
        EXPECT_EQ(log.substr(0, log.find(" Date >")),
                  "Port1 = door32:node<node>/DOOR32.SYS: " + said);
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        auto after = GameFiles(real);
        after.erase("DEBUG.MUL");
        EXPECT_EQ(after, before) << "nothing written";
    }
}

// Run from the sysop's terminal, the module holds descriptors of its own
// (the terminal as its console, the signals' pipe, a lock): a number the BBS
// never passed names none of them, whichever it is.
TEST(Door32Bbs, ADescriptorTheBbsNeverPassedIsNoLineWhateverTheModuleHoldsThere) {
    const struct {
        const char* setting;
        bool door32;
    } rows[] = {{"Port1 = door32:DOOR32.SYS", true}, {"Port1 = fd:{n}", false}};
    for (const auto& row : rows) {
        for (int n = 3; n <= 9; ++n) {
            const std::string setting =
                std::regex_replace(row.setting, std::regex("\\{n\\}"), std::to_string(n));
            SCOPED_TRACE(setting + ", " + std::to_string(n));
            RealHost real({setting});
            if (row.door32) real.host.Write("DOOR32.SYS", "2\r\n" + std::to_string(n) + "\r\n");
            PtyRun run(real.Dir(), real.VisitArgs());
            ASSERT_TRUE(run.Started());
            EXPECT_EQ(run.program.Finish(10), 1);
            run.line.Drain(0.05, 1);
            EXPECT_EQ(run.line.seen.find(Invitation), std::string::npos) << "no visit played";
            EXPECT_NE(run.line.seen.find("Error Initializing Port!"), std::string::npos)
                << run.line.seen;
            const std::string of = row.door32 ? "descriptor " + std::to_string(n) + " of " +
                                                    real.Dir() + "/DOOR32.SYS: "
                                              : "";
            const std::string log = real.ErrorLog();
            EXPECT_EQ(log.substr(0, log.find(" Date >")),
                      setting + ": " + of +
                          "not open when the program started: the BBS left no line there  ");
            EXPECT_FALSE(real.PlayedTodayRecorded());
        }
    }
}

} // namespace
