#pragma once
// One host directory for the whole fuzzing process, made the current
// directory (where the error log goes), and a fresh scripted platform for
// each input. Inputs must not see what an earlier one left behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/harness/fake_platform.h"
#include "tests/harness/fixture.h"

// True when the host directory goes to a memory file system.
bool PreferMemoryDisk();

struct FuzzHost {
    bool inMemory = PreferMemoryDisk(); // before `host`, which makes the directory
    HostDir host;
    std::unique_ptr<FakePlatform> os;

    FuzzHost();
    ~FuzzHost();
    // Every file but the program's removed, the run's state reset, a new
    // platform set as the run's.
    FakePlatform& Fresh();
    // The directory as the module sees it: real path, ending in '/'.
    std::string Dir() const;
    // The names of the lock markers left in the directory.
    std::string LeftMarkers() const;
};

inline std::string Bytes(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A broken invariant: the message goes to stderr, then libFuzzer sees the abort.
[[noreturn]] void Fail(const std::string& what);
inline void Check(bool holds, const std::string& what) {
    if (!holds) Fail(what);
}
