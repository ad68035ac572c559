#pragma once
// A host directory of its own and the scripted platform, for whole runs of
// the module inside the test process.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/harness/fake_platform.h"

struct HostDir {
    std::filesystem::path dir;
    HostDir();
    ~HostDir();
    HostDir(const HostDir&) = delete;
    HostDir& operator=(const HostDir&) = delete;
    std::string Path(const std::string& name) const;
    void Write(const std::string& name, const std::string& content) const;
    std::string Read(const std::string& name) const; // "" when missing
    bool Exists(const std::string& name) const;
    // An entry spelled exactly so: on Windows Exists finds any case.
    bool Listed(const std::string& name) const;
};

// Starts `count` processes that each run `body` with their number, all let go
// at the same moment: nodes meeting at once. Each one's exit status in turn
// (128 + the signal when one killed it).
std::vector<int> AllAtOnce(int count, const std::function<int(int)>& body);

// Each entry's kind, time of its last change and content: equal before and
// after a run that must leave the directory untouched.
std::map<std::string, std::string> Untouched(const HostDir& host);

// One 236-byte host player record.
std::string PlayerBytes(const std::string& name, int level, int sex, int count = -1);
// The lines, each ended CR LF, as the host's text files hold them.
std::string CrLfLines(const std::vector<std::string>& lines);
// A drop file of the given fields, one per line.
std::string DropFile(const std::vector<std::string>& fields);
// The 14 fields of a local or remote caller.
struct DropFields {
    int player = 0;
    int graphics = 3;
    std::string minutes = "60";
    std::string name = "`2Tester";
    std::string first = "Test";
    std::string last = "Er";
    std::string port = "1";
    std::string speed = "0";
    std::string comm = "FOSSIL";
};
std::string DropFile(const DropFields& fields);
// A day number as the 4 bytes of its record.
std::string DayBytes(int32_t day);

struct ModuleRun {
    HostDir host;
    FakePlatform os;
    int status = -1;
    ModuleRun();
    ~ModuleRun();
    // Runs the module as the host would start it, with this command tail.
    int Run(const std::string& commandTail);
};
