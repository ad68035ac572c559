// A directory listing that fails part way (a disk error, a network file
// system gone stale, no descriptor left) must stop the run with its reason:
// taken for the end of the directory, it would hide a name spelt in another
// case, and a write would then make a second file the game never reads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/harness/file_faults.h"
#include "tests/harness/fixture.h"

namespace {

TEST(DirectoryListing, NamesAreSortedWithoutDotsAndAMissingDirectoryHasNone) {
    HostDir host;
    for (const char* name : {"b.dat", "A.DAT", "C.txt"})
        host.Write(name, "x");
    EXPECT_EQ(DirectoryNames(host.dir.string()),
              (std::vector<std::string>{"A.DAT", "C.txt", "b.dat"}));
    EXPECT_TRUE(DirectoryNames(host.Path("none")).empty());
    EXPECT_TRUE(DirectoryNames(host.Path("C.txt")).empty()) << "a file is no directory";
    EXPECT_EQ(ResolvePath(host.Path("none/x.dat")), host.Path("none/x.dat"));
}

struct FaultCase {
    const char* what;
    ListingError error;
    bool atOpen; // else after `entries` names
    int entries;
    std::string reason;
    std::function<void(const HostDir&)> run;
    bool bothSystems; // else where names are found by a listing alone (Linux)
};

// Windows finds a file in any case with no listing, so a listing's fault
// reaches only a lookup of a name that is not there.
TEST(DirectoryListing, AListingThatFailsIsAFailureWithItsReason) {
    const auto list = [](const HostDir& host) { DirectoryNames(host.dir.string()); };
    // The mail file is there as MAIL3.DAT: a lookup cut short before it would
    // append to a new mail3.dat.
    const auto append = [](const HostDir& host) {
        AppendToFile(host.Path("mail3.dat"), "`}1\r\n");
    };
    // None there yet: a lookup cut short must not pass for "none in any case".
    const auto appendNew = [](const HostDir& host) {
        AppendToFile(host.Path("mail5.dat"), "`}1\r\n");
    };
    const auto size = [](const HostDir& host) { FileSize(host.Path("player.dat")); };
#ifdef _WIN32
    const bool caseBlindSystem = true;
#else
    const bool caseBlindSystem = false;
#endif
    const std::vector<FaultCase> cases = {
        {"listing, read fails after two names", ListingError::Io, false, 2, "cannot read", list,
         true},
        {"listing, no handle left", ListingError::NoHandleLeft, true, 0, "cannot open", list, true},
        {"new mail file, read fails after a name", ListingError::Stale, false, 1, "cannot read",
         appendNew, true},
        {"mail append, read fails at once", ListingError::Stale, false, 0, "cannot read", append,
         false},
        {"mail append, directory not readable", ListingError::Denied, true, 0, "cannot open",
         append, false},
        {"size of a file in another case", ListingError::Io, false, 1, "cannot read", size, false},
    };
    for (const FaultCase& c : cases) {
        if (caseBlindSystem && !c.bothSystems) continue;
        SCOPED_TRACE(c.what);
        HostDir host;
        host.Write("MAIL3.DAT", "");
        host.Write("Player.Dat", PlayerBytes("Barak", 3, 0));
        host.Write("LogNow.TXT", "");
        std::string message;
        {
            FailedListing armed(c.error, c.atOpen, c.entries);
            try {
                c.run(host);
            } catch (const Failure& failure) {
                message = failure.what();
            }
        }
        EXPECT_EQ(message, c.reason + " " + host.dir.string() + ": " + ErrorSaid(c.error));
        if (!caseBlindSystem) {
            EXPECT_FALSE(host.Exists("mail3.dat")) << "no second spelling";
        }
        EXPECT_FALSE(host.Exists("mail5.dat")) << "nothing made on a lookup cut short";
        EXPECT_EQ(host.Read("MAIL3.DAT"), "");
    }
}

} // namespace
