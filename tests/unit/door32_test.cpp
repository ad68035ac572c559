// DOOR32.SYS as BBSes write it, and each way it can be wrong.
#include "door/door32.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/harness/fixture.h"

namespace {

TEST(Door32, CommTypeAndDescriptorAreReadAsBbsesWriteThem) {
    const struct {
        const char* what;
        std::string text;
        Door32Comm comm;
        int64_t handle;
    } rows[] = {
        {"CR LF lines and the rest of the file",
         "2\r\n7\r\n38400\r\nThe BBS\r\n1\r\nJo Ann\r\nJo\r\n10\r\n60\r\n1\r\n3\r\n",
         Door32Comm::Telnet, 7},
        {"LF lines, blanks around the numbers", " 1 \n\t12\n", Door32Comm::Serial, 12},
        {"two lines, the last without its end", "2\r\n1234567", Door32Comm::Telnet, 1234567},
        {"a local call, whatever line 2 says", "0\r\n-\r\n", Door32Comm::Local, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The file name is not opened here; it is carried along in the result and used in
        // messages.
        const Door32Line line = ParseDoor32(row.text, "/bbs/node1/DOOR32.SYS");
        EXPECT_EQ(line.comm, row.comm);
        EXPECT_EQ(line.handle, row.handle);
        EXPECT_EQ(line.file, "/bbs/node1/DOOR32.SYS");
    }
}

TEST(Door32, EachFaultIsSaidByTheFileAndTheLine) {
    // The number is a descriptor on Linux, a handle on Windows.
    const std::string line2 = std::string("/d/DOOR32.SYS line 2, the ") + Door32HandleWord;
    // No text at all, a missing second line and an empty second line are three different faults
    // with their own words. A sign is refused along with letters, so -1 is "not a number", while 3
    // is a number out of range. In the last row the escape character is left out of the quoted
    // text, so the message cannot clear the screen it is shown on.
    const struct {
        std::string text;
        std::string said;
    } rows[] = {
        {"", "/d/DOOR32.SYS is empty: line 2 names the caller's line"},
        {"2\r\n", "/d/DOOR32.SYS ends after line 1: line 2 names the caller's line"},
        {"telnet\r\n5\r\n", "/d/DOOR32.SYS line 1, the comm type, is not a number: \"telnet\""},
        {"-1\r\n5\r\n", "/d/DOOR32.SYS line 1, the comm type, is not a number: \"-1\""},
        {"3\r\n5\r\n",
         "/d/DOOR32.SYS line 1 gives comm type 3, not 0 (local), 1 (serial) or 2 (telnet)"},
        {"2\r\nfive\r\n", line2 + ", is not a number: \"five\""},
        {"1\r\n\r\n", line2 + ", is not a number: \"\""},
        {"2\r\n5\x1b[2J\r\n", line2 + ", is not a number: \"5[2J\""},
    };
    for (const auto& row : rows) {
        // PrintToString escapes the line ends and control characters of the row.
        SCOPED_TRACE(testing::PrintToString(row.text));
        try {
            ParseDoor32(row.text, "/d/DOOR32.SYS");
            // Reached only when the faulty text was accepted without a throw.
            ADD_FAILURE() << "taken";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.what(), row.said);
        }
    }
}

// Each <node> is replaced, in directory and file name alike: node 12 turns
// /sbbs/node<node>/temp/<node>.sys into /sbbs/node12/temp/12.sys. A relative name is put behind
// the program's directory, and one that starts with a slash stands as it is.
TEST(Door32, FileIsTheNodesOwnBesideTheProgramOrWhereverItIsNamed) {
    const struct {
        const char* setting;
        const char* node;
        const char* file;
    } rows[] = {
        {"door32:DOOR32.SYS", "3", "/lord/DOOR32.SYS"},
        {"door32:node<node>/door32.sys", "3", "/lord/node3/door32.sys"},
        {"door32:/sbbs/node<node>/temp/<node>.sys", "12", "/sbbs/node12/temp/12.sys"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Door32FileOf(row.setting, "/lord/", row.node), row.file) << row.setting;
}

TEST(Door32, FileIsFoundInAnyCaseAndAMissingOneIsSaidSo) {
    HostDir dir;
    dir.Write("door32.sys", "2\r\n9\r\n");
    const Door32Line line = ReadDoor32(dir.Path("DOOR32.SYS"));
    EXPECT_EQ(line.handle, 9);
    // The result names the file as it is spelt on disk, not as it was asked for.
    EXPECT_EQ(line.file, dir.Path("door32.sys"));
    EXPECT_EQ(Door32Text(line), std::string("comm type 2 (telnet), ") + Door32HandleWord + " 9");
    try {
        // Here the directory is missing too, and that must read as a missing file, not as some
        // other failure.
        ReadDoor32(dir.Path("node2/DOOR32.SYS"));
        ADD_FAILURE() << "a missing file taken";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.what(), dir.Path("node2/DOOR32.SYS") + " is missing");
    }
}

} // namespace
