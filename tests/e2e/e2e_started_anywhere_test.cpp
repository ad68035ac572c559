// The built program set up by a sysop's script and started from anywhere:
// with no terminal the sysop's texts come as plain lines on standard output;
// the program's directory is the one it was started from, through a symlink
// or in a chroot without /proc; the error log stays out of /; two nodes
// started from one terminal leave it as they found it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/real_program.h"

namespace {

namespace fs = std::filesystem;

// Symlinks in the path of the temporary directory are resolved here, so that the expected texts
// can be compared with the paths the program prints. The closing slash lets callers append a file
// name directly.
std::string CanonicalDir(const HostDir& host) {
    return fs::canonical(host.dir).string() + "/";
}

// A final newline adds no empty line: "a\n" and "a" both give one line, "a". A test that cares
// about the last line's end must check it apart, as the script test does.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

const std::vector<std::string> HelpLines = {
    "KESTRO - ver 1.0 - compiled February, 1997",
    "",
    "",
    "",
    "",
    "",
    "",
    "To install it, copy KESTRO.EXE to your LORD directory, and type",
    "KESTRO INSTALL <ENTER>",
    "",
    "KESTRO will then be controlled automagically by LORD.",
    "",
    "If you _really_ want to remove KESTRO, type KESTRO UNINSTALL <ENTER>"};
const std::vector<std::string> MissingListLines = {
    "A possible error has been detected.....", "The LORD file 3RDPARTY.DAT is missing...",
    "(KESTRO must be run from the same directory as Lord!)", "",
    "If we're really in your LORD directory, may we create one (Y/N)?"};
const std::vector<std::string> InstalledLines = {
    "The KESTRO Lord Module has been installed into the game!", "",
    "Thanks for trying KESTRO, SysOp......hope your users enjoy it.", "",
    "And - thanks to Tobin Marr for making it possible!"};

// The parts keep their order, so a step's expected log can be put together from a shared screen
// and the lines that are its own.
std::vector<std::string> Joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The steps share one directory, and each starts from what the one before left. The failed INSTALL
// has already created 3RDPARTY.DAT, so the next one asks nothing; the one after finds the game
// installed; the second UNINSTALL finds it gone. They can't be reordered or run alone.
TEST(SysopScript, EveryTextReachesTheScriptAsPlainLinesAndAnswersComeFromItsInput) {
    // No terminal anywhere, as in a script, cron or ssh without -t.
    HostDir host;
    const std::string dir = CanonicalDir(host);
    fs::copy_file(KESTRO_EXE, dir + "KESTRO.EXE");
    struct Step {
        const char* script;
        int status;
        std::vector<std::string> lines; // out.log, line by line
        bool logNowIsADirectory = false;
    };
    // In the UNINSTALL step one line of input serves two questions: y answers the first, and the x
    // left over goes to the second, which doesn't accept it and asks again until the n. That is
    // why the erase question stands twice in the expected lines.
    const Step steps[] = {
        {"./KESTRO.EXE > out.log", 0, HelpLines},
        // A failure's text too.
        {"echo y | ./KESTRO.EXE INSTALL > out.log", 1,
         Joined(
             {MissingListLines,
              {"", "Created", "", "KESTRO could not be installed:",
               dir + "LogNow.TXT is a directory, not a file: put the game's own file in its place",
               "Nothing was changed. Mend that, then type KESTRO INSTALL again."}}),
         true},
        {"./KESTRO.EXE INSTALL > out.log", 0, InstalledLines},
        {"./KESTRO.EXE install > out.log", 0, {"KESTRO is already installed!"}},
        {"printf 'yx\\nn\\n' | ./KESTRO.EXE UNINSTALL > out.log",
         0,
         {"Are you sure you want to remove KESTRO? (Y/N)",
          "KESTRO has been 'disconnected' from LORD.", "Erase KESTRO files? (Y/N)? x",
          "Erase KESTRO files? (Y/N)? n"}},
        {"./KESTRO.EXE UNINSTALL > out.log",
         0,
         {"A small problem....",
          "KESTRO can't be uninstalled, 'cause it appears it isn't installed."}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.script);
        // A directory under this name makes that INSTALL fail after the list file has been
        // created. The remove_all at the end of the round clears it so the next INSTALL can
        // succeed, and does nothing when the name isn't there.
        if (step.logNowIsADirectory) fs::create_directory(dir + "LogNow.TXT");
        const RunOutput run = RunToEnd(dir, {"/bin/sh", "-c", step.script});
        EXPECT_EQ(run.status, step.status) << run.out;
        EXPECT_EQ(run.out, "") << "nothing but the log";
        // The shell empties out.log at each redirection, so the log holds this step's output
        // alone.
        const std::string log = host.Read("out.log");
        EXPECT_EQ(log.find('\x1b'), std::string::npos) << "no escape sequence";
        EXPECT_EQ(LinesOf(log), step.lines) << log;
        EXPECT_TRUE(log.ends_with("\n"));
        fs::remove_all(dir + "LogNow.TXT");
    }
    EXPECT_NE(host.Read("DEBUG.MUL").find("LogNow.TXT is a directory, not a file"),
              std::string::npos);
    // Only the heading is left: the entry INSTALL added was taken out again by UNINSTALL, while
    // the list itself, made in the second step, stays.
    EXPECT_EQ(host.Read("3RDPARTY.DAT"), ";Legend of the Red Dragon 3rd party data file\r\n");
}

// A game directory whose KESTRO.EXE is a symlink to one shared binary.
struct LinkedGame {
    // `dir` is built from `name`, so `name` must be declared before it. The link's target is
    // relative and is resolved from the game's own directory: lordA/../bin is the one bin
    // directory both games share. The caller's name goes into INFO.1 and Player.Dat alike, so the
    // two files speak of the same player.
    std::string name;
    std::string dir;
    std::string caller;
    LinkedGame(const HostDir& host, const std::string& gameName, const std::string& callerName)
        : name(gameName), dir(CanonicalDir(host) + name + "/"), caller(callerName) {
        fs::create_directories(dir);
        fs::create_symlink("../bin/KESTRO.EXE", dir + "KESTRO.EXE");
        host.Write(name + "/INFO.1", DropFile(DropFields{.name = "`2" + caller, .speed = "38400"}));
        host.Write(name + "/Player.Dat", PlayerBytes("`2" + caller, 5, 0));
        host.Write(name + "/KESTRO.INI", "Port1 = stdio\r\n");
        host.Write(name + "/3RDPARTY.DAT", ";list\r\n");
    }
};

// A caller on a TCP socket as the program's standard streams, started in `dir`.
struct SocketCall {
    // The client connects while the members are initialized, before Accept is called; the kernel
    // holds the connection in the listener's queue until then. `listener` must therefore stay
    // declared before `client`. If nothing is accepted no program is started, and
    // InvitedThenHungUp fails on the pid.
    Listener listener;
    TelnetLine client{ConnectTo(listener.port)};
    Program program;
    SocketCall(const std::string& dir, const std::vector<std::string>& argv) {
        const int accepted = listener.Accept(5);
        if (accepted < 0) return;
        ChildStreams streams;
        streams.in = streams.out = accepted;
        program = Program(SpawnDetached(dir, argv, streams));
        // The program has its own copy by now. Were this one kept, the connection would stay open
        // after the program ended.
        close(accepted);
    }
    // The invitation reached with this caller's name; then the caller hangs up.
    void InvitedThenHungUp(const std::string& caller) {
        ASSERT_GT(program.pid, 0);
        ASSERT_NE(client.ReadUntil({Invitation}, 10), "") << client.seen;
        EXPECT_NE(client.ReadUntil({caller}, 5), "") << client.seen;
        client.Close();
        EXPECT_EQ(program.Finish(5), 2) << "a lost carrier";
    }
};

// Resolving the link would lead both games to bin, where they would share one list and one day
// record. The directory has to come from the path the program was started by.
TEST(StartedThroughASymlink, EachGamesLinkServesItsOwnDirectory) {
    RootLog rootLog;
    HostDir host;
    fs::create_directories(host.dir / "bin");
    fs::copy_file(KESTRO_EXE, host.dir / "bin" / "KESTRO.EXE");
    const LinkedGame games[] = {{host, "lordA", "Alpha"}, {host, "lordB", "Bravo"}};
    for (const LinkedGame& game : games) {
        SCOPED_TRACE(game.dir);
        // INSTALL is started by a relative path, yet the line it adds to the list must carry the
        // full path, and that of the link: .../lordA/KESTRO.EXE, not .../bin/KESTRO.EXE.
        const RunOutput install = RunToEnd(game.dir, {"./KESTRO.EXE", "INSTALL"});
        EXPECT_EQ(install.status, 0) << install.out;
        EXPECT_EQ(LinesOf(install.out), InstalledLines);
        const std::string list = host.Read(game.name + "/3RDPARTY.DAT");
        EXPECT_NE(list.find("\r\n" + game.dir + "KESTRO.EXE *\r\n"), std::string::npos) << list;
        // Started from /, as the game starts it by the full path.
        SocketCall call("/", {game.dir + "KESTRO.EXE", "1"});
        call.InvitedThenHungUp(game.caller);
    }
    EXPECT_FALSE(fs::exists(host.dir / "bin" / "3RDPARTY.DAT"));
    EXPECT_FALSE(fs::exists(host.dir / "bin" / "KESTRO.DTE"));
    // A bare name is looked up in PATH, as the shell found it.
    const RunOutput check =
        RunToEnd("/", {"/bin/sh", "-c", "PATH=" + games[1].dir + ":$PATH KESTRO.EXE --check"});
    // The shell passes on the bare name and the working directory is /, so only a search of PATH
    // can lead to lordB, which stands first in it.
    EXPECT_NE(check.out.find("program directory  " + games[1].dir + "\n"), std::string::npos)
        << check.out;
    EXPECT_FALSE(rootLog.Written());
}

// No INFO.9 exists, so node 9 fails as soon as it wants its drop file. The count of one line in
// the check's answer also shows that the failure is logged once and that the check adds nothing to
// the log itself.
TEST(StartedInTheRoot, FailureIsLoggedBesideTheProgramAndTheCheckFindsIt) {
    RealHost real;
    RootLog rootLog;
    // As xinetd, systemd or cron start a program: in /.
    const RunOutput visit = RunToEnd("/", {real.Program(), "9"});
    EXPECT_EQ(visit.status, 1) << visit.out;
    EXPECT_NE(real.ErrorLog().find("INFO.9: No such file or directory"), std::string::npos)
        << real.ErrorLog();
    EXPECT_FALSE(rootLog.Written());
    const RunOutput check = RunToEnd(real.Dir(), {real.Program(), "--check"});
    EXPECT_NE(check.out.find("error log          " + real.Dir() +
                             "/DEBUG.MUL: 1 line, the last: "
                             "cannot open " +
                             real.Dir() + "/INFO.9"),
              std::string::npos)
        << check.out;
}

// The shared libraries the built program loads, by their paths.
std::vector<std::string> LibrariesOf(const std::string& program) {
    // A line such as "libc.so.6 => /lib/libc.so.6 (0x7f...)" gives its one word that starts with a
    // slash. The loader's own line starts with its path and is taken too; the kernel's virtual
    // library has no path and is passed over. A static program gives an empty list.
    std::vector<std::string> paths;
    FILE* ldd = popen(("ldd " + program + " 2>/dev/null").c_str(), "r");
    if (!ldd) return paths;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, ldd)) {
        std::istringstream words(buffer);
        for (std::string word; words >> word;)
            if (word.starts_with("/")) paths.push_back(word);
    }
    pclose(ldd);
    return paths;
}

TEST(StartedInAChroot, NoProcNoShellAndTheGameDirectoryStillFound) {
    if (geteuid() != 0) GTEST_SKIP() << "chroot needs root";
    if (!fs::exists("/usr/sbin/chroot")) GTEST_SKIP() << "no /usr/sbin/chroot";
    HostDir jail;
    const std::string root = CanonicalDir(jail);
    fs::create_directories(root + "lord");
    fs::copy_file(KESTRO_EXE, root + "lord/KESTRO.EXE");
    for (const std::string& library : LibrariesOf(KESTRO_EXE)) {
        // Each library goes to the same path inside the jail, since the loader looks for it there
        // once the root has changed. copy_file follows links, so a versioned link arrives as a
        // plain file under the name the loader asks for.
        fs::create_directories(fs::path(root + library).parent_path());
        fs::copy_file(library, root + library);
    }
    jail.Write("lord/INFO.1", DropFile(DropFields{.name = "`2Jailed", .speed = "38400"}));
    jail.Write("lord/Player.Dat", PlayerBytes("`2Jailed", 5, 0));
    jail.Write("lord/KESTRO.INI", "Port1 = stdio\r\n");
    jail.Write("lord/3RDPARTY.DAT", ";list\r\n");
    ASSERT_FALSE(fs::exists(root + "proc"));
    // Taken after the jail is filled and before the first run, so any new name at the top must
    // come from the program. Changes inside lord are expected and don't show here.
    const std::set<std::string> rootBefore = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(root))
            names.insert(entry.path().filename().string());
        return names;
    }();
    // chroot resolves the program's path after changing the root, so it is given as the jail sees
    // it. It then becomes the program in the same process, and the status a test reads is the
    // program's own.
    auto inJail = [&](const std::string& tail) {
        return std::vector<std::string>{"/usr/sbin/chroot", root, "/lord/KESTRO.EXE", tail};
    };

    const RunOutput install = RunToEnd(root, inJail("INSTALL"));
    EXPECT_EQ(install.status, 0) << install.out;
    EXPECT_EQ(LinesOf(install.out), InstalledLines);
    EXPECT_NE(jail.Read("lord/3RDPARTY.DAT").find("\r\n/lord/KESTRO.EXE *\r\n"), std::string::npos)
        << jail.Read("lord/3RDPARTY.DAT");

    SocketCall call(root, inJail("1"));
    call.InvitedThenHungUp("Jailed");

    // chroot starts it in the jail's /: the log goes beside the program.
    EXPECT_EQ(RunToEnd(root, inJail("9")).status, 1);
    EXPECT_NE(jail.Read("lord/DEBUG.MUL").find("/lord/INFO.9"), std::string::npos);
    const RunOutput check = RunToEnd(root, inJail("--check"));
    EXPECT_NE(check.out.find("program directory  /lord/\n"), std::string::npos) << check.out;
    // One line means the failed node 9 alone was logged: neither the install nor the caller's
    // hang-up before it left an entry.
    EXPECT_NE(check.out.find("error log          /lord/DEBUG.MUL: 1 line"), std::string::npos)
        << check.out;

    std::set<std::string> rootAfter;
    for (const auto& entry : fs::directory_iterator(root))
        rootAfter.insert(entry.path().filename().string());
    EXPECT_EQ(rootAfter, rootBefore) << "nothing written in the jail's /";
}

// A free port on 127.0.0.1 for a listener of another program.
int FreePort() {
    // The listener lives only as long as this call, so that another program can bind the port
    // afterwards.
    Listener probe;
    return probe.port;
}

// Connects once the listener another program opens is up.
int ConnectWhenUp(int port, double seconds) {
    // At least one attempt is made, then one about every 20 ms. Past the deadline the last failure
    // is returned as a negative descriptor.
    const auto start = Clock::now();
    for (;;) {
        const int s = ConnectTo(port);
        if (s >= 0 || SecondsSince(start) > seconds) return s;
        usleep(20000);
    }
}

TEST(SharedTerminal, OneNodeTakesItAsConsoleAndBothLeaveItAsItWas) {
    struct Way {
        const char* how;
        const char* setting;
        const char* execOptions;
        bool background = false; // jobs of a shell with job control, in the background
    };
    const Way ways[] = {
        // The terminal reaches the nodes as their controlling terminal.
        {"the socket as standard streams", "Port1 = stdio", ""},
        // The terminal is their standard output.
        {"the socket as descriptor 5", "Port1 = fd:5", ",fdin=5,fdout=5"},
        // Touching the terminal would stop them: neither takes it.
        {"listeners in the background", "Port1 = stdio", "", true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.how);
        RealHost real({way.setting});
        real.host.Write("INFO.1", DropFile(DropFields{.first = "Alpha", .speed = "38400"}));
        real.host.Write("INFO.2", DropFile(DropFields{.first = "Bravo", .speed = "38400"}));
        const int ports[2] = {FreePort(), FreePort()};
        // A sysop's shell starting a listener for each node.
        std::string script;
        // socat gives each node its connection as standard input and output, or with fdin and
        // fdout as descriptor 5, which leaves standard output on the terminal. The closing `wait`
        // keeps the shell, and with it the terminal's session, until both are done.
        for (int node = 1; node <= 2; ++node)
            script += "socat TCP-LISTEN:" + std::to_string(ports[node - 1]) +
                      ",bind=127.0.0.1,reuseaddr EXEC:'./KESTRO.EXE " + std::to_string(node) + "'" +
                      way.execOptions + " & ";
        // With `set -m` each job gets a process group of its own, outside the terminal's
        // foreground group, and the kernel stops such a job when it changes the terminal's
        // settings. Without it the jobs stay in the shell's group, which is in the foreground.
        PtyChild shell = SpawnOnPty(
            real.Dir(), {"/bin/bash", "-c", (way.background ? "set -m; " : "") + script + "wait"},
            true);
        ASSERT_GE(shell.pid, 0);
        Program shellRun(shell.pid);
        LineEnd terminal(shell.master, shell.master);

        // The second caller connects only after the first node is at its invitation and, in the
        // foreground, has drawn its status row. Otherwise either node might take the terminal
        // first, and the check for "Bravo" would depend on timing.
        TelnetLine first(ConnectWhenUp(ports[0], 5));
        ASSERT_NE(first.ReadUntil({Invitation}, 10), "") << first.seen;
        if (!way.background) {
            ASSERT_NE(terminal.ReadUntil({"Alpha Er"}, 5), "") << "the first node's status row";
        }
        TelnetLine second(ConnectWhenUp(ports[1], 5));
        ASSERT_NE(second.ReadUntil({Invitation}, 10), "") << second.seen;
        terminal.Drain(0.3, 2);
        EXPECT_EQ(terminal.seen.find("Bravo"), std::string::npos) << "the second took it as well";
        if (way.background) {
            EXPECT_EQ(terminal.seen.find("Alpha"), std::string::npos);
        }

        // They end in the order they started.
        first.Close();
        terminal.Drain(0.3, 3);
        second.Close();
        // This 0 comes from `wait`, which reports success once all its jobs have ended, however
        // they ended.
        EXPECT_EQ(shellRun.Finish(10), 0);
        EXPECT_EQ(SttyG(shell.slave), SttyG(shell.before));
        close(shell.slave);
    }
}

} // namespace
