// A share with no "already exists" (SFTP, and so sshfs) answers an exclusive
// create that lost its race with "permission denied", and the node that won
// may have let go before the loser looks. The race is staged here through
// the file services' table of system calls.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/linux/file_calls.h"
#include "services/file_lock.h"
#include "tests/harness/fixture.h"

namespace {

// Exclusive creates of `target` fail `failures` times with `error`.
struct StagedRefusals {
    std::string target;
    int failures = 0;
    int error = EPERM;
    int tries = 0;
};
StagedRefusals Staged;

int RefusingOpen(const char* path, int flags, mode_t mode) {
    if ((flags & O_EXCL) != 0 && Staged.target == path) {
        ++Staged.tries;
        if (Staged.failures > 0) {
            --Staged.failures;
            errno = Staged.error;
            return -1;
        }
    }
    return RealSystemCalls().open(path, flags, mode);
}

struct RaceRun : ModuleRun {
    std::string file = host.Path("KESTRO.DTE");
    std::string marker = host.Path("KESTRO.DTX");
    explicit RaceRun(int failures, int error = EPERM) {
        Staged = {.target = marker, .failures = failures, .error = error};
        SystemCalls().open = RefusingOpen;
    }
    ~RaceRun() {
        SystemCalls() = RealSystemCalls();
        Staged = {};
    }
};

} // namespace

// Lost, the race is waited out like any re-test; refused every time with no
// marker ever there, it is the file system's refusal and a failure, after
// the whole wait and not for ever; any other error is a failure at once.
TEST(LostRace, ARefusalWithNoMarkerThereIsALostRaceUntilItLastsTheWholeWait) {
    struct Case {
        const char* what;
        int failures;
        int error;
        bool made;
        double waited;
        int tries;
    };
    const Case cases[] = {
        {"lost three times", 3, EPERM, true, 0.3, 4},
        {"refused for good", 1000, EPERM, false, 2.9, 30},
        {"another error", 1000, EIO, false, 0.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaceRun run(c.failures, c.error);
        if (c.made) {
            LockFile(run.file);
            EXPECT_EQ(run.host.Read("KESTRO.DTX"), "K\r\n");
            UnlockFile(run.file);
        } else {
            EXPECT_THROW(LockFile(run.file), Failure);
            EXPECT_FALSE(run.host.Exists("KESTRO.DTX"));
        }
        EXPECT_NEAR(run.os.now - 43200, c.waited, 0.01);
        EXPECT_EQ(Staged.tries, c.tries);
        EXPECT_EQ(run.os.local.find("Waiting"), std::string::npos)
            << "no marker stood: nothing to wait for on the screen";
    }
}
