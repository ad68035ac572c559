// Locks on the host's shared files.
//
// Two mechanisms, one for each kind of peer:
//
// 1. The marker, for everyone who shares the game directory: the host game,
//    other modules, this module on other machines. Before a node reads or
//    writes a shared file it makes the file's marker (the name with its last
//    letter an X, spelled as the host-file table spells it, holding "K" CR
//    LF) by an exclusive create, and removes it when done. A marker found
//    standing is tested again 30 times over three seconds, counted from the
//    first sight of that holder's marker, the first soon after the other
//    (most holds last milliseconds); one still the same entry after those
//    three seconds was left by a node that is gone, and is taken over: its
//    entry removed (only if still the one seen) and a marker of this node's
//    made in its place. One whose stamp is older than the directory's latest
//    change by more than twice that lease stood past it long ago, and is
//    taken over at first sight. Markers are looked up without regard to case at
//    every test, so one a peer spells otherwise is seen. An empty one shows
//    no wait, but is waited for like any other and taken over only by the
//    same rule.
//
// 2. The queue, for this module's own nodes: a kernel lock (an open file
//    description lock, F_OFD_SETLK) on one byte of the shared file itself,
//    far past its end. Only the node at the front tests and makes the marker,
//    so the module's nodes never race for it, and a node that dies leaves the
//    queue as the kernel closes its files. The byte is the file's own, so the
//    queue is the file's wherever it is reached from (a second path, a link
//    to the directory). A holder with nodes waiting behind it hands its
//    marker along the queue where the system can (platform/file_queue.h):
//    the marker is made once by a front and removed by the last of a batch,
//    so on a share a hold costs its read or write alone. A marker is handed
//    along only while younger than a second and a half: a peer of another
//    machine waiting for it meanwhile sees one marker standing, inside the
//    lease its own wait gives it, and gets its turn when the batch ends.
//
// Hard cases:
// - Where the kernel lock reaches. Local file systems (ext4, xfs, FAT,
//   exFAT) queue every node of the machine. NFS and SMB pass the lock to the
//   server, which queues every machine. FUSE mounts (sshfs) keep it on the
//   machine: the nodes of each machine queue, and the fronts of two machines
//   meet at the marker, where the exclusive create lets one through.
// - No queue to be had: a file that does not exist yet (a caller's first
//   mail), one this user may not write, a kernel or file system without the
//   lock. The marker alone decides then, as it does for every other peer.
// - A marker stands empty for the moment between its create and its write,
//   and a stamp cannot tell two such markers apart where the file system
//   keeps coarse times and gives a name made again its old number: sshfs
//   (whole seconds, the mount's own node numbers), FAT (two seconds). An
//   empty marker is judged left behind only over a span longer than that:
//   it is waited for as any standing marker, re-looked at on the same short
//   schedule from its first sight, and removed by the take-over only when
//   the same empty stamp stood at every one of the 30 re-tests; a marker
//   seen let go in between starts the count anew, so holders coming and
//   going within one of the share's seconds never add up. What remains
//   is a holder stalled for seconds between its create and its write, or
//   inside its hold: the three seconds are the lease a holder has, on every
//   file system alike.
// - On a network file system a look at a marker can fail with a stale
//   handle: the entry was removed or replaced under the look. That is a
//   marker let go, and the create is tried again.
// - SFTP has no "already exists": an exclusive create that lost its race to
//   a peer that has let go since comes back as "permission denied" with no
//   file there. It counts as a re-test; 30 of them with never a file there
//   are the file system's refusal, and a failure.
// - Two machines' fronts taking over one stale marker at the same instant:
//   the removal and the create are two steps, and on a share without the
//   server's queue both may go ahead. Only a marker left for three seconds
//   gets there.
// - The first sight's take-over trusts the file system's clock: the
//   directory's stamp and the marker's come from the same server. A
//   directory whose stamp is not kept (FAT keeps none for its entries' comings
//   and goings) looks unchanged and gives the whole wait; so does a marker
//   left where nothing has changed since.
// - To a peer, a batch is one hold of the marker, of at most a second and a
//   half and a last hold: a peer spelling the marker otherwise is looked for by
//   its maker alone, as a single holder looks for one only at its create.
// - A marker that is a link (dangling or not), a FIFO or a directory is
//   judged by its own entry, and a take-over removes the entry, never what
//   it names.
//
// Nothing of a lock outlives its node but, at most, its marker: the queue
// goes with the process, and no other file is made.
#include "services/file_lock.h"

#include <algorithm>
#include <set>

#include "door/carrier.h"
#include "door/door_state.h"
#include "door/local_screen.h"
#include "door/output.h"
#include "platform/file_queue.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "services/host_files.h"
#include "services/run_state.h"

namespace {

const char* const MarkerContent = "K\r\n";
constexpr int ReTests = 30;
// A marker is mostly held for one read or write of a small file, a few
// milliseconds: the pauses before the re-tests of one holder's marker double
// from a millisecond to an eighth of a second, counted from its first sight,
// so such a hold costs about its own length, while the 30 re-tests of a
// marker nobody lets go still span three seconds (seven short ones, 0.127 s,
// and 23 of 0.125 s).
double ReTestPause(int pauses) {
    return std::min(0.001 * static_cast<double>(1 << std::min(pauses, 7)), 0.125);
}
// A marker whose stamp is this much older than its directory's latest change
// stood past its lease long before: twice the wait, with room for stamps of
// whole seconds (sshfs) and of two (FAT).
constexpr int64_t LongLeftNanoseconds = 6'000'000'000;
// A marker is handed along the queue while younger than this.
constexpr double HandAlongSpan = 1.5;
// A refused create is tried again after this long: time enough for a peer's
// create and write on a share.
constexpr double ShortWait = 0.1;
// A wait in the queue looks at the line and the signals this often.
constexpr double QueueLook = 0.05;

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

// Sends what waits for the caller, and ends the run on a hang-up or signal.
void WatchWhileWaiting() {
    ModemFlush();
    EndWhenSignalled();
}

void Pause(double seconds) {
    WatchWhileWaiting();
    Os().SleepUntil(Os().Now() + seconds);
    EndWhenSignalled();
}

// Whether the marker stood long past its lease when its directory last
// changed: a look at the directory, once per holder.
bool LeftLongAgo(const std::string& marker, const FileStamp& standing) {
    const FileStamp directory = StampOf(DirectoryOf(marker) + ".");
    return directory.present && directory.modified - standing.modified > LongLeftNanoseconds;
}

} // namespace

std::string LockName(const std::string& fileName) {
    if (fileName.empty()) return "X";
    const size_t slash = fileName.find_last_of("/\\");
    const size_t leafAt = slash == std::string::npos ? 0 : slash + 1;
    const std::string leaf = fileName.substr(leafAt);
    for (const HostFileRow& row : HostFiles) {
        if (!NameMatches(row.name, leaf)) continue;
        const std::string name = row.name;
        const size_t at = name.find("<n>");
        std::string marker = row.marker;
        if (at != std::string::npos)
            marker.replace(at, 3, leaf.substr(at, leaf.size() - (name.size() - 3)));
        return fileName.substr(0, leafAt) + marker;
    }
    return fileName.substr(0, fileName.size() - 1) + "X";
}

void LockFile(const std::string& fileName) {
    const std::string marker = LockName(fileName);
    bool waiting = false; // "Waiting for file access..." stands
    if (!WaitInQueue(fileName, 0)) {
        ShowWaiting();
        waiting = true;
        do
            WatchWhileWaiting();
        while (!WaitInQueue(fileName, QueueLook));
    }
    double age = 0;
    if (TakeHandedMarker(fileName, age)) {
        // To every peer a batch is one hold: its maker looked for another
        // spelling of the marker, as every maker does.
        ThisRun.HeldMarkers[marker] = Os().Now() - age;
        if (waiting) ShowWaitText(std::string(26, ' '));
        return;
    }
    FileStamp holder; // the marker the re-tests are counted for
    int reTests = 0;  // the re-tests that found that same holder
    int refusals = 0; // creates refused with no marker there
    int pauses = 0;   // before re-tests, since that holder's first sight
    int vanished = 0; // looks in a row that found no marker the create had
    for (;;) {
        // The create is the test: on a share a look first would leave the
        // marker free for a round trip more, and a node of another machine
        // would never get in between two of this one.
        const Creation made = CreateExclusive(marker, MarkerContent);
        if (made == Creation::Made) {
            if (!OtherSpellingStands(marker)) break;
            // A peer's, spelled otherwise, stood first: it is waited for.
            RemoveFile(marker);
        } else if (made == Creation::Busy) {
            if (++refusals >= ReTests)
                throw Failure("cannot create " + marker + ": refused with no file there");
            Pause(ShortWait);
            continue;
        }
        const FileStamp standing = StampOf(marker);
        if (!standing.present) {
            // Let go meanwhile: the next holder's count and schedule start
            // afresh (where stamps are coarse its marker looks like the last
            // one's, and holders coming and going must never add up to a
            // take-over), and a look that keeps finding nothing where the
            // create found a marker is paced like any re-test.
            holder = FileStamp{};
            reTests = 0;
            if (vanished++ == 0)
                pauses = 0;
            else
                Pause(ReTestPause(pauses++));
            continue;
        }
        vanished = 0;
        // An empty marker counts as none on the screen, but it is waited for
        // like any other: it is mostly a peer's in the making.
        if (standing.size > 0 && !waiting) {
            ShowWaiting();
            waiting = true;
        }
        bool takeOver = false;
        if (standing != holder) {
            // Another node's marker, or one made since: a holder that lets go
            // in the end is given the whole wait.
            holder = standing;
            reTests = 0;
            pauses = 0;
            takeOver = LeftLongAgo(marker, standing);
        } else {
            takeOver = ++reTests >= ReTests;
        }
        if (takeOver) {
            if (holder.size > 0) {
                ShowWaitText("Denied.... inform your sysop !");
                ShowWaitText("Locking regardless...carry on ");
                ShowWaitText(std::string(30, ' '));
                waiting = false;
            }
            // Gone meanwhile or changed, it is looked at afresh.
            RemoveIfUnchanged(marker, holder);
            holder = FileStamp{};
            continue;
        }
        Pause(ReTestPause(pauses++));
    }
    ThisRun.HeldMarkers[marker] = Os().Now();
    // Only once the marker is this node's, so that a race lost on the way
    // leaves the text standing; and unflushed, so that the caller never waits
    // on the line while this node holds it: the next output takes it along.
    if (waiting) ShowWaitText(std::string(26, ' '));
}

void UnlockFile(const std::string& fileName) {
    const std::string marker = LockName(fileName);
    const auto held = ThisRun.HeldMarkers.find(marker);
    if (held != ThisRun.HeldMarkers.end()) {
        const double age = Os().Now() - held->second;
        if (age < HandAlongSpan && HandMarkerAlong(fileName, age)) {
            ThisRun.HeldMarkers.erase(held);
            return;
        }
    }
    SettleHandedMarker(fileName);
    RemoveFile(marker);
    ThisRun.HeldMarkers.erase(marker);
    // Only with the marker gone: the next node's first test finds none.
    LeaveQueue(fileName);
}

void ReleaseHeldLocks() {
    SettleHandedMarkers();
    for (const auto& [marker, since] : ThisRun.HeldMarkers) {
        try {
            RemoveFile(marker);
        } catch (const Failure&) {
            // Left for the next node, which takes it over after its wait.
        }
    }
    ThisRun.HeldMarkers.clear();
    LeaveQueues();
}
