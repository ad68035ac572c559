/*
 * Builds a throwaway host directory with the files a run reads, and runs the whole module on it
 * inside the test process. ModuleRun's members come first: the directory exists before its
 * constructor writes the program file, makes the directory current, installs the scripted platform
 * and resets the run state. Run then passes the command tail to RunProgram. Tear-down goes the
 * other way, with the platform detached and the directory left before HostDir deletes it.
 */
#include "tests/harness/fixture.h"

#include <fstream>
#include <random>
#include <sstream>
#include <utility>

#include "driver/entry.h"
#include "driver/run_state.h"
#include "host/drop_file.h"

namespace fs = std::filesystem;

HostDir::HostDir() {
    std::random_device seed;
    // Two random numbers keep the directories of test processes running side by side apart.
    dir = fs::temp_directory_path() / ("kestro-" + std::to_string(seed()) + std::to_string(seed()));
    fs::create_directories(dir);
}

HostDir::~HostDir() {
    std::error_code ignored;
    // The error_code form does not throw when a file cannot be removed; an exception leaving a
    // destructor would end the test process.
    fs::remove_all(dir, ignored);
}

std::string HostDir::Path(const std::string& name) const {
    return (dir / name).string();
}

void HostDir::Write(const std::string& name, const std::string& content) const {
    // Binary mode keeps CR LF and record bytes exactly as given on Windows too.
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out << content;
}

std::string HostDir::Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

bool HostDir::Exists(const std::string& name) const {
    return fs::exists(Path(name));
}

// Compares the names the directory itself lists instead of asking the system to find one.
bool HostDir::Listed(const std::string& name) const {
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string() == name) return true;
    return false;
}

// Looks at the top level only: a subdirectory counts by its kind and time, not by what it holds.
std::map<std::string, std::string> Untouched(const HostDir& host) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(host.dir)) {
        const std::string name = entry.path().filename().string();
        std::string facts = entry.is_directory() ? "dir " : "file ";
        facts += std::to_string(entry.last_write_time().time_since_epoch().count()) + " ";
        if (!entry.is_directory()) facts += host.Read(name);
        entries[name] = facts;
    }
    return entries;
}

// The name is a length byte followed by up to 20 characters. A count of 0 or more replaces the
// true length, so a test can write a record whose length byte disagrees with its name. The level
// goes low byte first: 300 is stored as 44 at offset 127 and 1 at offset 128.
std::string PlayerBytes(const std::string& name, int level, int sex, int count) {
    std::string record(236, '\0');
    record[0] = static_cast<char>(count < 0 ? static_cast<int>(name.size()) : count);
    for (size_t i = 0; i < name.size() && i < 20; ++i)
        record[1 + i] = name[i];
    record[127] = static_cast<char>(level & 0xFF);
    record[128] = static_cast<char>((level >> 8) & 0xFF);
    record[162] = static_cast<char>(sex);
    return record;
}

std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string content;
    for (const std::string& line : lines)
        content += line + "\r\n";
    return content;
}

std::string DropFile(const std::vector<std::string>& fields) {
    return CrLfLines(fields);
}

// Starts from the sample value of each row and overwrites the fields given. A DropField's value is
// used as the index, so the rows of DropFileFields must stand in the enum's order.
std::string DropFile(const DropFields& f) {
    std::vector<std::string> fields;
    for (const DropFieldRow& row : DropFileFields)
        fields.emplace_back(row.sample);
    const std::pair<DropField, std::string> given[] = {
        {DropField::Player, std::to_string(f.player)},
        {DropField::Graphics, std::to_string(f.graphics)},
        {DropField::Minutes, f.minutes},
        {DropField::Name, f.name},
        {DropField::First, f.first},
        {DropField::Last, f.last},
        {DropField::Port, f.port},
        {DropField::Speed, f.speed},
        {DropField::Comm, f.comm},
    };
    for (const auto& [field, value] : given)
        fields[static_cast<size_t>(field)] = value;
    return DropFile(fields);
}

// Low byte first: day 300 becomes 2C 01 00 00. Going through unsigned makes a negative day come
// out as its two's complement, -1 as four FF bytes.
std::string DayBytes(int32_t day) {
    auto u = static_cast<uint32_t>(day);
    return {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
            static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
}

ModuleRun::ModuleRun() {
    os.programPath = host.Path("KESTRO.EXE");
    host.Write("KESTRO.EXE", "program");
    // The error log is written to the current directory.
    fs::current_path(host.dir);
    SetPlatform(&os);
    ResetRunState();
}

// The body runs before the members are destroyed, so the current directory has moved away by the
// time HostDir removes its own; Windows refuses to remove a directory in use as the current one.
ModuleRun::~ModuleRun() {
    SetPlatform(nullptr);
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
}

int ModuleRun::Run(const std::string& commandTail) {
    status = RunProgram(commandTail);
    return status;
}
