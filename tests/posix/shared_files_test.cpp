// The host's files as the nodes of several machines use them at once: a
// spelling found is kept for the run, an absence never is, and a record is
// read whole wherever it falls in the disk's blocks.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "services/file_lock.h"
#include "tests/harness/fixture.h"
#include "tests/harness/notices.h"

namespace {

namespace fs = std::filesystem;

// Counts the opens of a directory (a listing starts with one) from here on.
struct DirectoryOpens {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    explicit DirectoryOpens(const fs::path& dir) {
        inotify_add_watch(fd, dir.c_str(), IN_OPEN | IN_ONLYDIR);
    }
    ~DirectoryOpens() { close(fd); }
    int Count() const {
        int opens = 0;
        TakeNotices(fd,
                    [&](const inotify_event& event) { opens += event.mask & IN_ISDIR ? 1 : 0; });
        return opens;
    }
};

} // namespace

// A spelling once found is used for the rest of the run without a listing;
// a name found absent is looked for again at each look, as a peer may have
// made it since in any case.
TEST(SharedFiles, AFoundSpellingCostsNoListingAndAnAbsenceIsLookedForAgain) {
    HostDir host;
    ResetFileService();
    host.Write("PLAYER.DAT", "players");
    const DirectoryOpens opens(host.dir);
    for (int use = 0; use < 20; ++use)
        EXPECT_EQ(FileSize(host.Path("Player.Dat")), 7) << "found in another case";
    EXPECT_EQ(opens.Count(), 1) << "one listing for Player.Dat";
    for (int use = 0; use < 3; ++use) {
        EXPECT_EQ(FileSize(host.Path("LogNow.TXT")), -1);
        EXPECT_EQ(opens.Count(), 1) << "a listing at each look for a name absent";
    }
}

TEST(SharedFiles, TheSpellingFoundHoldsForTheRun) {
    struct Case {
        const char* what;
        const char* before; // on the disk at the first look; "" for nothing
        const char* asked;
        const char* madeMeanwhile; // by another program after the first look
        const char* askedAgain;
        const char* foundAgain;
    };
    const Case cases[] = {
        {"found in another case", "PLAYER.DAT", "Player.Dat", "Player.Dat", "Player.Dat",
         "PLAYER.DAT"},
        {"absent, then made by a peer in another case", "", "KESTRO.DTX", "kestro.dtx",
         "KESTRO.DTX", "kestro.dtx"},
        {"absent, made under another spelling and asked so", "", "3RDPARTY.DAT", "3rdparty.dat",
         "3rdparty.dat", "3rdparty.dat"},
        {"absent, made, then asked in a third spelling", "", "LogNow.TXT", "LOGNOW.TXT",
         "lognow.txt", "LOGNOW.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostDir host;
        ResetFileService();
        if (*c.before) host.Write(c.before, "x");
        ResolvePath(host.Path(c.asked));
        if (*c.madeMeanwhile) host.Write(c.madeMeanwhile, "y");
        EXPECT_EQ(ResolvePath(host.Path(c.askedAgain)), host.Path(c.foundAgain));
    }
    HostDir host;
    ResetFileService();
    ResolvePath(host.Path("KESTRO.DTX"));
    host.Write("kestro.dtx", "K\r\n");
    ResetFileService();
    EXPECT_EQ(ResolvePath(host.Path("KESTRO.DTX")), host.Path("kestro.dtx")) << "a new run looks";
}

TEST(SharedFiles, RecordsReadWholeWhereverTheyFallInTheDisksBlocks) {
    HostDir host;
    std::string content;
    for (int i = 0; i < 9000; ++i)
        content += static_cast<char>('A' + i % 23);
    host.Write("R.DAT", content);
    struct Case {
        int size;
        int64_t number;
    };
    // Inside a block, across the boundary at 4096, in the last short block,
    // cut by the end, past it.
    const Case cases[] = {{4, 1},    {236, 3},  {236, 18}, {4, 1024}, {4, 1025},
                          {236, 38}, {100, 90}, {236, 39}, {4, 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, record " + std::to_string(c.number));
        const size_t offset = static_cast<size_t>(c.number - 1) * static_cast<size_t>(c.size);
        std::string expected =
            offset < content.size() ? content.substr(offset, static_cast<size_t>(c.size)) : "";
        expected.resize(static_cast<size_t>(c.size), '\0');
        EXPECT_EQ(ReadRecord(host.Path("r.dat"), c.size, c.number), expected);
    }
}
