#pragma once
// The door layer on the scripted platform, with no drop file: a call set up
// by hand, local or remote, ANSI on or off.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "door/door_state.h"
#include "door/lifecycle.h"
#include "door/watch.h"
#include "driver/entry.h"
#include "driver/run_state.h"
#include "tests/harness/fake_platform.h"
#include "tests/harness/fixture.h"

inline const std::string Esc = "\x1b";

struct DoorTest : ::testing::Test {
    FakePlatform os;
    HostDir dir; // the current directory, where the error log goes

    void SetUp() override {
        ResetRunState();
        SetPlatform(&os);
        std::filesystem::current_path(dir.dir);
    }
    void TearDown() override {
        SetPlatform(nullptr);
        ResetRunState();
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    }

    // A caller on the line at 38400, an hour left.
    void RemoteCall(bool ansi) { StartDoor(38400, ansi); }
    void LocalCall(bool ansi) { StartDoor(0, ansi); }
    void StartDoor(int32_t speed, bool ansi) {
        Door.BaudRate = speed;
        Door.ComPort = 1;
        Door.AnsiMode = ansi;
        SetTimeLimit(3600);
        DoorStart();
    }
    // A fresh door state, platform and error log, for the next row of a table.
    void StartOver() {
        Door = DoorState{};
        os = FakePlatform{};
        dir.Write("DEBUG.MUL", "");
    }
    void ClearCapture() { os.ClearCapture(); }
};

// The exit status when the action ends the run, nothing when it returns.
template <class Action> std::optional<int> EndStatus(Action action) {
    try {
        action();
    } catch (const ProgramEnd& end) {
        return end.status;
    }
    return std::nullopt;
}
