// Nodes as processes of their own at one lock: the queue's kernel lock and
// the marker between them. POSIX processes (fork), so Linux alone.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_queue.h"
#include "platform/files.h"
#include "services/file_lock.h"
#include "tests/harness/lock_run.h"

// Each by a path of its own to the directory, as nodes of two machines reach a
// share: the nodes of one machine take turns before they race for the marker.
TEST(FileLock, TwoProcessesRacingAreNeverBothInside) {
    HostDir host;
    const std::string alias = host.dir.string() + ".alias";
    std::filesystem::create_directory_symlink(host.dir, alias);
    const std::string inside = host.Path("inside");
    const int rounds = 150;
    auto node = [&](int n) -> int {
        const std::string file = (n == 0 ? host.dir.string() : alias) + "/Shared.DAT";
        FakePlatform os;
        os.sleepForReal = true;
        SetPlatform(&os);
        int overlaps = 0;
        for (int i = 0; i < rounds; ++i) {
            LockFile(file);
            if (CreateExclusive(inside, "x") != Creation::Made) ++overlaps;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            RemoveFile(inside);
            UnlockFile(file);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return overlaps;
    };
    pid_t children[2];
    for (int n = 0; n < 2; ++n) {
        children[n] = fork();
        ASSERT_GE(children[n], 0);
        if (children[n] == 0) _exit(node(n) == 0 ? 0 : 1);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "both nodes were inside at once";
    }
    std::filesystem::remove(alias);
}

// Another node of the module holds the file's queue: this one waits behind
// it without a look at the marker, then goes ahead as soon as that node lets
// go, whether by its unlock or by its end (killed, the kernel lets go).
TEST(FileLock, ANodeWaitsInTheFilesQueueBehindAnother) {
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "holder killed" : "holder unlocks");
        LockRun run;
        run.host.Write("LogNow.TXT", "news\r\n");
        int told[2];
        ASSERT_EQ(pipe(told), 0);
        const pid_t other = fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            const char byte = WaitInQueue(run.file, 0) ? 'y' : 'n';
            if (write(told[1], &byte, 1) != 1) _exit(1);
            if (killed) pause();
            usleep(300000);
            LeaveQueue(run.file);
            _exit(0);
        }
        char byte = 0;
        ASSERT_EQ(read(told[0], &byte, 1), 1);
        ASSERT_EQ(byte, 'y');
        std::thread killer;
        if (killed)
            killer = std::thread([other] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                kill(other, SIGKILL);
            });
        const auto began = std::chrono::steady_clock::now();
        LockFile(run.file);
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (killer.joinable()) killer.join();
        waitpid(other, nullptr, 0);
        EXPECT_GE(waited, 0.25) << "the marker made behind another node";
        EXPECT_LT(waited, 2.0);
        EXPECT_EQ(Count(run.os.local, Waiting), 1U);
        EXPECT_EQ(run.Row20(), "") << "the wait text is blanked";
        EXPECT_EQ(run.host.Read("LogNow.TXX"), "K\r\n");
        UnlockFile(run.file);
        close(told[0]);
        close(told[1]);
    }
}

// Nodes come to the front in the order they came, however often each looks
// at its line meanwhile: a wait made again would lose its place.
TEST(FileLock, TheQueueServesNodesInTheOrderTheyCame) {
    LockRun run;
    run.host.Write("LogNow.TXT", "news\r\n");
    ASSERT_TRUE(WaitInQueue(run.file, 0));
    int order[2];
    ASSERT_EQ(pipe(order), 0);
    std::vector<pid_t> nodes;
    for (char n = '0'; n < '4'; ++n) {
        int told[2];
        ASSERT_EQ(pipe(told), 0);
        const pid_t node = fork();
        ASSERT_GE(node, 0);
        if (node == 0) {
            LeaveQueues(); // the parent's open description holds the parent's lock
            // Told once its wait has gone on a while: it is in the kernel's
            // queue by then.
            bool front = WaitInQueue(run.file, 0) || WaitInQueue(run.file, 0.05);
            if (write(told[1], "w", 1) != 1) _exit(1);
            while (!front)
                front = WaitInQueue(run.file, 0.01);
            if (write(order[1], &n, 1) != 1) _exit(1);
            LeaveQueue(run.file);
            _exit(0);
        }
        nodes.push_back(node);
        char byte = 0;
        ASSERT_EQ(read(told[0], &byte, 1), 1);
        close(told[0]);
        close(told[1]);
    }
    // Time for every node to look at its line many times over.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    LeaveQueue(run.file);
    std::string served;
    for (size_t i = 0; i < nodes.size(); ++i) {
        char n = 0;
        ASSERT_EQ(read(order[0], &n, 1), 1);
        served += n;
    }
    for (pid_t node : nodes)
        waitpid(node, nullptr, 0);
    EXPECT_EQ(served, "0123");
    close(order[0]);
    close(order[1]);
}
