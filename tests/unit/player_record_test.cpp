/*
 * Checks how a player record is decoded from its 236 raw bytes, and how one is picked out of a
 * file by its number. The last test runs a whole visit and compares the player file before and
 * after.
 */
#include <gtest/gtest.h>

#include "host/player_record.h"
#include "tests/harness/fixture.h"

TEST(PlayerRecord, NameLevelAndSexAsStored) {
    struct Case {
        std::string record;
        std::string name;
        int16_t level;
        uint8_t sex;
    };
    // Overwrites the name field after the seven letters, bytes 8 to 20, so a reader that ignores
    // the stored length returns the x's too. Further down, a length of 200 is held to the 20
    // characters there are, and a length of 0 hides the name.
    std::string sevenThenOthers = PlayerBytes("Gwendol", 12, 5);
    for (int i = 8; i <= 20; ++i)
        sevenThenOthers[static_cast<size_t>(i)] = 'x';
    const Case cases[] = {
        {sevenThenOthers, "Gwendol", 12, 5},
        {PlayerBytes("ABCDEFGHIJKLMNOPQRST", 1, 0), "ABCDEFGHIJKLMNOPQRST", 1, 0},
        {PlayerBytes("ABCDEFGHIJKLMNOPQRST", 1, 0, 200), "ABCDEFGHIJKLMNOPQRST", 1, 0},
        {PlayerBytes("Hidden", 3, 1, 0), "", 3, 1},
        {PlayerBytes("Low", -2, 2), "Low", -2, 2},
        {PlayerBytes("High", 300, 255), "High", 300, 255},
    };
    for (const Case& c : cases) {
        PlayerRecord record = DecodePlayerRecord(c.record);
        EXPECT_EQ(PlayerName(record), c.name);
        EXPECT_EQ(record.level, c.level) << c.name;
        EXPECT_EQ(record.sex, c.sex) << c.name;
    }
}

// The low byte comes first: 0x0C alone is 12, and 0x01 in the next byte adds 256, giving 268.
TEST(PlayerRecord, LevelReadFromBytes127And128) {
    std::string record(236, '\0');
    record[127] = 0x0C;
    record[128] = 0x00;
    EXPECT_EQ(DecodePlayerRecord(record).level, 12);
    record[128] = 0x01;
    EXPECT_EQ(DecodePlayerRecord(record).level, 268);
}

TEST(PlayerRecord, RecordsPastTheEndReadEmpty) {
    std::string file = PlayerBytes("One", 4, 0) + PlayerBytes("Two", 7, 5);
    EXPECT_EQ(PlayerName(PlayerRecordAt(file, 2)), "Two");
    for (int64_t number : {3, 500, 0}) {
        PlayerRecord record = PlayerRecordAt(file, number);
        EXPECT_EQ(record.nameLength, 0) << number;
        EXPECT_EQ(record.level, 0) << number;
    }
    // A file cut inside a record reads the rest as zeros.
    PlayerRecord cut = PlayerRecordAt(file.substr(0, 236 + 10), 2);
    // Ten bytes of the second record are left, enough for the length and "Two". The level at byte
    // 127 is cut off and reads 0.
    EXPECT_EQ(PlayerName(cut), "Two");
    EXPECT_EQ(cut.level, 0);
}

TEST(PlayerRecord, AVisitLeavesPlayerDatByteForByte) {
    ModuleRun run;
    std::string players = PlayerBytes("`2Tester", 5, 0) + PlayerBytes("Barak", 3, 0) +
                          PlayerBytes("Deleted Account", 1, 0);
    run.host.Write("Player.Dat", players);
    run.host.Write("INFO.1", DropFile(DropFields{.speed = "0"}));
    run.host.Write("KESTRO.DTE", DayBytes(46378)); // already played today
    run.os.KeyAt(0, "x");
    EXPECT_EQ(run.Run(" 1"), 0);
    EXPECT_EQ(run.host.Read("Player.Dat"), players);
    EXPECT_FALSE(run.host.Exists("Player.DaX"));
}
