/*
 * Checks the file helpers on real files in a HostDir that each test makes for itself. Content goes
 * in through one spelling of a name and is looked up through another, and the bytes on disk are
 * then compared, so a helper that made a second file beside the first would show.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "tests/harness/fixture.h"

TEST(Files, NamesAreFoundWithoutRegardToCase) {
    HostDir host;
    host.Write("3RDPARTY.DAT", "list");
    EXPECT_EQ(ReadWholeFile(host.Path("3rdparty.dat")), "list");
    EXPECT_EQ(FileSize(host.Path("3rdParty.Dat")), 4);
    AppendToFile(host.Path("3rdparty.dat"), "+");
    EXPECT_EQ(host.Read("3RDPARTY.DAT"), "list+");
    EXPECT_FALSE(host.Listed("3rdparty.dat")) << "no second spelling beside the first";
    // A file absent from an existing directory has size -1, while a directory that is absent
    // throws.
    EXPECT_EQ(FileSize(host.Path("none.dat")), -1);
    EXPECT_THROW(FileSize(host.Path("no-such-dir/x")), Failure);
}

TEST(Files, RecordsPastTheEndReadAsZerosAndWritesLeaveZeroGaps) {
    HostDir host;
    const std::string file = host.Path("R.DAT");
    EXPECT_EQ(ReadRecord(file, 4, 3), std::string(4, '\0')) << "missing file";
    WriteRecord(file, 4, 3, "abcd");
    // Records count from 1: record 3 of 4 bytes starts at (3 - 1) * 4 = 8, after eight zero bytes.
    EXPECT_EQ(host.Read("R.DAT"), std::string(8, '\0') + "abcd");
    EXPECT_EQ(ReadRecord(file, 4, 3), "abcd");
    EXPECT_EQ(ReadRecord(file, 4, 9), std::string(4, '\0'));
}

TEST(Files, ReplaceIsWholeAndExclusiveCreateNeverOverwrites) {
    HostDir host;
    host.Write("L.DAT", "old");
    ReplaceFile(host.Path("l.dat"), "new content");
    EXPECT_EQ(host.Read("L.DAT"), "new content");
    EXPECT_FALSE(host.Exists("L.DAT.new"));
    EXPECT_EQ(CreateExclusive(host.Path("L.DAT"), "other"), Creation::Exists);
    EXPECT_EQ(host.Read("L.DAT"), "new content");
    EXPECT_EQ(CreateExclusive(host.Path("M.DAX"), "K\r\n"), Creation::Made);
    EXPECT_EQ(host.Read("M.DAX"), "K\r\n");
}
