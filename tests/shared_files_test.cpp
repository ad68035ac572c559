// The host's files as the nodes of several machines use them at once: names
// are looked up in the directory's listing once a run, not at every lock test,
// and a record is read as the disk holds it, in whatever blocks the disk reads.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "driver/file_lock.h"
#include "platform/files.h"
#include "tests/fixture.h"
#include "tests/notices.h"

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

// Every name missing in its spelling (the marker, Player.Dat in another
// case, a news file not yet made) is looked for in one listing a run.
TEST(SharedFiles, LockTestsOnAShareListTheDirectoryOnceARun) {
    ModuleRun run;
    run.host.Write("PLAYER.DAT", "players");
    const std::string file = run.host.Path("KESTRO.DTE");
    const DirectoryOpens opens(run.host.dir);
    for (int use = 0; use < 20; ++use) {
        LockFile(file);
        EXPECT_EQ(FileSize(run.host.Path("Player.Dat")), 7) << "found in another case";
        EXPECT_EQ(FileSize(run.host.Path("LogNow.TXT")), -1);
        UnlockFile(file);
    }
    EXPECT_EQ(opens.Count(), 1) << "one listing for the marker, Player.Dat and LogNow.TXT";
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
        {"absent, and so it stays", "", "KESTRO.DTX", "kestro.dtx", "KESTRO.DTX", "KESTRO.DTX"},
        {"absent, made under another spelling and asked so", "", "3RDPARTY.DAT", "3rdparty.dat",
         "3rdparty.dat", "3rdparty.dat"},
        {"absent, made, then asked in a third spelling", "", "LogNow.TXT", "LOGNOW.TXT",
         "lognow.txt", "LOGNOW.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostDir host;
        ForgetFoundNames();
        if (*c.before) host.Write(c.before, "x");
        ResolvePath(host.Path(c.asked));
        if (*c.madeMeanwhile) host.Write(c.madeMeanwhile, "y");
        EXPECT_EQ(ResolvePath(host.Path(c.askedAgain)), host.Path(c.foundAgain));
    }
    HostDir host;
    ForgetFoundNames();
    ResolvePath(host.Path("KESTRO.DTX"));
    host.Write("kestro.dtx", "K\r\n");
    ForgetFoundNames();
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
