#pragma once
// One directory shared by several BBS machines: sshd serves it on a port of
// its own with keys made for the run, and sshfs mounts it once per machine,
// each mount with its own client cache. Reports by its result, for the test
// and the benchmark alike.
#include <string>
#include <vector>

#include "tests/harness/real_program.h"

// The mount options a sysop is told to use: nothing cached between nodes.
inline const std::string UncachedMount = "dir_cache=no,attr_timeout=0,entry_timeout=0";

// How one mount reaches the server.
struct ShareRoute {
    std::vector<std::string> sshPrefix; // runs the client's ssh (a network namespace); none: here
    std::string address = "127.0.0.1";
};

struct ShareSetup {
    std::vector<std::string> serverPrefix; // runs sshd (a network namespace); none: here
    std::string listen = "127.0.0.1";
    std::vector<ShareRoute> routes = {{}, {}}; // one mount each
    std::string options = UncachedMount;
    // The machine's own copy of the program, put over the share's on each
    // mount as the guide says; "" leaves the share's, paged in over the link.
    std::string localProgram;
};

// Why no share can be had here ("" when it can): root, FUSE and the programs.
std::string ShareMissing();
// The full path of a program in PATH or the system directories, or "".
std::string ProgramNamed(const std::string& name);
// Runs argv in `dir` to its end, its output into the file `log`; "" when it
// ended with status 0, else the command and what it said.
std::string RunToEnd(const std::string& dir, const std::vector<std::string>& argv,
                     const std::string& log);

struct SshShare {
    SshShare(const std::string& served, const ShareSetup& setup = {});
    ~SshShare();
    SshShare(const SshShare&) = delete;
    SshShare& operator=(const SshShare&) = delete;

    std::string failure; // why the share is not up; "" when every mount is
    std::vector<std::string> mounts;

    // Ends mount i's client at once, as a machine whose share is gone.
    void Lose(size_t i);

  private:
    std::string work;
    Program server;
    std::vector<Program> clients;
    std::vector<bool> mounted;
    std::vector<std::string> programs; // bind mounts over the share's program
    bool Start(const std::string& served, const ShareSetup& setup);
    std::string Log(const std::string& name) const;
};
