/*
 * Checks the platform's file helpers on real files: lookup in any case, fixed-size records,
 * replacement, exclusive creation and a failed append. Each test has its own HostDir, acts through
 * the helpers and then reads the directory back through the host, so the result on disk is tested
 * as well as the return value.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/files.h"
#include "tests/fixture.h"

TEST(Files, NamesAreFoundWithoutRegardToCase) {
    HostDir host;
    host.Write("3RDPARTY.DAT", "list");
    EXPECT_EQ(ReadWholeFile(host.Path("3rdparty.dat")), "list");
    EXPECT_EQ(FileSize(host.Path("3rdParty.Dat")), 4);
    AppendToFile(host.Path("3rdparty.dat"), "+");
    EXPECT_EQ(host.Read("3RDPARTY.DAT"), "list+");
    EXPECT_FALSE(host.Exists("3rdparty.dat")) << "no second spelling beside the first";
    // A missing file is an answer, -1, while a missing directory is a failure and throws.
    EXPECT_EQ(FileSize(host.Path("none.dat")), -1);
    EXPECT_THROW(FileSize(host.Path("no-such-dir/x")), Failure);
}

TEST(Files, RecordsPastTheEndReadAsZerosAndWritesLeaveZeroGaps) {
    HostDir host;
    const std::string file = host.Path("R.DAT");
    EXPECT_EQ(ReadRecord(file, 4, 3), std::string(4, '\0')) << "missing file";
    // Records count from 1: record 3 of 4 bytes starts at (3 - 1) * 4 = 8, so bytes 0 to 7 become
    // the zero gap.
    WriteRecord(file, 4, 3, "abcd");
    EXPECT_EQ(host.Read("R.DAT"), std::string(8, '\0') + "abcd");
    EXPECT_EQ(ReadRecord(file, 4, 3), "abcd");
    EXPECT_EQ(ReadRecord(file, 4, 9), std::string(4, '\0'));
}

TEST(Files, ReplaceIsWholeAndExclusiveCreateNeverOverwrites) {
    HostDir host;
    host.Write("L.DAT", "old");
    // The lower-case name must reach the existing L.DAT.
    ReplaceFile(host.Path("l.dat"), "new content");
    EXPECT_EQ(host.Read("L.DAT"), "new content");
    EXPECT_FALSE(host.Exists("L.DAT.new"));
    EXPECT_FALSE(CreateExclusive(host.Path("L.DAT"), "other"));
    EXPECT_EQ(host.Read("L.DAT"), "new content");
    EXPECT_TRUE(CreateExclusive(host.Path("M.DAX"), "K\r\n"));
    EXPECT_EQ(host.Read("M.DAX"), "K\r\n");
}

TEST(Files, AnAppendThatRunsOutOfSpaceLeavesTheFileAsItWas) {
    HostDir host;
    const std::string before(90, 'x');
    host.Write("LogNow.TXT", before);
    // The size limit binds a whole process, so a child takes it and the later tests keep writing
    // freely.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file size limit fails the write part way, as a full disk would.
        std::signal(SIGXFSZ, SIG_IGN);
        // With 90 bytes there, only 10 of the 32 appended fit; with SIGXFSZ ignored, the write
        // past the limit returns an error instead of killing the child.
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            AppendToFile(host.Path("LogNow.TXT"), std::string(30, 'n') + "\r\n");
        } catch (const Failure&) {
            // Leaves without running destructors or exit handlers, which belong to the parent.
            _exit(0);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failure is reported";
    EXPECT_EQ(host.Read("LogNow.TXT"), before);
}
