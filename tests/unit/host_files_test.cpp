/*
 * Holds the table of host files to the code and the guide that depend on it. Each row pairs a
 * file's name with its lock marker; the marker must equal what LockName derives from the name, and
 * the guide must list the same pairs. The last test goes through the table both ways, building a
 * name from a row and matching a directory entry against one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "services/file_lock.h"
#include "services/host_files.h"

namespace {

TEST(HostFiles, EachMarkerIsTheOneALockMakes) {
    for (const HostFileRow& row : HostFiles)
        EXPECT_EQ(LockName(row.name), row.marker) << row.name;
}

// The sysop's guide lists every marker a node makes; it must name the same
// files and the same markers as the table the program builds them from.
TEST(HostFiles, TheGuidesMarkersAreTheTables) {
    std::ifstream guide(std::string(KESTRO_SOURCE_DIR) + "/docs/sysop-guide.md");
    ASSERT_TRUE(guide) << "no sysop's guide in " << KESTRO_SOURCE_DIR;
    // Takes only table rows whose first two cells are code spans, the second ending in a capital X
    // as a marker does, so header rows and other tables are left aside.
    const std::regex markerRow(R"(^\| `([^`]+)` \| `([^`]+X)` \|)");
    std::map<std::string, std::string> inGuide;
    std::smatch found;
    for (std::string line; std::getline(guide, line);)
        if (std::regex_search(line, found, markerRow)) inGuide[found[1]] = found[2];
    std::map<std::string, std::string> inTable;
    for (const HostFileRow& row : HostFiles)
        inTable[row.name] = row.marker;
    // Comparing whole maps catches a difference on either side: a file the guide leaves out, one
    // it has too many, or a marker spelled differently, letter case included.
    EXPECT_EQ(inGuide, inTable);
}

TEST(HostFiles, NamesAreBuiltAndFoundInAnyCase) {
    EXPECT_EQ(HostFileName(HostFile::ModuleList), "3RDPARTY.DAT");
    EXPECT_EQ(HostFileName(HostFile::Mail, 12), "MAIL12.DAT");
    EXPECT_EQ(HostFileName(HostFile::Mail, 0), "MAIL0.DAT");
    struct Row {
        HostFile file;
        // Picks which of the row's two names the leaf is held against, its marker or the file
        // itself.
        bool marker;
        const char* leaf;
        bool matches;
    };
    // The whole leaf must match, so a ".new" ending or a leading letter rules it out. Mail needs
    // at least one digit and nothing but digits: MAIL7 and MAIL123 match, MAIL, MAIL1X and MAIL-1
    // do not.
    const Row rows[] = {
        {HostFile::ModuleList, false, "3rdparty.dat", true},
        {HostFile::ModuleList, false, "3rdParty.Dat", true},
        {HostFile::ModuleList, true, "3rdparty.daX", true},
        {HostFile::ModuleList, true, "3rdparty.dat", false},
        {HostFile::ModuleList, false, "3RDPARTY.DAT.new", false},
        {HostFile::Players, false, "PLAYER.DAT", true},
        {HostFile::Players, false, "Player.Da", false},
        {HostFile::Mail, false, "mail7.dat", true},
        {HostFile::Mail, false, "MAIL123.DAT", true},
        {HostFile::Mail, true, "MAIL123.DAX", true},
        {HostFile::Mail, false, "MAIL.DAT", false},
        {HostFile::Mail, false, "MAIL1X.DAT", false},
        {HostFile::Mail, false, "MAIL-1.DAT", false},
        {HostFile::Mail, false, "MAIL1.DAT.new", false},
        {HostFile::Mail, false, "XMAIL1.DAT", false},
    };
    for (const Row& row : rows) {
        const HostFileRow& file = RowOf(row.file);
        EXPECT_EQ(NameMatches(row.marker ? file.marker : file.name, row.leaf), row.matches)
            << row.leaf;
    }
}

} // namespace
