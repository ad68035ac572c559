// The marker handed along the queue, between nodes as processes of their
// own: who takes it, when a holder removes it after all, and that a peer
// keeping to the marker alone never finds two inside. POSIX processes
// (fork), so Linux alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_queue.h"
#include "platform/files.h"
#include "services/file_lock.h"
#include "tests/harness/lock_run.h"

namespace {

// A node of the module waiting in the file's queue, as a process of its own:
// it tells the parent once it waits, and what it was handed at the front.
struct Waiter {
    pid_t pid = -1;
    int told[2] = {-1, -1};

    explicit Waiter(const std::string& file) {
        if (pipe(told) != 0) return;
        pid = fork();
        if (pid != 0) return;
        // A queue of its own: the parent's open description holds the
        // parent's lock.
        LeaveQueues();
        bool front = WaitInQueue(file, 0);
        if (write(told[1], "w", 1) != 1) _exit(1);
        while (!front)
            front = WaitInQueue(file, 5);
        double age = -1;
        const bool handed = TakeHandedMarker(file, age);
        char report[32];
        const int length = std::snprintf(report, sizeof report, "%c%.2f", handed ? 'y' : 'n', age);
        if (write(told[1], report, static_cast<size_t>(length)) != length) _exit(1);
        LeaveQueue(file);
        _exit(0);
    }
    void AwaitWaiting() const {
        char byte = 0;
        ASSERT_EQ(read(told[0], &byte, 1), 1);
    }
    std::string Report() {
        char report[32] = {};
        const ssize_t got = read(told[0], report, sizeof report - 1);
        waitpid(std::exchange(pid, -1), nullptr, 0);
        return got > 0 ? std::string(report, static_cast<size_t>(got)) : "";
    }
    ~Waiter() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(told[0]);
        close(told[1]);
    }
};

} // namespace

// A young marker goes to the node waiting, standing, with its age; one that
// stood too long for a batch is removed, and the next node makes its own.
TEST(HandAlong, TheNextNodeIsHandedAYoungMarkerOnly) {
    struct Case {
        double held; // seconds since the marker was made
        const char* report;
        bool standing;
    } cases[] = {{0.25, "y0.25", true}, {1.5, "n-1.00", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        LockRun run;
        run.host.Write("LogNow.TXT", "news\r\n");
        LockFile(run.file);
        Waiter waiter(run.file);
        ASSERT_GT(waiter.pid, 0);
        waiter.AwaitWaiting();
        run.os.now += c.held;
        UnlockFile(run.file);
        EXPECT_EQ(waiter.Report(), c.report);
        EXPECT_EQ(run.host.Exists("LogNow.TXX"), c.standing);
        std::filesystem::remove(run.marker);
    }
}

// A node that said it waits but is not at the front when the holder lets
// go (it is looking at its caller's line): after a grace the holder takes the
// queue back, and the marker is its own to remove.
TEST(HandAlong, AHolderNobodyComesAfterKeepsTheQueue) {
    LockRun run;
    run.host.Write("LogNow.TXT", "news\r\n");
    ASSERT_TRUE(WaitInQueue(run.file, 0));
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    const pid_t idle = fork();
    ASSERT_GE(idle, 0);
    if (idle == 0) {
        LeaveQueues();
        const char byte = WaitInQueue(run.file, 0) ? 'y' : 'n';
        if (write(told[1], &byte, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(told[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'n') << "the queue was this process's";
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(HandMarkerAlong(run.file, 0.1));
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_LT(took, 1.5);
    Waiter later(run.file);
    ASSERT_GT(later.pid, 0);
    later.AwaitWaiting();
    kill(idle, SIGKILL);
    waitpid(idle, nullptr, 0);
    LeaveQueue(run.file);
    EXPECT_EQ(later.Report(), "n-1.00") << "a baton left behind";
    close(told[0]);
    close(told[1]);
}

// Nodes of one machine taking the lock in turn hand the marker along, while
// a peer that knows the marker alone (another machine's node, the host)
// takes it too: never two inside, the peer never waits out its patience,
// and no marker is left.
TEST(HandAlong, ABatchIsOneHoldToAPeerKeepingToTheMarker) {
    HostDir host;
    const std::string file = host.Path("Shared.DAT");
    const std::string marker = host.Path("Shared.DAX");
    const std::string inside = host.Path("inside");
    host.Write("Shared.DAT", "");
    const int nodes = 4, rounds = 60;
    // Each node's holds, a line each: the marker's number and time.
    auto log = [&](int n) { return host.Path("holds" + std::to_string(n)); };
    auto node = [&](int n) -> int {
        FakePlatform os;
        os.sleepForReal = true;
        SetPlatform(&os);
        std::ofstream holds(log(n));
        int faults = 0;
        for (int i = 0; i < rounds; ++i) {
            LockFile(file);
            if (CreateExclusive(inside, "x") != Creation::Made) ++faults;
            struct stat st {};
            if (lstat(marker.c_str(), &st) != 0) ++faults;
            holds << st.st_ino << ' ' << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec << '\n';
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            RemoveFile(inside);
            UnlockFile(file);
        }
        return faults;
    };
    // The marker's protocol as a peer without the queue keeps it: exclusive
    // create, a look again each millisecond, two seconds of patience.
    auto peer = [&]() -> int {
        int faults = 0;
        for (int i = 0; i < 40; ++i) {
            const auto began = std::chrono::steady_clock::now();
            int fd = -1;
            while ((fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644)) < 0) {
                if (errno != EEXIST) return 100;
                if (std::chrono::steady_clock::now() - began > std::chrono::seconds(2)) return 100;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (write(fd, "K\r\n", 3) != 3) ++faults;
            close(fd);
            if (CreateExclusive(inside, "x") != Creation::Made) ++faults;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            RemoveFile(inside);
            unlink(marker.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return faults;
    };
    std::vector<pid_t> children;
    for (int n = 0; n <= nodes; ++n) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(n == nodes ? std::min(peer(), 100) : std::min(node(n), 100));
        children.push_back(child);
    }
    // A node left waiting for good is a fault too, not a test that never ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (pid_t child : children) {
        int status = 0;
        pid_t ended = 0;
        while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (ended == 0) {
            for (pid_t each : children)
                kill(each, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "a node never ended";
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << (child == children.back() ? "the peer" : "a node")
            << (WEXITSTATUS(status) == 100 ? " waited out its patience"
                                           : " was inside with another");
    }
    EXPECT_FALSE(host.Exists("Shared.DAX")) << "a marker left behind";
    // A marker seen by two nodes' holds was handed along.
    std::map<std::string, std::set<int>> holders;
    for (int n = 0; n < nodes; ++n) {
        std::ifstream holds(log(n));
        for (std::string line; std::getline(holds, line);)
            holders[line].insert(n);
    }
    size_t handed = 0;
    for (const auto& [stamp, by] : holders)
        handed += by.size() > 1 ? 1U : 0U;
    EXPECT_GT(handed, 0U) << "no marker was ever handed along";
}
