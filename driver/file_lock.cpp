#include "driver/file_lock.h"
#include "door/carrier.h"

#include <algorithm>
#include <map>
#include <optional>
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

// A marker is mostly held for one read or write of a small file: a few
// milliseconds. The pause before each re-test doubles from a millisecond to
// an eighth of a second, so such a marker costs about its own hold, while the
// 30 re-tests of a marker nobody lets go still span three seconds (seven
// short ones, 0.127 s, and 23 of 0.125 s). The pauses grow with the whole
// wait, not with each holder's: behind a queue of nodes the marker changes
// hands every few tenths of a second, and quick re-tests after every change,
// by every waiter, would swamp a shared directory's link.
double PauseBefore(int pause) {
    return std::min(0.001 * static_cast<double>(1 << std::min(pause, 7)), 0.125);
}

constinit std::set<std::string>& HeldMarkers = ThisRun.HeldMarkers;
constinit std::map<std::string, RunState::StagedMarker>& StagedMarkers = ThisRun.StagedMarkers;

// A marker's age is read off its file's time, which a link leaves as the
// staging made it: a file staged longer ago than this is written afresh, so
// that the marker made from it is never judged stale the moment it stands.
constexpr double StagedFor = 1;

// A marker its node made this long ago by the file system's clock was left by
// a node that is gone: the longest hold of any node, one read or write of a
// small file, takes a fraction of it even on a slow share. Its age is looked
// at each eighth re-test that finds the same marker (the first after about a
// quarter of a second), so a marker long dead costs no whole wait.
constexpr double MarkerLifetime = 5;
constexpr int AgeLookEvery = 8;

// The nodes of one machine take turns at a marker among themselves, and only
// the node whose turn it is tests it: on a share, the tests of one name are
// answered one at a time, so a machine's every waiting node testing it would
// hold up the holder's own last use of that name, its release. A turn not
// come after this long is looked into each second: a queue that moves
// changes the marker from look to look, while a holder stopped in the middle
// leaves it the same (or none), and is waited for no more.
constexpr double TurnWaitLimit = 10;
constexpr double TurnLookEvery = 1;
// Taking the turn costs no request: a waiting node looks often.
constexpr double TurnPause = 0.004;

// Exclusive, so two nodes that found the marker free at the same instant
// cannot both go ahead; the one that loses waits like any other. Linked from
// one file of the marker's content that the run keeps staged in the
// directory for all its locks: on a share a try is then one request, so a
// node behind a slow link is not always beaten to it, the herd that finds it
// free each time costs little, and a lock costs no file made and removed
// (which a share's client does one at a time for the whole directory).
const std::string& KeepStaged(const std::string& marker) {
    RunState::StagedMarker& staged = StagedMarkers[DirectoryOf(marker)];
    if (!staged.file.empty() && Os().Now() - staged.at > StagedFor) {
        // Written again where it stands: a file made and one removed would
        // each hold the directory on a share.
        if (RefreshStaged(staged.file, MarkerContent)) {
            staged.at = Os().Now();
        } else {
            DropStaged(staged.file);
            staged.file.clear();
        }
    }
    if (staged.file.empty()) staged = {StageBeside(marker, MarkerContent), Os().Now()};
    return staged.file;
}

bool TryToMake(const std::string& marker) {
    return CreateExclusive(marker, MarkerContent, KeepStaged(marker)) == Creation::Made;
}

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

void ShowWaiting() {
    if (CallerConnected()) {
        DoorColour(4, 0);
    } else {
        ScreenColour(4, 0);
    }
    ShowWaitText("Waiting for file access... ");
}

// The marker standing now; an empty one counts as none, and goes.
FileStamp MarkerStanding(const std::string& marker) {
    FileStamp standing = StampOf(marker);
    if (standing.present && standing.size == 0) {
        RemoveFile(marker);
        return FileStamp{};
    }
    return standing;
}

} // namespace

std::string LockName(const std::string& fileName) {
    if (fileName.empty()) return "X";
    return fileName.substr(0, fileName.size() - 1) + "X";
}

void LockFile(const std::string& fileName) {
    const std::string marker = LockName(fileName);
    // The file's spelling is found now, so that on a share the look is not
    // made inside the hold, with other nodes waiting.
    ResolvePath(fileName);
    bool waiting = false; // "Waiting for file access..." stands
    bool gaveUp = false;  // this holder was judged gone
    FileStamp holder;     // the marker the re-tests are counted for
    int reTests = 0;      // the re-tests that found that same one standing
    int pauses = 0;       // since the wait began: each a little longer
    const double began = Os().Now();
    bool turn = false;    // this machine's turn at the marker is this node's
    bool firstTry = true; // made straight away, with no test first
    // The looks into a long wait for the turn: when the next is, and what
    // the last one found.
    double turnLookAt = began + TurnWaitLimit;
    std::optional<FileStamp> turnSaw;
    for (;;) {
        if (!turn) {
            turn = TakeMachineTurn(marker);
            if (!turn && Os().Now() >= turnLookAt) {
                const FileStamp standing = StampOf(marker);
                turn = turnSaw == standing;
                turnSaw = standing;
                turnLookAt = Os().Now() + TurnLookEvery;
            }
        }
        if (!turn) {
            if (!waiting) ShowWaiting();
            waiting = true;
            ModemFlush();
            Os().SleepUntil(Os().Now() + TurnPause);
            EndWhenSignalled();
            continue;
        }
        // The try is the first test: a free marker costs one request less on
        // a share, and a standing one fails the link and is looked at now.
        if (firstTry) {
            firstTry = false;
            if (TryToMake(marker)) break;
            continue;
        }
        const FileStamp standing = MarkerStanding(marker);
        if (!standing.present) {
            if (TryToMake(marker)) break;
        } else if (standing != holder) {
            // Another node's marker, or one made since: a holder that lets go
            // in the end is given the whole wait.
            holder = standing;
            reTests = 0;
            gaveUp = false;
        } else if (++reTests >= ReTests || gaveUp ||
                   (reTests % AgeLookEvery == 0 && OlderThan(marker, holder, MarkerLifetime))) {
            // The same marker through the whole wait, or one older than any
            // hold: its node is gone.
            if (!gaveUp) {
                ShowWaitText("Denied.... inform your sysop !");
                ShowWaitText("Locking regardless...carry on ");
                ShowWaitText(std::string(30, ' '));
                ModemFlush();
                waiting = false;
                gaveUp = true;
            }
            if (ReplaceIfUnchanged(marker, holder, MarkerContent)) {
                HeldMarkers.insert(marker);
                return;
            }
            // Another node took it over first, and is waited for like any
            // holder; or was at it this instant, and the next re-test that
            // finds the same marker tries again.
        }
        if (!waiting) ShowWaiting();
        waiting = true;
        ModemFlush();
        Os().SleepUntil(Os().Now() + PauseBefore(pauses++));
        EndWhenSignalled();
    }
    HeldMarkers.insert(marker);
    // Only once the marker is this node's, so that a race lost on the way
    // leaves the text standing; and unflushed, so that the caller never waits
    // on the line while this node holds it: the next output takes it along.
    if (waiting) ShowWaitText(std::string(26, ' '));
}

void UnlockFile(const std::string& fileName) {
    std::string marker = LockName(fileName);
    RemoveFile(marker);
    HeldMarkers.erase(marker);
    // The turn is handed on with the marker gone, so that it costs no request.
    EndMachineTurn(marker);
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
    for (const auto& [dir, staged] : StagedMarkers)
        DropStaged(staged.file);
    StagedMarkers.clear();
    EndMachineTurns();
}
