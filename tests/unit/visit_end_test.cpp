// Every way a visit can end, before the board and after it: from the board
// on the caller's day is used up whatever happens, before it the day stays
// open; a prize decided is in the mail, once, whatever follows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "services/daily_record.h"
#include "tests/harness/game_phase.h"

namespace {

namespace fs = std::filesystem;

const int32_t Today = DayNumber(2026, 12, 22);
const std::string GoldMail = "You spun a little gold...\r\n`G51093\r\n";

struct Ending {
    const char* name;
    std::vector<std::string> keys = {}; // all there at the start, taken in order
    int news = 2;                       // the news draw: 1 makes the news
    std::string ini = "";               // KESTRO.INI
    std::string minutes = "60";
    double dropAt = -1;              // seconds after the start; -1: never
    double signalAt = -1;            // likewise
    const char* directory = nullptr; // a host file that is a directory instead
    bool playedToday = false;
    bool local = false; // at the console, whose keyboard ends with its keys
    int status = EndNormal;
    bool recorded = false;
    std::string mail = "";
    std::string shown = ""; // the caller was told so
    std::string logged = "";
    // Where the visit ended: the caller saw the one and not yet the other.
    std::string reached = "";
    std::string notReached = "";
};

const std::vector<std::string> ToTheVerdict = {"S", "L", "B", "C", "D", "A", "I", "F"};
const std::vector<std::string> ToTheFarewell = {"S", "L", "B", "C", "D", "A", "I", "F", " "};
// What the caller sees at each stop of a visit.
const std::string Invite = "How's about it, ";
const std::string Cards = "Pick one, ";
const std::string Board(69, '\xDC');
const std::string Choice = "Which ones ?";
const std::string Solving = "points to a blank, ";
const std::string TooSlow = "Just a little too slow...";
const std::string Verdict = "A roar of approval from the crowd of warriors...";
const std::string More = "<MORE>";
const std::string PressAKey = "Press a key, ";
const std::string Escorting = "Escorting you back";
const std::string IdleFive = "No key for 5 minutes... back to the game you go.";

const Ending Endings[] = {
    // Before the board.
    {.name = "hang-up at the invitation",
     .dropAt = 30,
     .status = EndHangUp,
     .recorded = false,
     .reached = Invite,
     .notReached = Cards},
    {.name = "hang-up at the cards",
     .keys = {"S"},
     .dropAt = 30,
     .status = EndHangUp,
     .recorded = false,
     .reached = Cards,
     .notReached = Board},
    {.name = "signal at the cards",
     .keys = {"S"},
     .signalAt = 30,
     .status = EndHangUp,
     .recorded = false,
     .reached = Cards,
     .notReached = Board},
    {.name = "time up at the invitation",
     .minutes = "1",
     .status = EndTimeLimit,
     .recorded = false,
     .shown = "Time Has EXPIRED",
     .reached = Invite,
     .notReached = Cards},
    {.name = "idle at the invitation",
     .ini = "IdleMinutes = 2\n",
     .status = EndTimeLimit,
     .recorded = false,
     .shown = "No key for 2 minutes... back to the game you go.",
     .reached = Invite,
     .notReached = Cards},
    {.name = "idle at the cards",
     .keys = {"S"},
     .ini = "IdleMinutes = 5\n",
     .status = EndTimeLimit,
     .recorded = false,
     .shown = IdleFive,
     .reached = Cards,
     .notReached = Board},
    {.name = "local keyboard ended at the invitation",
     .local = true,
     .status = EndHangUp,
     .recorded = false,
     .reached = Invite,
     .notReached = Cards},
    // From the board on.
    {.name = "hang-up during the letter choice",
     .keys = {"S", "L"},
     .dropAt = 15,
     .status = EndHangUp,
     .recorded = true,
     .reached = Choice,
     .notReached = Solving},
    {.name = "local keyboard ended at the letter choice",
     .keys = {"S", "L"},
     .local = true,
     .status = EndHangUp,
     .recorded = true,
     .reached = Choice,
     .notReached = Solving},
    {.name = "signal while solving",
     .keys = {"S", "L", "B", "C", "D", "A"},
     .signalAt = 25,
     .status = EndHangUp,
     .recorded = true,
     .reached = Solving,
     .notReached = TooSlow},
    {.name = "hang-up at the verdict's <MORE>",
     .keys = ToTheVerdict,
     .dropAt = 100,
     .status = EndHangUp,
     .recorded = true,
     .mail = GoldMail,
     .reached = More,
     .notReached = Escorting},
    {.name = "time up at the verdict's <MORE>",
     .keys = ToTheVerdict,
     .minutes = "1",
     .status = EndTimeLimit,
     .recorded = true,
     .mail = GoldMail,
     .shown = "Time Has EXPIRED",
     .reached = More,
     .notReached = Escorting},
    {.name = "idle at the verdict's <MORE>",
     .keys = ToTheVerdict,
     .ini = "IdleMinutes = 1\n",
     .status = EndTimeLimit,
     .recorded = true,
     .mail = GoldMail,
     .shown = "No key for 1 minute... back to the game you go.",
     .reached = More,
     .notReached = Escorting},
    {.name = "idle after the time gauge ran out",
     .keys = {"S", "L"},
     .ini = "IdleMinutes = 5\n",
     .status = EndTimeLimit,
     .recorded = true,
     .shown = IdleFive,
     .reached = TooSlow,
     .notReached = Escorting},
    // A file the visit would write that cannot be: found at the start, before
    // anything is spent.
    {.name = "mail file a directory",
     .keys = ToTheFarewell,
     .directory = "MAIL2.DAT",
     .status = EndFailure,
     .recorded = false,
     .logged = "MAIL2.DAT is a directory, not a file",
     .notReached = Invite},
    {.name = "news file a directory",
     .keys = ToTheFarewell,
     .news = 1,
     .directory = "LogNow.TXT",
     .status = EndFailure,
     .recorded = false,
     .logged = "LogNow.TXT is a directory, not a file",
     .notReached = Invite},
    // Not played: the key of the already-played screen.
    {.name = "idle at the already-played key",
     .ini = "IdleMinutes = 5\n",
     .playedToday = true,
     .status = EndTimeLimit,
     .recorded = true,
     .shown = IdleFive,
     .reached = PressAKey,
     .notReached = Escorting},
    {.name = "no setting: only the caller's time ends the already-played key's wait",
     .minutes = "20",
     .playedToday = true,
     .status = EndTimeLimit,
     .recorded = true,
     .shown = "Time Has EXPIRED",
     .reached = PressAKey,
     .notReached = Escorting},
    {.name = "no idle limit: only the caller's time ends the wait",
     .keys = {"S"},
     .ini = "IdleMinutes = 0\n",
     .minutes = "20",
     .status = EndTimeLimit,
     .recorded = false,
     .shown = "Time Has EXPIRED",
     .reached = Cards,
     .notReached = Board},
};

// A level 3 caller, player number 2: Barak as the rival, the phrase FISTS,
// the gold prize of 51,093 when solved.
struct EndingRun : ModuleRun {
    const Ending& ending;
    explicit EndingRun(const Ending& e) : ending(e) {
        host.Write("Player.Dat", PlayerBytes("Barak", 7, 0) + PlayerBytes("Cyra", 4, 5) +
                                     PlayerBytes("`2Tester", 3, 0));
        const DropFields caller{
            .player = 2, .minutes = e.minutes, .speed = e.local ? "0" : "38400"};
        host.Write(e.local ? "INFO.0" : "INFO.1", DropFile(caller));
        std::string days;
        for (int player = 0; player < 500; ++player)
            days += DayBytes(player == 2 && e.playedToday ? Today : FirstDay);
        host.Write("KESTRO.DTE", days);
        if (!e.ini.empty()) host.Write("KESTRO.INI", e.ini);
        if (e.directory) fs::create_directory(host.Path(e.directory));
        const double start = os.now;
        for (const std::string& key : e.keys)
            e.local ? os.KeyAt(start, key) : os.LineKeyAt(start, key);
        os.localEndsWhenScriptRunsOut = e.local;
        if (e.dropAt >= 0) os.dropAtTime = start + e.dropAt;
        if (e.signalAt >= 0) os.endRequestedAt = start + e.signalAt;
        // The whole game's draws, though a visit that ends early takes fewer.
        ScriptDraws(FistsDeal().Prize(PrizeKind::Gold).News(e.news).Draws());
    }
    bool DayRecorded() const { return host.Read("KESTRO.DTE").substr(8, 4) == DayBytes(Today); }
    const std::string& Sent() const { return ending.local ? os.local : os.line; }
};

TEST(VisitEnd, TheDayCountsFromTheBoardAndADecidedPrizeIsMailedOnce) {
    for (const Ending& e : Endings) {
        SCOPED_TRACE(e.name);
        EndingRun run(e);
        EXPECT_EQ(run.Run(e.local ? " LOCAL" : " 1"), e.status);
        EXPECT_EQ(run.DayRecorded(), e.recorded);
        if (!e.directory || std::string(e.directory) != "MAIL2.DAT") {
            EXPECT_EQ(run.host.Read("MAIL2.DAT"), e.mail);
        }
        if (!e.shown.empty()) {
            EXPECT_NE(run.Sent().find(e.shown), std::string::npos) << "not told why";
        }
        EXPECT_NE(run.Sent().find(e.reached), std::string::npos) << "never reached " << e.reached;
        EXPECT_EQ(run.Sent().find(e.notReached), std::string::npos)
            << "went on to " << e.notReached;
        const std::string log = run.host.Read("DEBUG.MUL");
        EXPECT_EQ(log.empty(), e.logged.empty()) << log;
        EXPECT_NE(log.find(e.logged), std::string::npos) << log;
        for (const char* marker : {"KESTRO.DTX", "MAIL2.DAX", "LogNow.TXX", "Player.DaX"})
            EXPECT_FALSE(run.host.Exists(marker)) << marker;
    }
}

// Without a setting a question has no idle limit: a caller silent for most of
// the hour still answers, and only the caller's time ends the next wait.
TEST(VisitEnd, WithoutASettingAQuestionWaitsAsLongAsTheCallersTime) {
    Ending e{.name = "silent caller", .status = EndTimeLimit, .recorded = false};
    EndingRun run(e);
    const double start = run.os.now;
    run.os.LineKeyAt(start + 50 * 60, "S");
    EXPECT_EQ(run.Run(" 1"), EndTimeLimit);
    EXPECT_EQ(run.os.line.find("No key for"), std::string::npos) << "ended by idleness";
    const double cards = run.os.TimeOf(Cards);
    ASSERT_GE(cards, 0) << "the late key was not taken";
    EXPECT_GE(cards - start, 50 * 60);
    const double expired = run.os.TimeOf("Time Has EXPIRED");
    ASSERT_GE(expired, 0);
    EXPECT_NEAR(expired - start, 60 * 60, 1) << "the caller's hour";
    EXPECT_EQ(run.os.line.find(Board), std::string::npos);
    EXPECT_FALSE(run.DayRecorded());
}

// The idle limit counts from the last key, any key: one the question does not
// take shows the caller is there as well as one it does.
TEST(VisitEnd, AnyKeyStartsTheIdleMinutesAgain) {
    Ending e{.name = "refused keys", .status = EndTimeLimit, .recorded = false};
    EndingRun run(e);
    run.host.Write("KESTRO.INI", "IdleMinutes = 1\n");
    const double start = run.os.now;
    run.os.LineKeyAt(start + 50, "x");
    run.os.LineKeyAt(start + 100, "?");
    EXPECT_EQ(run.Run(" 1"), EndTimeLimit);
    const std::string notice = "No key for 1 minute... back to the game you go.";
    const double told = run.os.TimeOf(notice);
    ASSERT_GE(told, 0);
    EXPECT_NEAR(told - start, 160, 0.2) << "a minute after the last key";
    EXPECT_FALSE(run.DayRecorded());
}

} // namespace
