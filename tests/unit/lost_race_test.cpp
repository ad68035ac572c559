// A share with no "already exists" (SFTP, and so sshfs) answers an exclusive
// create that lost its race with "permission denied", and the node that won
// may have let go before the loser looks; on Windows a marker deleted while
// its peer still has it open refuses a create the same way, its entry still
// listed. A directory this user may not write refuses with no entry there.
// The faults are staged through the file services' table of system calls.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "services/file_lock.h"
#include "tests/harness/file_faults.h"
#include "tests/harness/fixture.h"

namespace {

struct RaceRun : ModuleRun {
    std::string file = host.Path("KESTRO.DTE");
    std::string marker = host.Path("KESTRO.DTX");
    RefusedCreates refused;
    RaceRun(int failures, Refusal how) : refused(marker, failures, how) {}
};

} // namespace

// Lost, the race is waited out like any re-test; refused every time with no
// marker ever there, it is the file system's refusal and a failure, after
// the whole wait and not for ever; the directory's refusal and any other
// error are a failure at once.
TEST(LostRace, ARefusalWithNoMarkerThereIsALostRaceUntilItLastsTheWholeWait) {
    struct Case {
        const char* what;
        int failures;
        Refusal how;
        bool made;
        double waited;
        int tries;
    };
    const Case cases[] = {
        {"lost three times", 3, Refusal::LostRace, true, 0.3, 4},
        {"refused for good", 1000, Refusal::LostRace, false, 2.9, 30},
        {"the directory's refusal", 1000, Refusal::Directory, false, 0.0, 1},
        {"another error", 1000, Refusal::Other, false, 0.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaceRun run(c.failures, c.how);
        if (c.made) {
            LockFile(run.file);
            EXPECT_EQ(run.host.Read("KESTRO.DTX"), "K\r\n");
            UnlockFile(run.file);
        } else {
            EXPECT_THROW(LockFile(run.file), Failure);
            EXPECT_FALSE(run.host.Exists("KESTRO.DTX"));
        }
        EXPECT_NEAR(run.os.now - 43200, c.waited, 0.01);
        EXPECT_EQ(run.refused.Tries(), c.tries);
        EXPECT_EQ(run.os.local.find("Waiting"), std::string::npos)
            << "no marker stood: nothing to wait for on the screen";
    }
}
