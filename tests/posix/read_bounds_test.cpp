// How much of a file grown to gigabytes (sparse here, as a fault or a prank
// leaves one) a run reads: what it needs of it and no more, counted at the
// file services' system calls, while the run goes on as with the real file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>

#include "door/door_state.h"
#include "host/player_record.h"
#include "platform/files.h"
#include "platform/linux/file_calls.h"
#include "services/caller.h"
#include "services/run_state.h"
#include "services/settings.h"
#include "tests/harness/call_start.h"
#include "tests/harness/fixture.h"

namespace {

constexpr int64_t TwoGiB = int64_t{2} << 30;

// A file of `content` that runs on, a hole of no disk, to `size` bytes.
void WriteSparse(const HostDir& host, const std::string& name, const std::string& content,
                 int64_t size) {
    host.Write(name, content);
    ASSERT_EQ(truncate(host.Path(name).c_str(), static_cast<off_t>(size)), 0);
}

// The bytes read from files whose name ends in `Name`, counted at the system
// calls while armed.
struct ReadCount {
    static inline std::string Name;
    static inline std::set<int> Open;
    static inline int64_t Bytes = 0;

    static bool Counted(const char* path) {
        const std::string p = path;
        return p.size() >= Name.size() && p.compare(p.size() - Name.size(), Name.size(), Name) == 0;
    }
    static int CountedOpen(const char* path, int flags, mode_t mode) {
        const int fd = RealSystemCalls().open(path, flags, mode);
        if (fd >= 0 && Counted(path)) Open.insert(fd);
        return fd;
    }
    static int CountedClose(int fd) {
        Open.erase(fd);
        return RealSystemCalls().close(fd);
    }
    static ssize_t Add(int fd, ssize_t n) {
        if (n > 0 && Open.count(fd)) Bytes += n;
        return n;
    }
    static ssize_t CountedRead(int fd, void* into, size_t count) {
        return Add(fd, RealSystemCalls().read(fd, into, count));
    }
    static ssize_t CountedPread(int fd, void* into, size_t count, off_t at) {
        return Add(fd, RealSystemCalls().pread(fd, into, count, at));
    }

    explicit ReadCount(const std::string& name) {
        Name = name;
        Open.clear();
        Bytes = 0;
        SystemCalls().open = CountedOpen;
        SystemCalls().close = CountedClose;
        SystemCalls().read = CountedRead;
        SystemCalls().pread = CountedPread;
    }
    ~ReadCount() { SystemCalls() = RealSystemCalls(); }
    ReadCount(const ReadCount&) = delete;
    ReadCount& operator=(const ReadCount&) = delete;
};

} // namespace

// A file grown to gigabytes (here sparse, as a fault or a prank leaves one)
// costs the run no more than the file it should be: only what the run needs
// of it is read, and the run goes on as with the real file.
TEST(ReadBounds, AFileGrownToGigabytesIsReadNoFurtherThanTheRunNeeds) {
    const int64_t candidates = int64_t{RivalCandidates} * PlayerRecordSize;
    struct Row {
        const char* what;
        const char* file;
        int64_t most; // bytes of it read at most
    };
    const Row rows[] = {
        {"DOOR32.SYS: its first lines", "DOOR32.SYS", 4096},
        {"Player.Dat: the rival's candidates, the caller among them", "Player.Dat", candidates},
        {"Player.Dat: the candidates and the caller's record past them", "Player.Dat",
         candidates + PlayerRecordSize},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CallStart run;
        int expectedLevel = 9;
        if (row.file == std::string("DOOR32.SYS")) {
            WriteSparse(run.host, "DOOR32.SYS", "2\r\n7\r\n", TwoGiB);
        } else if (row.most == candidates) {
            WriteSparse(run.host, "Player.Dat", run.host.Read("Player.Dat"), TwoGiB);
        } else {
            // The highest player number a drop file may give, its record far
            // into the file.
            const int64_t record = 32767;
            std::string bytes = run.host.Read("Player.Dat");
            bytes.resize(static_cast<size_t>((record - 1) * PlayerRecordSize), '\0');
            WriteSparse(run.host, "Player.Dat", bytes + PlayerBytes("Far", 44, 0), TwoGiB);
            run.host.Write("INFO.1", DropFile(DropFields{.player = 32766, .speed = "38400"}));
            expectedLevel = 44;
        }
        ReadCount count(row.file);
        run.Start();
        EXPECT_LE(count.Bytes, row.most);
        EXPECT_GT(count.Bytes, 0);
        EXPECT_EQ(Caller.CallerLevel, expectedLevel);
        EXPECT_EQ(run.os.mappedPorts[1].door32.handle, 7);
        EXPECT_EQ(ThisRun.Players.substr(PlayerRecordSize + 1, 5), "Barak") << "the candidates";
        EXPECT_FALSE(run.host.Exists("DEBUG.MUL")) << run.host.Read("DEBUG.MUL");
    }
}

TEST(ReadBounds, TheCheckReadsTheTailOfAnErrorLogGrownToGigabytes) {
    ModuleRun run;
    WriteSparse(run.host, "DEBUG.MUL", "Invalid Baudrate Error!   Date >12-01-2026 10:00:00\r\n",
                TwoGiB);
    {
        ReadCount count("DEBUG.MUL");
        run.Run(" --check");
        EXPECT_LE(count.Bytes, 65536);
    }
    EXPECT_NE(run.os.standardOutput.find("DEBUG.MUL: 2147483648 bytes, the last: ... (at least "
                                         "65536 characters)\n"),
              std::string::npos)
        << run.os.standardOutput;

    // Where the tail holds a whole last line, that line.
    std::string log(100000, 'o');
    log += "\r\nInvalid Baudrate Error!   Date >12-01-2026 10:00:00\r\n";
    run.host.Write("DEBUG.MUL", log);
    run.os.standardOutput.clear();
    run.Run(" --check");
    EXPECT_NE(run.os.standardOutput.find(
                  "DEBUG.MUL: 100055 bytes, the last: Invalid Baudrate Error!   Date >12-01-2026 "
                  "10:00:00\n"),
              std::string::npos)
        << run.os.standardOutput;
}
