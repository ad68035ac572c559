/*
 * Checks the day numbers and the file KESTRO.DTE, which holds four bytes per player: the day that
 * player last used up. The tests lay out a host directory and script keys and clock on a fake
 * platform, then run the whole module and compare the file and the caller's output. The player
 * number in the drop file picks the record, counting from 0. A record of today leads to the
 * already-played screen and the farewell; another day lets the caller play, and today is then
 * stored. Files, keys and clock must be in place before Run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "door/door_state.h"
#include "driver/entry.h"
#include "services/daily_record.h"
#include "services/settings.h"
#include "tests/harness/fixture.h"
#include "tests/harness/screen.h"

namespace {

constexpr int32_t Dec22 = 46378; // 22 December 2026, the fake platform's date

// The position in the list is the player number: Records({0, Dec22}) gives player 1 a record of
// today and player 0 an old one.
std::string Records(std::initializer_list<int32_t> days) {
    std::string bytes;
    for (int32_t day : days)
        bytes += DayBytes(day);
    return bytes;
}

// A caller whose record says today: the already-played screen, any key, farewell.
struct AlreadyPlayedRun : ModuleRun {
    explicit AlreadyPlayedRun(int player = 1) {
        host.Write("Player.Dat", PlayerBytes("Barak", 3, 0) + PlayerBytes("`2Tester", 5, 0));
        // Player 1 is the second record of Player.Dat, Tester, since the numbers start at 0.
        host.Write("INFO.1", DropFile(DropFields{.player = player, .speed = "38400"}));
        // The name holds a comma and a colour code so that the farewell test can see both come out
        // literally.
        host.Write("KESTRO.INI", "BbsName = The `0Dragon's Lair, Node 1\n");
        os.LineKeyAt(0, "/"); // not among the keys of the question
        os.LineKeyAt(0, "q");
    }
};

} // namespace

TEST(DailyRecord, DayNumbers) {
    struct Case {
        int year, month, day;
        int32_t number;
    };
    // Day 0 is 30 December 1899 and earlier dates are negative. For 1 March 1900, 1 January is day
    // 2, and 31 days of January and 28 of February make 61.
    const Case cases[] = {{1899, 12, 30, 0},     {1900, 1, 1, 2},      {1900, 3, 1, 61},
                          {1995, 1, 1, 34700},   {1997, 1, 1, 35431},  {2000, 3, 1, 36586},
                          {2026, 12, 22, Dec22}, {1753, 1, 1, -53688}, {2079, 1, 1, 65381},
                          {2400, 3, 1, 182683}};
    for (const Case& c : cases)
        EXPECT_EQ(DayNumber(c.year, c.month, c.day), c.number) << c.year << "-" << c.month;
    // 1800 and 1900 are no leap years, 2000 is.
    EXPECT_EQ(DayNumber(1900, 3, 1) - DayNumber(1900, 2, 28), 1);
    // 29 February lies between the two dates, hence 2 and not 1.
    EXPECT_EQ(DayNumber(2000, 3, 1) - DayNumber(2000, 2, 28), 2);
    EXPECT_EQ(DayNumber(1800, 3, 1) - DayNumber(1800, 2, 28), 1);
}

TEST(DailyRecord, CreatedAtInstallForFiveHundredWarriorsKeepingLaterRecords) {
    ModuleRun run;
    // CreateDailyFile is called here without a run, so the test itself sets the global directory
    // it works in.
    ProgramDir = run.host.dir.string() + "/";
    std::string old;
    // Two records more than the 500 the install resets, each with its own value, so a kept record
    // cannot be mistaken for a reset one. Records 0 to 499 become FirstDay, and 500 and 501 stay.
    for (int i = 0; i < 502; ++i)
        old += DayBytes(i);
    run.host.Write("KESTRO.DTE", old);
    CreateDailyFile();
    std::string expected;
    for (int i = 0; i < 500; ++i)
        expected += DayBytes(FirstDay);
    expected += DayBytes(500) + DayBytes(501);
    EXPECT_EQ(run.host.Read("KESTRO.DTE"), expected);
}

TEST(DailyRecord, PlayedTodayGetsTheAlreadyPlayedScreen) {
    AlreadyPlayedRun run;
    // The caller's record lies between two others with different days, so a write to the wrong
    // place would show.
    run.host.Write("KESTRO.DTE", Records({0, Dec22, 7}));
    EXPECT_EQ(run.Run(" 1"), 0);
    TermScreen screen;
    // What stood on the screen before the farewell cleared it.
    std::string before =
        run.os.line.substr(0, run.os.line.rfind("\x1b[2J", run.os.line.find("Escorting")));
    // The cut was found backwards from "Escorting": the last screen clear before that word belongs
    // to the farewell, so what precedes it still shows the already-played screen.
    Feed(screen, before);
    EXPECT_EQ(RowText(screen, 5), "You feel just a little dizzy...");
    EXPECT_EQ(RowText(screen, 6), "Could be that there's been enough spinning today...");
    EXPECT_EQ(RowText(screen, 8), "Might be a better chance tomorrow...");
    EXPECT_EQ(RowText(screen, 10), "Press a key, Tester");
    EXPECT_EQ(ColourAt(screen, 5, 1).fg, 2);
    EXPECT_EQ(ColourAt(screen, 10, 1).fg, 2);
    // "Press a key, " is 13 characters long, so the name starts in column 14.
    EXPECT_EQ(ColourAt(screen, 10, 14).fg, 2) << "the caller's name in its own colour";
    EXPECT_EQ(run.host.Read("KESTRO.DTE"), Records({0, Dec22, 7}));
    EXPECT_FALSE(run.host.Exists("MAIL1.DAT"));
}

TEST(DailyRecord, FarewellNamesTheBbsAndPausesAboutTwoSeconds) {
    AlreadyPlayedRun run;
    run.host.Write("KESTRO.DTE", Records({0, Dec22}));
    EXPECT_EQ(run.Run(" 1"), 0);
    // Searching from offset 10 passes over a clear at the very start of the output and finds the
    // farewell's own.
    std::string farewell = run.os.line.substr(run.os.line.find("\x1b[2J", 10));
    TermScreen screen;
    Feed(screen, farewell.substr(0, farewell.find("\x1b[2J", 1)));
    EXPECT_EQ(RowText(screen, 5),
              "Escorting you back to Other Places on The `0Dragon's Lair, Node 1");
    // The scripted keys are due at once, so the time since noon (43200) is the pause alone. 36
    // timer ticks at 18.2065 a second make about 1.98 seconds, and the tolerance is a little over
    // one tick.
    EXPECT_NEAR(run.os.now - 43200, 36 / 18.2065, 0.06);
    // The caller's screen is left clear, grey on black, cursor home.
    EXPECT_EQ(farewell.substr(farewell.size() - 14), "\x1b[2J\x1b[1;1H\x1b[0m");
    EXPECT_EQ(run.os.portCloseCount, 1);
}

TEST(DailyRecord, VisitAcrossMidnightStoresTheNewDay) {
    AlreadyPlayedRun run;
    run.host.Write("KESTRO.DTE", Records({0, Dec22}));
    // The keys set by the constructor would answer before midnight, so they have to go.
    run.os.lineKeys.clear();
    run.os.now = 86400 - 20; // 23:59:40
    // The run begins on a day that matches the record and gets its answer 30 seconds into the
    // next. The day stored is the one at the farewell, so the record moves on by one.
    run.os.LineKeyAt(86400 + 30, "q");
    EXPECT_EQ(run.Run(" 1"), 0);
    EXPECT_EQ(run.host.Read("KESTRO.DTE"), Records({0, Dec22 + 1}));
}

// A day this run found or put on record is not written again at the
// farewell: on a shared directory each write is a turn of the record's lock
// that every other node waits for.
TEST(DailyRecord, ADayAlreadyOnRecordIsNotWrittenAgain) {
    AlreadyPlayedRun run;
    run.host.Write("KESTRO.DTE", Records({0, Dec22}));
    // As the file system keeps it: Windows keeps tenths of microseconds.
    std::filesystem::last_write_time(run.host.Path("KESTRO.DTE"),
                                     std::filesystem::file_time_type::clock::now() -
                                         std::chrono::hours(1));
    // Read back instead of keeping the value just set, which the file system may have rounded. An
    // hour in the past makes even a rewrite of the same bytes visible.
    const auto before = std::filesystem::last_write_time(run.host.Path("KESTRO.DTE"));
    EXPECT_EQ(run.Run(" 1"), 0);
    // Without a farewell the untouched file would prove nothing.
    EXPECT_NE(run.os.line.find("Escorting"), std::string::npos);
    EXPECT_EQ(run.host.Read("KESTRO.DTE"), Records({0, Dec22}));
    EXPECT_EQ(std::filesystem::last_write_time(run.host.Path("KESTRO.DTE")), before);
}

TEST(DailyRecord, TimeLimitOrHangUpLeavesTheRecordAsItWas) {
    struct Case {
        const char* what;
        // The clock time at which the carrier falls; the row with -1 ends by its one-minute limit
        // instead.
        double dropAt;
        std::string minutes;
        int status;
    };
    const Case cases[] = {{"carrier lost", 43200 + 5, "60", EndHangUp},
                          {"time expired", -1, "1", EndTimeLimit}};
    for (const Case& c : cases) {
        AlreadyPlayedRun run;
        // Replaces the constructor's drop file to set the minutes of this case.
        run.host.Write("INFO.1",
                       DropFile(DropFields{.player = 1, .minutes = c.minutes, .speed = "38400"}));
        run.host.Write("KESTRO.DTE", Records({0, Dec22}));
        // With no key to come, the question is still open when the carrier or the time goes.
        run.os.lineKeys.clear();
        run.os.dropAtTime = c.dropAt;
        EXPECT_EQ(run.Run(" 1"), c.status) << c.what;
        EXPECT_EQ(run.host.Read("KESTRO.DTE"), Records({0, Dec22})) << c.what;
        EXPECT_EQ(run.os.line.find("Escorting"), std::string::npos) << c.what;
        EXPECT_FALSE(run.host.Exists("KESTRO.DTX")) << c.what;
    }
}

TEST(DailyRecord, FreshInstallLetsEveryonePlayOnceADay) {
    ModuleRun run;
    ProgramDir = run.host.dir.string() + "/";
    CreateDailyFile();
    run.host.Write("Player.Dat", PlayerBytes("Barak", 3, 0) + PlayerBytes("`2Tester", 5, 0));
    run.host.Write("INFO.1", DropFile(DropFields{.player = 1, .speed = "38400"}));
    // The first key refuses the game and the blank answers the wait after it. Refusing still
    // counts as today's turn.
    run.os.LineKeyAt(0, "N"); // declines the invitation
    run.os.LineKeyAt(0, " ");
    EXPECT_EQ(run.Run(" 1"), 0);
    EXPECT_NE(run.os.line.find("Sounds of cheering erupt from the forest..."), std::string::npos);
    EXPECT_NE(run.os.line.find("You turn your back on Tobin Marr"), std::string::npos);
    std::string records = run.host.Read("KESTRO.DTE");
    // Stops here on a wrong size, since the substr calls below need the bytes: 500 records of 4
    // make 2000.
    ASSERT_EQ(records.size(), 2000u);
    EXPECT_EQ(records.substr(4, 4), DayBytes(Dec22)) << "a refusal uses up the day";
    EXPECT_EQ(records.substr(0, 4), DayBytes(FirstDay));
    EXPECT_FALSE(run.host.Exists("MAIL1.DAT"));

    // The second run shares the directory with the first and meets the record it left. Clearing
    // the captured line keeps the first run's text out of the searches below.
    run.os.line.clear();
    run.os.LineKeyAt(0, "x");
    EXPECT_EQ(run.Run(" 1"), 0);
    EXPECT_NE(run.os.line.find("You feel just a little dizzy..."), std::string::npos);
    EXPECT_EQ(run.os.line.find("Sounds of cheering"), std::string::npos);
}

TEST(DailyRecord, RecordPastTheEndPlaysAndExtendsTheFile) {
    ModuleRun run;
    run.host.Write("KESTRO.DTE", Records({Dec22, Dec22}));
    run.host.Write("Player.Dat", PlayerBytes("Barak", 3, 0));
    // Player 5 has no record yet in a file of two. Storing today there fills records 2, 3 and 4
    // with 0, and today's number in records 0 and 1 does not stop this caller.
    run.host.Write("INFO.1", DropFile(DropFields{.player = 5, .speed = "38400"}));
    run.os.LineKeyAt(0, "n");
    run.os.LineKeyAt(0, " ");
    EXPECT_EQ(run.Run(" 1"), 0);
    EXPECT_NE(run.os.line.find("Sounds of cheering"), std::string::npos);
    EXPECT_EQ(run.host.Read("KESTRO.DTE"), Records({Dec22, Dec22, 0, 0, 0, Dec22}))
        << "the gap reads as a day that is not today";
}
