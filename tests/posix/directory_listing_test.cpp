// A directory listing that fails part way (a disk error, a network file
// system gone stale, no descriptor left) must stop the run with its reason:
// taken for the end of the directory, it would hide a name spelt in another
// case, and a write would then make a second file the game never reads.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/linux/file_calls.h"
#include "tests/harness/fixture.h"

namespace {

// The fault put in through the file services' table of system calls.
struct ListingFault {
    int error = 0;       // 0: no fault
    bool atOpen = false; // opendir fails; else readdir, after `entries` names
    int entries = 0;
} Fault;
int EntriesGiven = 0;

DIR* FaultyOpendir(const char* name) {
    EntriesGiven = 0;
    if (Fault.atOpen) {
        errno = Fault.error;
        return nullptr;
    }
    return RealSystemCalls().opendir(name);
}

dirent* FaultyReaddir(DIR* dir) {
    if (!Fault.atOpen && EntriesGiven == Fault.entries) {
        errno = Fault.error;
        return nullptr;
    }
    ++EntriesGiven;
    return RealSystemCalls().readdir(dir);
}

struct FaultArmed {
    explicit FaultArmed(const ListingFault& fault) {
        Fault = fault;
        SystemCalls().opendir = FaultyOpendir;
        SystemCalls().readdir = FaultyReaddir;
    }
    ~FaultArmed() {
        SystemCalls() = RealSystemCalls();
        Fault = {};
    }
    FaultArmed(const FaultArmed&) = delete;
    FaultArmed& operator=(const FaultArmed&) = delete;
};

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
    ListingFault fault;
    std::string reason;
    std::function<void(const HostDir&)> run;
};

TEST(DirectoryListing, AListingThatFailsIsAFailureWithItsReason) {
    const auto list = [](const HostDir& host) { DirectoryNames(host.dir.string()); };
    // The mail file is there as MAIL3.DAT: a lookup cut short before it would
    // append to a new mail3.dat.
    const auto append = [](const HostDir& host) {
        AppendToFile(host.Path("mail3.dat"), "`}1\r\n");
    };
    const auto size = [](const HostDir& host) { FileSize(host.Path("player.dat")); };
    const std::vector<FaultCase> cases = {
        {"listing, read fails after two names", {EIO, false, 2}, "cannot read", list},
        {"listing, no descriptor left", {EMFILE, true, 0}, "cannot open", list},
        {"mail append, read fails at once", {ESTALE, false, 0}, "cannot read", append},
        {"mail append, directory not readable", {EACCES, true, 0}, "cannot open", append},
        {"size of a file in another case", {EIO, false, 1}, "cannot read", size},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        HostDir host;
        host.Write("MAIL3.DAT", "");
        host.Write("Player.Dat", PlayerBytes("Barak", 3, 0));
        host.Write("LogNow.TXT", "");
        std::string message;
        {
            FaultArmed armed(c.fault);
            try {
                c.run(host);
            } catch (const Failure& failure) {
                message = failure.what();
            }
        }
        EXPECT_EQ(message,
                  c.reason + " " + host.dir.string() + ": " + std::strerror(c.fault.error));
        EXPECT_FALSE(host.Exists("mail3.dat")) << "no second spelling";
        EXPECT_EQ(host.Read("MAIL3.DAT"), "");
    }
}

} // namespace
