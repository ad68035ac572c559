#include "driver/file_lock.h"
#include "door/carrier.h"

#include <set>

#include "door/door_state.h"
#include "door/lifecycle.h"
#include "door/local_screen.h"
#include "door/output.h"
#include "door/watch.h"
#include "driver/run_state.h"
#include "game/screen_layout.h"
#include "host/text.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

const char* const MarkerContent = "K\r\n";
constexpr int ReTests = 30;
// Back-to-back re-tests take microseconds today and would protect nothing;
// spaced out, the 30 of them wait about three seconds.
constexpr double ReTestSpacing = 0.1;

constinit std::set<std::string>& HeldMarkers = ThisRun.HeldMarkers;

// With no caller connected yet (install, or before the line is open) the
// texts go to the local screen only.
bool CallerConnected() {
    return Door.LocalMode || Door.PortState == PortStatus::Open;
}

void ShowWaitText(const std::string& text) {
    if (CallerConnected()) {
        DoorLocate(LockWaitRow, LockWaitColumn);
        DoorPrint(text);
    } else {
        ScreenLocate(LockWaitRow, LockWaitColumn);
        ScreenPrint(text);
    }
}

// True when the marker went away during the re-tests.
bool WaitForMarker(const std::string& marker) {
    if (CallerConnected()) {
        DoorColour(4, 0);
    } else {
        ScreenColour(4, 0);
    }
    ShowWaitText("Waiting for file access... ");
    for (int test = 0; test < ReTests; ++test) {
        ModemFlush();
        Os().SleepUntil(Os().Now() + ReTestSpacing);
        EndWhenSignalled();
        if (!FileExists(marker)) {
            ShowWaitText(std::string(26, ' '));
            return true;
        }
    }
    ShowWaitText("Denied.... inform your sysop !");
    ShowWaitText("Locking regardless...carry on ");
    ShowWaitText(std::string(30, ' '));
    return false;
}

} // namespace

std::string LockName(const std::string& fileName) {
    if (fileName.empty()) return "X";
    return fileName.substr(0, fileName.size() - 1) + "X";
}

void LockFile(const std::string& fileName) {
    std::string marker = LockName(fileName);
    for (;;) {
        RemoveEmptyFile(marker);
        if (FileExists(marker) && !WaitForMarker(marker)) {
            ReplaceFile(marker, MarkerContent); // taken over from a holder that never let go
            break;
        }
        // Exclusive, so two nodes that found it free at the same instant
        // cannot both go ahead; the one that loses waits like any other.
        if (CreateExclusive(marker, MarkerContent)) break;
    }
    HeldMarkers.insert(marker);
}

void UnlockFile(const std::string& fileName) {
    std::string marker = LockName(fileName);
    RemoveFile(marker);
    HeldMarkers.erase(marker);
}

void ReleaseHeldLocks() {
    for (const std::string& marker : HeldMarkers) {
        try {
            RemoveFile(marker);
        } catch (const Failure&) {
            // Left for the next node, which takes it over after its wait.
        }
    }
    HeldMarkers.clear();
}
