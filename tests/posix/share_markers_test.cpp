// The lock met by what a POSIX share answers: a look at a marker a node of
// another machine has let go of or made again, answered as a stale file
// handle, and markers in the making that one stamp cannot tell apart. The
// share's answers are staged through the Linux table of system calls.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/linux/file_calls.h"
#include "services/file_lock.h"
#include "tests/harness/fixture.h"
#include "tests/harness/lock_run.h"

// On a share, a marker a node of another machine lets go of can answer this
// machine's look with "stale file handle": it is gone, and the wait goes on.
TEST(FileLock, AMarkerGoneStaleOnAShareIsLetGo) {
    LockRun run;
    run.host.Write("LogNow.TXX", "K\r\n");
    // Its spelling known from an earlier wait, as later in a visit.
    ASSERT_TRUE(StampOf(run.marker).present);
    static std::string Marker;
    Marker = run.marker;
    SystemCalls().lstat = [](const char* path, struct stat* into) {
        if (Marker != path) return RealSystemCalls().lstat(path, into);
        SystemCalls().lstat = RealSystemCalls().lstat;
        std::filesystem::remove(Marker);
        errno = ESTALE;
        return -1;
    };
    std::string failure;
    try {
        LockFile(run.file);
    } catch (const Failure& failed) {
        failure = failed.what();
    }
    SystemCalls() = RealSystemCalls();
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(run.host.Exists("LogNow.TXX")) << "this node's marker";
    EXPECT_LT(run.Waited(), 0.2);
    UnlockFile(run.file);
}

namespace {

// A share's view of the marker: every entry of its name has one node number
// and one time (SFTP's whole seconds, the mount's own node number kept for a
// name made again), the second the run began, as the server's clock tells
// it for the directory too; and a look can meet a stale handle while `staleUntil`
// has not come, doing `onStale` the first time.
struct ShareView {
    std::string marker;
    FakePlatform* os = nullptr;
    double staleUntil = -1;
    std::function<void()> onStale;
    int removals = 0;    // of the marker, by this node
    int vanishEvery = 0; // each this many looks find the marker let go
    int looks = 0;
    time_t second = 0;
};
ShareView View;

int CoarseLstat(const char* path, struct stat* into) {
    if (View.marker == path && View.os->now < View.staleUntil) {
        if (View.onStale) std::exchange(View.onStale, nullptr)();
        errno = ESTALE;
        return -1;
    }
    if (View.marker == path && View.vanishEvery > 0 && ++View.looks % View.vanishEvery == 0) {
        errno = ENOENT;
        return -1;
    }
    const int looked = RealSystemCalls().lstat(path, into);
    if (looked == 0 && View.marker == path) {
        into->st_ino = 2;
        into->st_mtim = {.tv_sec = View.second, .tv_nsec = 0};
    }
    return looked;
}

int CountedUnlink(const char* path) {
    if (View.marker == path) ++View.removals;
    return RealSystemCalls().unlink(path);
}

struct ShareRun : ModuleRun {
    std::string file = host.Path("KESTRO.DTE");
    std::string marker = host.Path("KESTRO.DTX");
    ShareRun() {
        View = ShareView{};
        View.marker = marker;
        View.os = &os;
        View.second = time(nullptr);
        SystemCalls().lstat = CoarseLstat;
        SystemCalls().unlink = CountedUnlink;
    }
    ~ShareRun() {
        SystemCalls() = RealSystemCalls();
        View = {};
    }
    double Waited() const { return os.now - 43200; }
    // Another node's marker in the making: a new entry, empty until its write.
    void MadeAgain(double at) {
        os.At(at, [this] {
            std::filesystem::remove(marker);
            host.Write("KESTRO.DTX", "");
        });
    }
};

} // namespace

// Two markers in the making look alike on such a share, so an empty one that
// seems to have stayed so may be a newer one: it is waited for like any
// marker, and never removed while its holders come and go.
TEST(LostRace, AnEmptyMarkerWithAReusedStampIsWaitedForAndNeverRemoved) {
    ShareRun run;
    run.host.Write("KESTRO.DTX", ""); // a peer's, between its create and write
    const double start = run.os.now;
    run.os.At(start + 0.01, [&] { run.host.Write("KESTRO.DTX", "K\r\n"); });
    run.MadeAgain(start + 0.05);
    run.os.At(start + 0.3, [&] { run.host.Write("KESTRO.DTX", "K\r\n"); });
    run.os.At(start + 0.6, [&] { std::filesystem::remove(run.marker); });
    LockFile(run.file);
    EXPECT_EQ(View.removals, 0) << "a live marker was taken for one left empty";
    EXPECT_GE(run.Waited(), 0.6) << "went ahead while a peer held the marker";
    EXPECT_LT(run.Waited(), 0.6 + 0.2);
    EXPECT_EQ(run.host.Read("KESTRO.DTX"), "K\r\n");
    EXPECT_EQ(run.os.local.find("Denied"), std::string::npos);
}

// A stale handle on the look at a marker: the entry went or was replaced
// under the look. Either way the create is tried again, and the visit goes
// on: at once when it went, after the new holder's hold when replaced.
TEST(LostRace, AStaleHandleOnTheMarkersLookIsARetest) {
    struct Case {
        const char* what;
        bool replaced;
        double waited;
    };
    for (const Case c : {Case{"removed", false, 0.0}, Case{"replaced", true, 0.4}}) {
        SCOPED_TRACE(c.what);
        ShareRun run;
        run.host.Write("KESTRO.DTX", "K\r\n");
        View.staleUntil = run.os.now + 1e-6;
        View.onStale = [&run, replaced = c.replaced] {
            std::filesystem::remove(run.marker);
            if (replaced) {
                run.host.Write("KESTRO.DTX", "K\r\n");
                run.os.At(run.os.now + 0.4, [&run] { std::filesystem::remove(run.marker); });
            }
        };
        EXPECT_NO_THROW(LockFile(run.file));
        EXPECT_GE(run.Waited(), c.waited);
        EXPECT_LT(run.Waited(), c.waited + 0.2);
        EXPECT_EQ(run.host.Read("KESTRO.DTX"), "K\r\n");
        EXPECT_EQ(View.removals, 0) << "the peer's marker is its own to remove";
        UnlockFile(run.file);
    }
}

// Peers taking the marker in turn, each for a moment: a look now and then
// finds it let go, and the next holder's marker looks just like the last
// one's. The count of re-tests is one holder's: a marker seen let go starts
// it anew, so holders coming and going within one of the share's seconds
// never add up to the take-over of a live marker.
TEST(LostRace, MarkersChangingHandsWithinOneStampAreNeverTakenOver) {
    ShareRun run;
    run.host.Write("KESTRO.DTX", "K\r\n");
    View.vanishEvery = 4;
    const double start = run.os.now;
    run.os.At(start + 2, [&] {
        View.vanishEvery = 0;
        std::filesystem::remove(run.marker);
    });
    LockFile(run.file);
    EXPECT_EQ(View.removals, 0) << "a live marker was taken over";
    EXPECT_GE(run.Waited(), 2.0) << "went ahead while peers held the marker";
    EXPECT_EQ(run.os.local.find("Denied"), std::string::npos);
    UnlockFile(run.file);
}
