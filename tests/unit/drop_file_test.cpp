/*
 * Checks that drop file text is split into the right fields and that a file with too few of them
 * is refused. The DropFileFields table drives the tests: its samples are written out with
 * DropFile, read back with ReadDropFile and compared through FieldOf.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/drop_file.h"
#include "platform/failure.h"
#include "tests/harness/fixture.h"

namespace {

// Keeps the order of the table, which is the order of the fields in the file, so cutting the list
// short cuts the file short.
std::vector<std::string> Samples() {
    std::vector<std::string> fields;
    for (const DropFieldRow& row : DropFileFields)
        fields.emplace_back(row.sample);
    return fields;
}

// The file as the stand-in writes it when told nothing reads back field by
// field; the fixtures' drop file is the same file.
TEST(DropFile, TheSamplesReadBackByTheirFields) {
    const DropValues read = ReadDropFile(DropFile(Samples()), "INFO.1");
    for (const DropFieldRow& row : DropFileFields)
        EXPECT_EQ(FieldOf(read, row.field), row.sample) << row.name;
    EXPECT_EQ(DropFile(DropFields{}), DropFile(Samples()));
}

TEST(DropFile, FieldsEndAtACommaAndANameAtTheLinesEnd) {
    // "7,1" fills two fields from one line, and "Robin,Hood" fills First and Last, but a name
    // keeps its comma and its leading spaces. The port loses the tab and space before it. Lines
    // may end in a bare line feed.
    const struct {
        const char* content;
        DropField field;
        const char* read;
    } cases[] = {
        {"7,1\r\n\r\n\r\n60\r\nA, B\r\nC\r\nD\r\n1\r\n0\r\n38400\r\nX\r\n\r\n\r\n",
         DropField::Graphics, "1"},
        {"7,1\r\n\r\n\r\n60\r\nA, B\r\nC\r\nD\r\n1\r\n0\r\n38400\r\nX\r\n\r\n\r\n", DropField::Name,
         "A, B"},
        {"7\n3\n\n\n60\n  Sir Robin\nRobin,Hood\n1\n0\n2400\nX\n\n\n", DropField::Name,
         "  Sir Robin"},
        {"7\n3\n\n\n60\n  Sir Robin\nRobin,Hood\n1\n0\n2400\nX\n\n\n", DropField::Last, "Hood"},
        {"7\n3\n\n\n60\n  Sir Robin\nRobin,Hood\n1\n0\n2400\nX\n\n\n", DropField::Speed, "2400"},
        {"7\n3\n\n\n60\nN\nF\nL\n\t 2\n0\n2400\nX\n\n\n", DropField::Port, "2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FieldOf(ReadDropFile(c.content, "INFO.1"), c.field), c.read) << c.content;
}

TEST(DropFile, AShortFileSaysHowManyFieldsItHeld) {
    std::vector<std::string> fields = Samples();
    for (size_t held = 0; held < DropFieldCount; ++held) {
        fields.resize(held);
        try {
            ReadDropFile(DropFile(fields), "INFO.1");
            // Reached only if no exception was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << held << " fields read as a whole drop file";
        } catch (const Failure& failure) {
            EXPECT_EQ(std::string(failure.what()),
                      "drop file INFO.1 ends after " + std::to_string(held) + " of 14 fields");
        }
        fields = Samples();
    }
}

} // namespace
