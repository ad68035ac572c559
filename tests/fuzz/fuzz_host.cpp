#include "tests/fuzz/fuzz_host.h"
#include "driver/run_state.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "driver/entry.h"
#include "services/random.h"

namespace fs = std::filesystem;

bool PreferMemoryDisk() {
    // The module flushes every log line and replaced file to the disk; on
    // tmpfs that is free and the runs go several times faster.
    std::error_code ignored;
    if (!fs::is_directory("/dev/shm", ignored) || access("/dev/shm", W_OK) != 0) return false;
    setenv("TMPDIR", "/dev/shm", 1);
    return true;
}

FuzzHost::FuzzHost() {
    // A sysop's override would point every run at a file outside the host.
    unsetenv("KESTRO_INI");
    fs::current_path(host.dir);
}

FuzzHost::~FuzzHost() {
    SetPlatform(nullptr);
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
}

FakePlatform& FuzzHost::Fresh() {
    for (const auto& entry : fs::directory_iterator(host.dir))
        fs::remove_all(entry.path());
    host.Write("KESTRO.EXE", "program");
    os = std::make_unique<FakePlatform>();
    os->programPath = host.Path("KESTRO.EXE");
    SetPlatform(os.get());
    ResetRunState();
    ScriptDraws({});
    return *os;
}

std::string FuzzHost::Dir() const {
    return fs::canonical(host.dir).string() + "/";
}

std::string FuzzHost::LeftMarkers() const {
    std::string left;
    for (const auto& entry : fs::directory_iterator(host.dir)) {
        std::string name = entry.path().filename().string();
        if (name != "KESTRO.EXE" && !name.empty() && name.back() == 'X') left += name + " ";
    }
    return left;
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::abort();
}
