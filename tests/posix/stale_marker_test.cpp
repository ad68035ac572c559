// The lock met by what only a POSIX share answers: a look at a marker a
// node of another machine has let go of, answered as a stale file handle.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/linux/file_calls.h"
#include "services/file_lock.h"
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
