// The Windows KESTRO.EXE for real, under wine, as a Windows BBS runs it: the
// stand-in BBS (standin_bbs.cpp) accepts the caller's connection, hands the
// socket on through DOOR32.SYS and handle inheritance, and writes to it again
// once the door has ended. The caller is this test, speaking telnet over
// loopback; the sysop's texts come on standard output, answers from standard
// input. Each case runs for the 32-bit and the 64-bit program.
//   KESTRO_WINDOWS_BUILDS: what the build directories of win32 and win64,
//   each with KESTRO.EXE and standin_bbs.exe, are named by after it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/harness/game_player.h"
#include "tests/harness/real_program.h"

namespace {

namespace fs = std::filesystem;

const std::string Door32Setting = "Port1 = door32:node<node>\\DOOR32.SYS";
const std::string BackAtTheBoard = "Back at the stand-in board.";
const std::string Wine = "/usr/bin/wine";

// The build directory of `machine`: KESTRO_WINDOWS_BUILDS, then the machine's name.
std::string BuildOf(const std::string& machine) {
    const char* named = std::getenv("KESTRO_WINDOWS_BUILDS");
    return (named ? named : KESTRO_SOURCE_DIR "/build-windows/test-") + machine;
}

// The path as a Windows program under wine sees it: the root is drive Z:.
std::string WindowsForm(const std::string& path) {
    std::string form = "Z:" + path;
    for (char& c : form)
        if (c == '/') c = '\\';
    return form;
}

// A host directory with the Windows program and the stand-in BBS of one machine.
struct WindowsHost : RealHost {
    explicit WindowsHost(const std::string& machine, const std::vector<std::string>& settings)
        : RealHost(settings) {
        const fs::path from = BuildOf(machine);
        fs::copy_file(from / "KESTRO.EXE", host.Path("KESTRO.EXE"),
                      fs::copy_options::overwrite_existing);
        fs::copy_file(from / "standin_bbs.exe", host.Path("standin_bbs.exe"));
    }
    std::string WindowsDir() const { return WindowsForm(Dir()) + "\\"; }
};

// What a run of wine printed and its status; `input` is its standard input.
RunOutput RunWine(const RealHost& real, const std::vector<std::string>& args,
                  const std::string& input = "") {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return {};
    ChildStreams streams;
    streams.in = in[0];
    streams.out = streams.err = out[1];
    std::vector<std::string> argv = {Wine, "KESTRO.EXE"};
    argv.insert(argv.end(), args.begin(), args.end());
    Program program(SpawnDetached(real.Dir(), argv, streams));
    close(in[0]);
    close(out[1]);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) ADD_FAILURE();
    close(in[1]);
    LineEnd reader(out[0], -1);
    while (!reader.closed && SecondsSince(program.started) < 30)
        reader.Receive(1);
    return {program.Finish(10), reader.seen};
}

// One call through the stand-in BBS on `node`: the caller's end once the
// board has answered, and what the board printed.
struct BoardCall {
    Program board;
    LineEnd boardOut;
    std::unique_ptr<TelnetLine> caller;

    BoardCall(const RealHost& real, int node, bool onPipe = false) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        ChildStreams streams;
        streams.out = streams.err = out[1];
        const std::string node32 = "node" + std::to_string(node) + "\\DOOR32.SYS";
        std::vector<std::string> argv = {Wine, "standin_bbs.exe", std::to_string(node), node32};
        if (onPipe) argv.push_back("pipe");
        board = Program(SpawnDetached(real.Dir(), argv, streams));
        close(out[1]);
        boardOut.readFd = out[0];
        const std::string port = boardOut.ReadUntil({"\n"}, 30);
        if (port.empty()) return;
        const int socket = ConnectTo(std::stoi(boardOut.seen));
        if (socket >= 0) caller = std::make_unique<TelnetLine>(socket);
    }
    // The board's status once it has written its last words to the caller.
    std::optional<int> Finish() {
        if (caller) caller->ReadUntil({BackAtTheBoard}, 20);
        boardOut.ReadUntil({"door ended"}, 20);
        return board.Finish(20);
    }
};

struct WindowsProgram : testing::TestWithParam<std::string> {};

TEST_P(WindowsProgram, AWholeVisitPlaysOverTheBoardsSocketAndTheBoardGoesOnWithIt) {
    WindowsHost real(GetParam(), {Door32Setting});
    BoardCall call(real, 1);
    ASSERT_TRUE(call.caller) << call.boardOut.seen;
    GamePlayer player(*call.caller);
    ASSERT_TRUE(player.PlayToSolved()) << player.failure;
    EXPECT_TRUE(player.solved);
    EXPECT_EQ(call.Finish(), 0) << call.boardOut.seen;
    EXPECT_NE(call.caller->seen.find(BackAtTheBoard), std::string::npos)
        << "the board's socket still works after the door";
    EXPECT_TRUE(real.PrizeMailed());
    EXPECT_TRUE(real.PlayedTodayRecorded());
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();

    // The check reads the node's file as the call did, and names the handle so.
    const RunOutput check = RunWine(real, {"--check"});
    EXPECT_NE(
        check.out.find(real.WindowsDir() + "node1\\DOOR32.SYS: comm type 2 (telnet), handle "),
        std::string::npos)
        << check.out;
}

// From the board on the visit counts: the day is recorded, and nothing of
// the lock is left.
TEST_P(WindowsProgram, ACallerWhoHangsUpAtTheBoardEndsTheDoorAsALostCarrier) {
    WindowsHost real(GetParam(), {Door32Setting});
    BoardCall call(real, 1);
    ASSERT_TRUE(call.caller) << call.boardOut.seen;
    GamePlayer player(*call.caller);
    ASSERT_TRUE(player.AcceptInvitation() && player.PickCard()) << player.failure;
    ASSERT_NE(call.caller->ReadUntil({std::string(69, '\xDC')}, 20), "") << call.caller->seen;
    const Clock::time_point hungUp = Clock::now();
    call.caller->Close();
    ASSERT_NE(call.boardOut.ReadUntil({"door ended"}, 20), "") << call.boardOut.seen;
    EXPECT_LT(SecondsSince(hungUp), 5);
    EXPECT_EQ(call.board.Finish(10), 2) << call.boardOut.seen;
    EXPECT_TRUE(real.PlayedTodayRecorded());
    const RunOutput check = RunWine(real, {"--check"});
    EXPECT_NE(check.out.find("no lock marker, no half-made file"), std::string::npos) << check.out;
}

// A BBS that runs its doors on pipes: the line is the standard handles.
TEST_P(WindowsProgram, AVisitOnStandardPipesEndsAsTheCallerChooses) {
    WindowsHost real(GetParam(), {"Port1 = stdio"});
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ChildStreams streams;
    streams.in = in[0];
    streams.out = out[1];
    Program program(SpawnDetached(real.Dir(), {Wine, "KESTRO.EXE", "1"}, streams));
    close(in[0]);
    close(out[1]);
    LineEnd caller(out[0], in[1]);
    ASSERT_NE(caller.ReadUntil({Invitation}, 20), "") << caller.seen;
    ASSERT_TRUE(caller.Type("N"));
    ASSERT_NE(caller.ReadUntil({"<MORE>"}, 10), "") << caller.seen;
    ASSERT_TRUE(caller.Type(" "));
    EXPECT_NE(caller.ReadUntil({Farewell}, 10), "") << caller.seen;
    EXPECT_EQ(program.Finish(10), 0);
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
}

// One duplex pipe as standard input and output, the same handle: the
// screens reach a caller who has typed nothing yet, as a read of the pipe
// waiting for keys would hold every write up.
TEST_P(WindowsProgram, AVisitPlaysOnOneDuplexPipeAsStandardInputAndOutput) {
    WindowsHost real(GetParam(), {"Port1 = stdio"});
    BoardCall call(real, 1, true);
    ASSERT_TRUE(call.caller) << call.boardOut.seen;
    ASSERT_NE(call.caller->ReadUntil({Invitation}, 20), "")
        << call.caller->seen << call.boardOut.seen;
    ASSERT_TRUE(call.caller->Type("N"));
    ASSERT_NE(call.caller->ReadUntil({"<MORE>"}, 10), "") << call.caller->seen;
    ASSERT_TRUE(call.caller->Type(" "));
    EXPECT_NE(call.caller->ReadUntil({Farewell}, 10), "") << call.caller->seen;
    EXPECT_EQ(call.Finish(), 0) << call.boardOut.seen;
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
}

TEST_P(WindowsProgram, TwoNodesPlayAtOnceOnOneGameDirectory) {
    WindowsHost real(GetParam(), {Door32Setting});
    real.host.Write(
        "INFO.2",
        DropFile(DropFields{
            .player = 1, .name = "Barak", .first = "Bar", .last = "Ak", .speed = "38400"}));
    BoardCall first(real, 1), second(real, 2);
    ASSERT_TRUE(first.caller && second.caller);
    GamePlayer one(*first.caller), two(*second.caller);
    bool twoPlayed = false;
    std::thread other([&] { twoPlayed = two.PlayToSolved(); });
    const bool onePlayed = one.PlayToSolved();
    other.join();
    EXPECT_TRUE(onePlayed) << one.failure;
    EXPECT_TRUE(twoPlayed) << two.failure;
    EXPECT_EQ(first.Finish(), 0) << first.boardOut.seen;
    EXPECT_EQ(second.Finish(), 0) << second.boardOut.seen;
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
    // Each caller's day in the daily record, and each one's prize in the mail.
    const std::string days = real.ReadAnyCase("KESTRO.DTE");
    ASSERT_GE(days.size(), 8u);
    EXPECT_EQ(days.substr(0, 4), DayBytes(TodayOnThisMachine()));
    EXPECT_EQ(days.substr(4, 4), DayBytes(TodayOnThisMachine()));
    EXPECT_TRUE(real.PrizeMailed());
    EXPECT_NE(real.ReadAnyCase("MAIL1.DAT"), "");
}

TEST_P(WindowsProgram, InstallFromAScriptThenTheCheckCallsTheSetupSound) {
    WindowsHost real(GetParam(), {Door32Setting});
    real.host.Write("3RDPARTY.DAT", ";Legend of the Red Dragon 3rd party data file\r\n");
    const RunOutput install = RunWine(real, {"INSTALL"});
    EXPECT_EQ(install.status, 0) << install.out;
    EXPECT_NE(install.out.find("The KESTRO Lord Module has been installed into the game!"),
              std::string::npos)
        << install.out;
    // The host runs the entry as it stands: the directory in Windows form.
    EXPECT_EQ(real.host.Read("3RDPARTY.DAT")
                  .rfind(";Legend of the Red Dragon 3rd party data file\r\n" + real.WindowsDir() +
                             "KESTRO.EXE *\r\n",
                         0),
              0u)
        << real.host.Read("3RDPARTY.DAT");

    const struct {
        const char* what;
        std::string line;
    } rows[] = {
        {"the program directory", "program directory  " + real.WindowsDir() + "\n"},
        {"the host entry", "3RDPARTY.DAT       holds the host entry\n"},
        {"the line", "  Port1            door32:node<node>\\DOOR32.SYS: read at the start of each "
                     "call\n"},
        {"the queue", "  queue            a kernel lock on each file lines up this machine's "
                      "nodes\n"},
        {"the verdict", "the setup is sound\n"},
    };
    const RunOutput check = RunWine(real, {"--check"});
    EXPECT_EQ(check.status, 0) << check.out;
    for (const auto& row : rows)
        EXPECT_NE(check.out.find(row.line), std::string::npos) << row.what << "\n" << check.out;

    // The sysop's answer comes from standard input, as a script gives it.
    const RunOutput kept = RunWine(real, {"UNINSTALL"}, "n");
    EXPECT_EQ(kept.status, 0) << kept.out;
    EXPECT_NE(real.host.Read("3RDPARTY.DAT").find("KESTRO.EXE *"), std::string::npos);
    const RunOutput removed = RunWine(real, {"UNINSTALL"}, "yn");
    EXPECT_EQ(removed.status, 0) << removed.out;
    EXPECT_NE(removed.out.find("KESTRO has been 'disconnected' from LORD."), std::string::npos)
        << removed.out;
    EXPECT_EQ(real.host.Read("3RDPARTY.DAT"), ";Legend of the Red Dragon 3rd party data file\r\n");

    // Windows keeps the running program's file: it is renamed aside, and the
    // sysop told what is left to do.
    ASSERT_EQ(RunWine(real, {"INSTALL"}).status, 0);
    const RunOutput erased = RunWine(real, {"UNINSTALL"}, "yy\n");
    EXPECT_EQ(erased.status, 0) << erased.out;
    for (const char* line : {"KESTRO.EXE - renamed KESTRO.OLD, as Windows keeps a running program.",
                             "Delete KESTRO.OLD once KESTRO has ended."})
        EXPECT_NE(erased.out.find(line), std::string::npos) << erased.out;
    EXPECT_FALSE(real.host.Exists("KESTRO.EXE"));
    EXPECT_TRUE(real.host.Exists("KESTRO.OLD"));
}

// Windows names files in UTF-16: a game directory whose name is no ASCII
// is reached all the same, from the program's own path on.
TEST_P(WindowsProgram, AGameDirectoryNamedInAnyScriptWorks) {
    WindowsHost real(GetParam(), {"Port1 = stdio"});
    const fs::path game = fs::path(real.Dir()) / "Drachenh\u00f6hle \u00c6\u00f8 \u5192\u967a";
    fs::create_directory(game);
    for (const char* name : {"KESTRO.EXE", "KESTRO.INI", "INFO.1", "Player.Dat"})
        fs::copy_file(real.host.Path(name), game / name);
    std::ofstream(game / "3RDPARTY.DAT", std::ios::binary)
        << ";Legend of the Red Dragon 3rd party data file\r\n";

    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ChildStreams streams;
    streams.in = in[0];
    streams.out = out[1];
    // wine names Linux files to Windows in the locale's character set.
    Program program(SpawnDetached(
        game.string(), {"/usr/bin/env", "LC_ALL=C.UTF-8", Wine, "KESTRO.EXE", "INSTALL"}, streams));
    close(in[0]);
    close(out[1]);
    close(in[1]);
    LineEnd said(out[0], -1);
    while (!said.closed && SecondsSince(program.started) < 30)
        said.Receive(1);
    EXPECT_EQ(program.Finish(10), 0) << said.seen;
    std::ifstream list(game / "3RDPARTY.DAT", std::ios::binary);
    const std::string entries((std::istreambuf_iterator<char>(list)), {});
    EXPECT_NE(entries.find(WindowsForm(game.string()) + "\\KESTRO.EXE *\r\n"), std::string::npos)
        << entries;
    EXPECT_TRUE(fs::exists(game / "KESTRO.DTE"));
    EXPECT_FALSE(fs::exists(game / "DEBUG.MUL"));
}

// A handle names the caller's line only if the BBS left it open: one the
// program could hold itself is refused by its own line, and a 32-bit program
// refuses one beyond 32 bits rather than cut it to another.
TEST_P(WindowsProgram, AHandleTheBoardNeverPassedIsNoLine) {
    struct Row {
        std::string handle;
        std::string said;
    };
    std::vector<Row> rows = {
        {"1000", "not open when the program started: the BBS left no line there  "}};
    if (GetParam() == "win32")
        rows.push_back({"4294967300", "beyond what a handle of a 32-bit program holds  "});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.handle);
        WindowsHost real(GetParam(), {"Port1 = door32:DOOR32.SYS"});
        real.host.Write("DOOR32.SYS", "2\r\n" + row.handle + "\r\n38400\r\n");
        EXPECT_EQ(RunWine(real, {"1"}).status, 1);
        const std::string log = real.ErrorLog();
        EXPECT_EQ(log.substr(0, log.find(" Date >")), "Port1 = door32:DOOR32.SYS: handle " +
                                                          row.handle + " of " + real.WindowsDir() +
                                                          "DOOR32.SYS: " + row.said);
        EXPECT_FALSE(real.PlayedTodayRecorded());
    }
}

TEST_P(WindowsProgram, VersionAndHelpGoToStandardOutput) {
    WindowsHost real(GetParam(), {Door32Setting});
    const RunOutput version = RunWine(real, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("KESTRO - ver ", 0), 0u) << version.out;
    const RunOutput help = RunWine(real, {});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("KESTRO INSTALL"), std::string::npos) << help.out;
}

INSTANTIATE_TEST_SUITE_P(Machines, WindowsProgram, testing::Values("win32", "win64"),
                         [](const testing::TestParamInfo<std::string>& machine) {
                             return machine.param;
                         });

} // namespace
