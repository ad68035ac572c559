/*
 * Starts an sshd for one directory, mounts that directory through sshfs once per route, and takes
 * it all down again. The constructor asks ShareMissing first; Start then makes a work directory,
 * keys and configuration, waits for the server, and brings the mounts up one after another.
 * Problems that Start detects are left in failure, and the destructor clears away however much was
 * reached. The vectors clients, mounts and mounted share one index and must grow together.
 */
#include "tests/harness/ssh_share.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// One allowance for the server and all mounts together, as Start reads its clock once: a server
// that takes 4 seconds leaves 11 for the mounts.
constexpr double StartSeconds = 15;

// A mounted file system has another device number than the directory holding it. The path must not
// end in a slash, or parent_path would give the directory itself. A failed stat counts as no
// mount.
bool IsMountPoint(const std::string& path) {
    struct stat here, parent;
    return stat(path.c_str(), &here) == 0 &&
           stat(fs::path(path).parent_path().c_str(), &parent) == 0 && here.st_dev != parent.st_dev;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

std::vector<std::string> Prefixed(const std::vector<std::string>& prefix,
                                  const std::vector<std::string>& argv) {
    std::vector<std::string> all = prefix;
    all.insert(all.end(), argv.begin(), argv.end());
    return all;
}

int FreePort() {
    Listener probe;
    return probe.port;
}

} // namespace

std::string RunToEnd(const std::string& dir, const std::vector<std::string>& argv,
                     const std::string& log) {
    // Emptied on opening, so the message built below quotes this run only, even when a log name is
    // used again.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ChildStreams streams;
    streams.out = streams.err = out;
    Program program(SpawnDetached(dir, argv, streams));
    if (out >= 0) close(out);
    const std::optional<int> status = program.Finish(30);
    // An empty optional does not equal 0, so a program without an exit status also goes on to the
    // message, as "by a kill".
    if (status == 0) return "";
    std::ifstream in(log);
    std::stringstream said;
    said << in.rdbuf();
    return Joined(argv) + " ended " + (status ? std::to_string(*status) : "by a kill") + ": " +
           said.str();
}

std::string ProgramNamed(const std::string& name) {
    std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
    // System directories come last, so PATH wins; they are added because sshd usually lives in an
    // sbin directory that a PATH may lack.
    dirs += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::stringstream list(dirs);
    std::string dir;
    while (std::getline(list, dir, ':')) {
        const std::string path = dir + "/" + name;
        if (!dir.empty() && access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

std::string ShareMissing() {
    if (geteuid() != 0) return "needs root: sshd serves the share and FUSE mounts it";
    // Opened rather than looked up: in a container the device can be present and still be refused.
    const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) return "no FUSE here (/dev/fuse cannot be opened)";
    close(fuse);
    for (const char* program : {"sshd", "ssh", "ssh-keygen", "sshfs", "fusermount3"})
        if (ProgramNamed(program).empty())
            return std::string("no ") + program +
                   " (Debian's openssh-server, openssh-client and sshfs)";
    return "";
}

SshShare::SshShare(const std::string& served, const ShareSetup& setup) {
    failure = ShareMissing();
    // The last test supplies a reason if Start gave none, since an empty failure means the share
    // is up.
    if (failure.empty() && !Start(served, setup) && failure.empty()) failure = "not started";
}

// Reads the file afresh at each call, which is what lets Start poll it. A file not there yet reads
// as "".
std::string SshShare::Log(const std::string& name) const {
    std::ifstream in(work + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool SshShare::Start(const std::string& served, const ShareSetup& setup) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char dir[] = "/tmp/kestro-share-XXXXXX";
    if (!mkdtemp(dir)) {
        failure = "no work directory";
        return false;
    }
    work = dir;
    const std::string keygen = ProgramNamed("ssh-keygen");
    for (const char* key : {"host_key", "user_key"}) {
        // RunToEnd returns "" on success, so failure stays empty unless a key could not be made.
        failure = RunToEnd(
            work,
            {keygen, "-q", "-t", "ed25519", "-N", "", "-C", "kestro share", "-f", work + "/" + key},
            work + "/keygen.log");
        if (!failure.empty()) return false;
    }
    fs::copy_file(work + "/user_key.pub", work + "/authorized_keys");
    // The server's privilege separation needs its empty directory.
    std::error_code ignored;
    fs::create_directories("/run/sshd", ignored);

    const int port = FreePort();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // sshd reads it. Root is admitted by key because the clients log in as root. StrictModes is
    // off because sshd would otherwise refuse a key file below the world-writable /tmp.
    std::ofstream(work + "/sshd_config") << "ListenAddress " << setup.listen << "\n"
                                         << "HostKey " << work << "/host_key\n"
                                         << "AuthorizedKeysFile " << work << "/authorized_keys\n"
                                         << "PermitRootLogin prohibit-password\n"
                                         << "PasswordAuthentication no\n"
                                         << "KbdInteractiveAuthentication no\n"
                                         << "UsePAM no\n"
                                         << "StrictModes no\n"
                                         << "PidFile none\n"
                                         << "MaxStartups 100\n"
                                         << "Subsystem sftp internal-sftp\n";
    const std::string sshdLog = work + "/sshd.log";
    // With -D sshd stays in the foreground instead of forking away from the pid kept here; -E
    // sends its messages to the log polled below.
    server = Program(SpawnDetached(
        work,
        Prefixed(setup.serverPrefix, {ProgramNamed("sshd"), "-D", "-f", work + "/sshd_config", "-p",
                                      std::to_string(port), "-E", sshdLog}),
        {}));
    const auto start = Clock::now();
    // sshd logs this line once its socket listens; a client started sooner could be refused.
    while (Log("sshd.log").find("Server listening") == std::string::npos) {
        if (SecondsSince(start) > StartSeconds || kill(server.pid, 0) != 0) {
            failure = "sshd did not start: " + Log("sshd.log");
            return false;
        }
        usleep(10000);
    }

    for (size_t i = 0; i < setup.routes.size(); ++i) {
        const ShareRoute& route = setup.routes[i];
        const std::string mount = work + "/machine" + std::to_string(i + 1);
        fs::create_directory(mount);
        // The host key is new for each run, so it is neither asked about nor remembered. BatchMode
        // makes ssh fail instead of waiting at a prompt.
        std::string ssh = "IdentityFile=" + work + "/user_key,Port=" + std::to_string(port) +
                          ",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,"
                          "BatchMode=yes,LogLevel=ERROR";
        // With -f sshfs stays in the foreground, so the pid kept in clients is the process serving
        // the mount.
        std::vector<std::string> argv = {ProgramNamed("sshfs"),
                                         "-f",
                                         "root@" + route.address + ":" + served,
                                         mount,
                                         "-o",
                                         setup.options,
                                         "-o",
                                         ssh};
        if (!route.sshPrefix.empty()) {
            argv.push_back("-o");
            // sshfs splits this command at spaces, so a prefix word must not contain one.
            argv.push_back("ssh_command=" + Joined(route.sshPrefix) + " " + ProgramNamed("ssh"));
        }
        const std::string log = "sshfs" + std::to_string(i + 1) + ".log";
        const int out = open((work + "/" + log).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ChildStreams streams;
        streams.out = streams.err = out;
        clients.emplace_back(SpawnDetached(work, argv, streams));
        if (out >= 0) close(out);
        // Entered before the mount is confirmed: if the wait below fails, the vectors still match
        // and the destructor ends the client without unmounting.
        mounts.push_back(mount);
        mounted.push_back(false);
        while (!IsMountPoint(mount)) {
            if (SecondsSince(start) > StartSeconds || kill(clients.back().pid, 0) != 0) {
                failure = "sshfs did not mount " + mount + ": " + Log(log) + Log("sshd.log");
                return false;
            }
            usleep(10000);
        }
        mounted.back() = true;
        if (!setup.localProgram.empty()) {
            const std::string program =
                mount + "/" + fs::path(setup.localProgram).filename().string();
            // A bind mount needs an existing target, so the served directory must already hold a
            // file of this name. The leading :: reaches the system call past the local string
            // called mount.
            if (::mount(setup.localProgram.c_str(), program.c_str(), nullptr, MS_BIND, nullptr) !=
                0) {
                failure = "cannot put " + setup.localProgram + " over " + program;
                return false;
            }
            programs.push_back(program);
        }
    }
    return true;
}

namespace {

// sshfs and the ssh it runs, which would outlive it and keep its session on
// the server: the process group its start made.
void EndClient(Program& client, double seconds) {
    const pid_t group = client.pid;
    client.Finish(seconds);
    // The test matters: kill with 0 would signal the caller's own process group.
    if (group > 0) kill(-group, SIGKILL);
}

} // namespace

// SIGKILL gives sshfs no chance to unmount, so the dead mount stays in place and mounted[i] stays
// true for the destructor to clear. An index out of range is ignored.
void SshShare::Lose(size_t i) {
    if (i < clients.size()) {
        clients[i].Signal(SIGKILL);
        EndClient(clients[i], 5);
    }
}

// Works from the top down: the bind mounts lie on the sshfs mounts, and those depend on the
// server, which therefore goes last.
SshShare::~SshShare() {
    for (const std::string& program : programs)
        umount2(program.c_str(), MNT_DETACH);
    const std::string fusermount = ProgramNamed("fusermount3");
    for (size_t i = 0; i < mounts.size(); ++i) {
        // With -z the mount is detached even if it is busy.
        if (mounted[i]) RunToEnd(work, {fusermount, "-u", "-z", mounts[i]}, work + "/umount.log");
        EndClient(clients[i], 5);
    }
    server.Signal(SIGTERM);
    server.Finish(5);
    if (work.empty()) return;
    // Only once no mount is left: a mount's files are the served directory's.
    for (const std::string& mount : mounts)
        if (IsMountPoint(mount)) return;
    std::error_code ignored;
    // The error_code form does not throw on a file system error, which a destructor must not let
    // escape.
    fs::remove_all(work, ignored);
}
