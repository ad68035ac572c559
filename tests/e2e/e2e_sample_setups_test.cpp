// The sysop's guide's sample setups, read from the guide itself and run as
// written with the real daemons: socat, xinetd, systemd socket activation
// (its stand-in systemd-socket-activate), ser2net in front of a pty pair, and
// a BBS's relay socket with the launcher of its door entry.
// One plays a whole visit; each other reaches the invitation and ends
// cleanly on the caller's hang-up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/game_player.h"
#include "tests/harness/real_program.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The code blocks under a heading of the guide, each piece by its name: a
// block that begins "# <path>" is that file, "; KESTRO.INI" the settings,
// any other a command. A blank line followed by "[" goes on with the piece
// (a unit's next section).
std::map<std::string, std::vector<std::string>> SamplePieces(const std::string& heading) {
    std::istringstream guide(ReadFile(std::string(KESTRO_SOURCE_DIR) + "/docs/sysop-guide.md"));
    std::map<std::string, std::vector<std::string>> pieces;
    std::string line;
    while (std::getline(guide, line) && line != "### " + heading) {
    }
    std::vector<std::string>* piece = nullptr;
    bool blankBefore = true;
    while (std::getline(guide, line) && !line.starts_with("#")) {
        if (!line.starts_with("    ")) {
            blankBefore = line.empty();
            if (!blankBefore) piece = nullptr;
            continue;
        }
        const std::string code = line.substr(4);
        if (piece == nullptr || (blankBefore && !code.starts_with("["))) {
            const std::string name = code.starts_with("# ")   ? code.substr(2)
                                     : code == "; KESTRO.INI" ? "KESTRO.INI"
                                                              : "command";
            piece = &pieces[name];
        }
        piece->push_back(code);
        blankBefore = false;
    }
    return pieces;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The guide's placeholders made this test's own, in one pass: a directory
// put in is never searched for a port number.
struct Places {
    std::map<std::string, std::string> values;
    std::string operator()(const std::string& text) const {
        std::string out;
        for (size_t at = 0; at < text.size();) {
            bool placed = false;
            for (const auto& [from, to] : values) {
                if (text.compare(at, from.size(), from) == 0) {
                    out += to;
                    at += from.size();
                    placed = true;
                    break;
                }
            }
            if (!placed) out += text[at++];
        }
        return out;
    }
};

int FreePort() {
    Listener probe;
    return probe.port;
}

// Whether something listens on the TCP port, seen without connecting (a
// connection would start a node).
bool Listening(int port) {
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X", port);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream lines(ReadFile(table));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (local.ends_with(hex) && state == "0A") return true;
        }
    }
    return false;
}

bool WaitUntil(const std::function<bool()>& ready, double seconds) {
    const auto start = Clock::now();
    while (!ready()) {
        if (SecondsSince(start) > seconds) return false;
        usleep(20000);
    }
    return true;
}

// Whether a process runs the program at `path`.
bool Running(const std::string& path) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code error;
        if (fs::read_symlink(entry.path() / "exe", error).string() == path) return true;
    }
    return false;
}

// A daemon in a process group of its own, gone with everything it started
// when the test ends.
struct Daemon {
    Program program;
    Daemon(const std::string& dir, const std::vector<std::string>& argv,
           const ChildStreams& streams = {})
        : program(SpawnDetached(dir, argv, streams)) {}
    ~Daemon() {
        const pid_t group = program.pid;
        if (group <= 0) return;
        kill(-group, SIGTERM);
        program.Finish(2);
        kill(-group, SIGKILL);
    }
};

// A socat sample's command as the guide gives it, started for this host's
// directory and `port`.
Daemon SocatSample(const std::map<std::string, std::vector<std::string>>& pieces,
                   const RealHost& real, int port) {
    const Places places{{{"/path/to/lord", real.Dir()}, {"2323", std::to_string(port)}}};
    return Daemon("/", {"/bin/sh", "-c", places(pieces.at("command")[0])});
}

// A file the daemon writes its log into.
int LogFile(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// A caller reaches the invitation on the daemon's port, then hangs up.
void InvitedThenHangsUp(int port) {
    TelnetLine caller(ConnectTo(port));
    ASSERT_GE(caller.readFd, 0);
    EXPECT_NE(caller.ReadUntil({Invitation}, 10), "") << caller.seen;
    EXPECT_EQ(caller.seen.find('\xFF'), std::string::npos) << "telnet taken for data";
    // The daemon's fresh connection: the sample's setting asks for character mode.
    EXPECT_NE(std::find(caller.commands.begin(), caller.commands.end(), Iac(WILL, OptEcho)),
              caller.commands.end());
    caller.Close();
}

// The caller left before the end: no day recorded, nothing logged.
void EndedByTheHangUp(const RealHost& real) {
    EXPECT_TRUE(WaitUntil([&] { return !Running(real.Program()); }, 5)) << "the node goes on";
    EXPECT_FALSE(real.PlayedTodayRecorded());
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
}

// The sample's settings beside the board's own name.
std::vector<std::string> SettingsOf(const std::map<std::string, std::vector<std::string>>& pieces) {
    auto ini = pieces.find("KESTRO.INI");
    if (ini == pieces.end()) return {};
    return {ini->second.begin() + 1, ini->second.end()};
}

TEST(SampleSetup, SocatOnAPtyWithTelnetYesPlaysAWholeVisitWithARealTelnetClient) {
    const auto pieces = SamplePieces("socat: a pty, for a first try");
    ASSERT_EQ(pieces.count("command"), 1u);
    RealHost real(SettingsOf(pieces));
    ASSERT_NE(real.host.Read("KESTRO.INI").find("Telnet = yes"), std::string::npos);
    const int port = FreePort();
    Daemon socat = SocatSample(pieces, real, port);
    ASSERT_TRUE(WaitUntil([&] { return Listening(port); }, 5));

    // No escape character and an 8-bit path: CP437 reaches the terminal whole.
    PtyChild telnet = SpawnOnPty(
        real.Dir(), {"/usr/bin/telnet", "-c", "-E", "-8", "127.0.0.1", std::to_string(port)});
    ASSERT_GE(telnet.pid, 0);
    Program client(telnet.pid);
    LineEnd terminal(telnet.master, telnet.master);
    // Keys go without Enter only when the client is in character mode.
    GamePlayer player(terminal);
    ASSERT_TRUE(player.PlayToSolved()) << player.failure;
    EXPECT_TRUE(player.solved);
    EXPECT_NE(terminal.ReadUntil({"Connection closed by foreign host."}, 5), "");
    EXPECT_TRUE(real.PrizeMailed());
    EXPECT_TRUE(real.PlayedTodayRecorded());
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
}

// PuTTY speaks first: IAC DO ECHO and IAC DO SGA the moment it connects,
// before the node has started. On a pty not yet raw the 03 in the second is
// Ctrl-C and the node dies before its first screen; the sample's pty is raw
// from its start, and caller after caller is invited.
TEST(SampleSetup, SocatOnAPtyInvitesAClientThatSpeaksFirst) {
    const auto pieces = SamplePieces("socat: a pty, for a first try");
    ASSERT_EQ(pieces.count("command"), 1u);
    RealHost real(SettingsOf(pieces));
    const int port = FreePort();
    Daemon socat = SocatSample(pieces, real, port);
    ASSERT_TRUE(WaitUntil([&] { return Listening(port); }, 5));
    for (int caller = 1; caller <= 3; ++caller) {
        SCOPED_TRACE("caller " + std::to_string(caller));
        TelnetLine client(ConnectTo(port));
        ASSERT_GE(client.readFd, 0);
        ASSERT_TRUE(client.SendRaw(Iac(DO, OptEcho) + Iac(DO, OptSga)));
        EXPECT_NE(client.ReadUntil({Invitation}, 10), "")
            << (client.closed ? "the node ended first: " : "")
            << testing::PrintToString(client.seen);
        EXPECT_EQ(client.seen.find('\xFF'), std::string::npos) << "telnet taken for data";
        client.Close();
        EndedByTheHangUp(real);
    }
}

TEST(SampleSetup, SocatWithTheSocketAsStandardStreams) {
    const auto pieces = SamplePieces("socat: the socket as standard streams");
    ASSERT_EQ(pieces.count("command"), 1u);
    RealHost real(SettingsOf(pieces));
    const int port = FreePort();
    Daemon socat = SocatSample(pieces, real, port);
    ASSERT_TRUE(WaitUntil([&] { return Listening(port); }, 5));
    InvitedThenHangsUp(port);
    EndedByTheHangUp(real);
}

TEST(SampleSetup, Xinetd) {
    if (geteuid() != 0) GTEST_SKIP() << "xinetd starts its servers as root";
    if (!fs::exists("/usr/sbin/xinetd"))
        GTEST_SKIP() << "no /usr/sbin/xinetd (apt-get install xinetd)";
    const auto pieces = SamplePieces("xinetd");
    ASSERT_EQ(pieces.count("/etc/xinetd.d/kestro"), 1u);
    // A line the module does not know: its complaint shows where a run in /
    // logs.
    std::vector<std::string> settings = SettingsOf(pieces);
    settings.push_back("NoSuchSetting = 1");
    RealHost real(settings);
    RootLog rootLog;
    HostDir etc;
    const int port = FreePort();
    const Places places{
        {{"/path/to/lord", real.Dir()}, {"2323", std::to_string(port)}, {"= bbs", "= root"}}};
    std::string service = places(Joined(pieces.at("/etc/xinetd.d/kestro")));
    // On the loopback only, and its log where the test reads it.
    service.insert(service.rfind('}'),
                   "    bind = 127.0.0.1\n    log_type = FILE " + etc.Path("xinetd.log") + "\n");
    etc.Write("xinetd.conf", service);
    Daemon xinetd("/", {"/usr/sbin/xinetd", "-dontfork", "-f", etc.Path("xinetd.conf"), "-pidfile",
                        etc.Path("xinetd.pid")});
    ASSERT_TRUE(WaitUntil([&] { return Listening(port); }, 5)) << service;
    InvitedThenHangsUp(port);
    EXPECT_TRUE(WaitUntil(
        [&] { return etc.Read("xinetd.log").find("EXIT: kestro status=2") != std::string::npos; },
        5))
        << etc.Read("xinetd.log");
    EXPECT_FALSE(real.PlayedTodayRecorded());
    EXPECT_NE(real.ErrorLog().find("Setting not understood in " + real.Dir() + "/KESTRO.INI"),
              std::string::npos)
        << real.ErrorLog();
    EXPECT_FALSE(rootLog.Written());
}

TEST(SampleSetup, SystemdSocketActivationOnStandardStreamsAndOnDescriptorThree) {
    const std::string activate = "/usr/bin/systemd-socket-activate";
    if (!fs::exists(activate)) GTEST_SKIP() << "no " << activate << " (Debian's systemd package)";
    const auto socketUnit =
        SamplePieces("systemd socket activation: the connection as standard streams");
    ASSERT_EQ(socketUnit.count("/etc/systemd/system/kestro.socket"), 1u);
    ASSERT_NE(Joined(socketUnit.at("/etc/systemd/system/kestro.socket")).find("Accept=yes"),
              std::string::npos);
    for (const char* heading : {"systemd socket activation: the connection as standard streams",
                                "systemd socket activation: the connection as descriptor 3"}) {
        SCOPED_TRACE(heading);
        const auto pieces = SamplePieces(heading);
        ASSERT_EQ(pieces.count("/etc/systemd/system/kestro@.service"), 1u);
        RealHost real(SettingsOf(pieces));
        const Places places{{{"/path/to/lord", real.Dir()}}};
        const std::string unit = places(Joined(pieces.at("/etc/systemd/system/kestro@.service")));
        const size_t exec = unit.find("ExecStart=");
        ASSERT_NE(exec, std::string::npos);
        // Accept=yes: one node for each connection, started in /.
        const int port = FreePort();
        std::vector<std::string> argv = {activate, "--accept", "-l",
                                         "127.0.0.1:" + std::to_string(port)};
        if (unit.find("StandardInput=socket") != std::string::npos) argv.push_back("--inetd");
        std::istringstream words(unit.substr(exec + 10, unit.find('\n', exec) - exec - 10));
        for (std::string word; words >> word;)
            argv.push_back(word);
        const std::string log = real.host.Path("activate.log");
        ChildStreams streams;
        streams.err = LogFile(log);
        Daemon daemon("/", argv, streams);
        close(streams.err);
        ASSERT_TRUE(WaitUntil([&] { return Listening(port); }, 5));
        InvitedThenHangsUp(port);
        EXPECT_TRUE(WaitUntil(
            [&] { return ReadFile(log).find("died with code 2") != std::string::npos; }, 5))
            << ReadFile(log);
        EXPECT_FALSE(real.PlayedTodayRecorded());
        EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
    }
}

TEST(SampleSetup, Ser2netInFrontOfAPtyPair) {
    if (!fs::exists("/usr/sbin/ser2net"))
        GTEST_SKIP() << "no /usr/sbin/ser2net (apt-get install ser2net)";
    const auto pieces = SamplePieces("ser2net in front of a pty pair");
    ASSERT_EQ(pieces.count("command"), 1u);
    ASSERT_EQ(pieces.count("/etc/ser2net.yaml"), 1u);
    HostDir run;
    const int port = FreePort();
    const Places places{{{"/run/kestro", run.dir.string()}, {"2323", std::to_string(port)}}};
    RealHost real({places(SettingsOf(pieces).at(0))});
    Daemon pair(run.dir.string(), {"/bin/sh", "-c", "exec " + places(pieces.at("command")[0])});
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(run.Path("com1")); }, 5));
    run.Write("ser2net.yaml", places(Joined(pieces.at("/etc/ser2net.yaml"))));
    // In the foreground, without UUCP lock files a killed run would leave.
    Daemon ser2net(run.dir.string(), {"/usr/sbin/ser2net", "-n", "-u", "-c",
                                      run.Path("ser2net.yaml"), "-P", run.Path("ser2net.pid")});
    ASSERT_TRUE(WaitUntil([&] { return Listening(port); }, 5));

    TelnetLine caller(ConnectTo(port));
    ASSERT_GE(caller.readFd, 0);
    // The call brings the pair's other end up; the BBS answers there and
    // starts the node.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(run.Path("line1")); }, 5));
    Program node(SpawnDetached(real.Dir(), real.VisitArgs(), {}));
    EXPECT_NE(caller.ReadUntil({Invitation}, 10), "") << caller.seen;
    caller.Close();
    EXPECT_EQ(node.Finish(5), 2) << "the hang-up reaches the node";
    EXPECT_FALSE(real.PlayedTodayRecorded());
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
}

// The BBS (the test's own stand-in) gives the door a port to connect back to,
// runs the launcher of its door entry and relays: the door's CP437 turned
// into UTF-8 as iconv does, for a UTF-8 caller.
TEST(SampleSetup, EnigmaRelaySocketWithItsLauncherPlaysAWholeVisit) {
    const auto pieces = SamplePieces("ENiGMA 1/2: a door on stdio or on a relay socket");
    ASSERT_EQ(pieces.count("menu.hjson"), 1u);
    ASSERT_EQ(pieces.count("/path/to/lord/kestro-door.sh"), 1u);
    const std::string entry = Joined(pieces.at("menu.hjson"));
    for (const char* line : {"io: socket", "encoding: cp437",
                             R"(args: [ "/path/to/lord/kestro-door.sh", "{node}", "{srvPort}" ])"})
        ASSERT_NE(entry.find(line), std::string::npos) << line;
    RealHost real(SettingsOf(pieces));
    fs::remove(real.host.Path("INFO.1")); // the launcher's to write
    const Places places{{{"/path/to/lord", real.Dir()}}};
    real.host.Write("kestro-door.sh", places(Joined(pieces.at("/path/to/lord/kestro-door.sh"))));
    Listener bbsPort;
    Program door(SpawnDetached(
        real.Dir(),
        {"/bin/bash", real.host.Path("kestro-door.sh"), "1", std::to_string(bbsPort.port)}, {}));
    const int accepted = bbsPort.Accept(5);
    ASSERT_GE(accepted, 0);
    TranslatingBbs relay(accepted, accepted);
    relay.conversion = Conversion::Iconv;
    GamePlayer player(relay, true);
    player.pointerGlyph = "@";
    ASSERT_TRUE(player.PlayToSolved()) << player.failure;
    EXPECT_TRUE(player.solved);
    EXPECT_EQ(door.Finish(10), 0);
    EXPECT_EQ(relay.raw.find('\xFF'), std::string::npos) << "telnet into the relay";
    EXPECT_TRUE(real.PrizeMailed());
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
    EXPECT_EQ(real.host.Read("kestro-door.log"), "");
}

} // namespace
