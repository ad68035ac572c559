/*
 * Plays whole visits of the module, from the drop file to the farewell, and checks the caller's
 * screen and the files left on the host. A test builds a Visit, scripts the random draws with a
 * Deal and queues the keys; both must be in place before Run, which plays to the end in one call.
 * Afterwards the screen is rebuilt from os.line, and the mail, news and daily record are read back
 * from the host's directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "services/daily_record.h"
#include "tests/harness/game_phase.h"

namespace {

// A level 3 caller, player number 2, with two other warriors before it.
struct Visit : ModuleRun {
    // Records in Player.Dat count from 0, so the caller, written third, is player 2; the drop
    // file, MAIL2.DAT and the daily record go by the same number. The name has to be the same in
    // both files written here.
    explicit Visit(const std::string& callerName = "`2Tester") {
        host.Write("Player.Dat", PlayerBytes("Barak", 7, 0) + PlayerBytes("Cyra", 4, 5) +
                                     PlayerBytes(callerName, 3, 0));
        host.Write("INFO.1",
                   DropFile(DropFields{.player = 2, .name = callerName, .speed = "38400"}));
        // As the install leaves it: no one has played yet.
        std::string days;
        // One four-byte day per player, 500 in all, so player 2's day lies at bytes 8 to 11.
        for (int player = 0; player < 500; ++player)
            days += DayBytes(FirstDay);
        host.Write("KESTRO.DTE", days);
    }
    void Keys(const std::vector<std::string>& keys) {
        for (const std::string& key : keys)
            os.LineKeyAt(0, key);
    }
};

// Every draw of a visit: Barak as the rival, a rude boy for 7, the prizes of
// a level 3 caller (51,093 gold, 9 hitpoints, 54 experience), the phrase
// FISTS, the first turner, then the prize kind and the news chance.
Deal VisitDeal(PrizeKind kind, int news, int skill = 2) {
    // A news draw of 1 puts the game into the news, 2 and 3 do not; skill sets how many skill uses
    // that prize is worth.
    return FistsDeal(skill).Prize(kind).News(news);
}

// Accept, pick a card, choose B C D and A, then type FISTS's hidden I and F
// in the order the pointer asks them (from its last character to its first).
std::vector<std::string> VisitKeys(const std::string& card, const std::string& hidden = "IF") {
    // hidden must hold at least two keys. The default IF solves the phrase; the closing blank
    // answers <MORE>.
    return {"S", card, "B", "C", "D", "A", std::string(1, hidden[0]), std::string(1, hidden[1]),
            " "};
}

std::string DailyRecordOf(const HostDir& host, int player) {
    std::string file = host.Read("KESTRO.DTE");
    // Player 2 needs a file of at least 12 bytes; a shorter one gives "", so the comparison fails
    // instead of substr throwing or cutting the day short.
    return file.size() < static_cast<size_t>(player + 1) * 4
               ? ""
               : file.substr(static_cast<size_t>(player) * 4, 4);
}

} // namespace

TEST(BonusRound, SolvedPaysTheKindDrawnWhateverTheCard) {
    // key is what the caller types, card what the screen must name: a small l still opens card L.
    struct Case {
        PrizeKind kind;
        int skill;
        const char* key;
        const char* card;
        const char* prize;
        const char* mail;
    };
    // L is picked for gold and again for hitpoints, so the prize can't come from the card. Skill
    // uses are mailed as one `S line each, three of them for skill 3.
    const Case cases[] = {
        {PrizeKind::Gold, 2, "l", "L", "You're now worth 51,093 more gold!",
         "You spun a little gold...\r\n`G51093\r\n"},
        {PrizeKind::SkillUses, 3, "O", "O", "You've earned 3 skill uses!",
         "Very skillful spinning...\r\n`S\r\n`S\r\n`S\r\n"},
        {PrizeKind::SkillUses, 1, "r", "R", "You've earned 1 skill use!",
         "Very skillful spinning...\r\n`S\r\n"},
        {PrizeKind::Experience, 2, "D", "D", "You now have 54 more experience!",
         "The experience of a lifetime...\r\n`E54\r\n"},
        {PrizeKind::Hitpoints, 2, "L", "L", "You've now got 9 more hitpoints!",
         "You won hitpoints...\r\n`;9\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prize);
        Visit run;
        ScriptDrawsUpTo(VisitDeal(c.kind, 2, c.skill));
        run.Keys(VisitKeys(c.key));
        EXPECT_EQ(run.Run(" 1"), 0);
        EXPECT_TRUE(DrawsUsedUp());
        EXPECT_FALSE(run.host.Exists("DEBUG.MUL")) << run.host.Read("DEBUG.MUL");
        EXPECT_TRUE(run.os.lineKeys.empty());

        TermScreen screen;
        FeedUntilFarewell(screen, run.os.line);
        EXPECT_EQ(Message(screen, 17), "A roar of approval from the crowd of warriors...");
        EXPECT_EQ(Message(screen, 18), "");
        EXPECT_EQ(Message(screen, 19),
                  std::string("The card bearing the letter \"") + c.card + "\" is opened...");
        EXPECT_EQ(Message(screen, 20), "");
        EXPECT_EQ(Message(screen, 21), c.prize);
        EXPECT_EQ(Message(screen, 22), "");
        EXPECT_EQ(Message(screen, 23), "<MORE>");
        // The text before the quoted letter is 28 characters long, so the quotes stand in columns
        // 29 and 31 and the letter in 30.
        EXPECT_EQ(ColourAt(screen, 19, 29).fg, 2);
        EXPECT_EQ(ColourAt(screen, 19, 30).fg, 10) << "the card letter";
        EXPECT_EQ(ColourAt(screen, 19, 31).fg, 2);
        const std::string prize = Message(screen, 21);
        // Columns count from 1, find_first_of from 0. In the gold line the 5 of 51,093 is at index
        // 17, so column 18 must have colour 15 and the blank in column 17 still colour 2.
        const int amount = static_cast<int>(prize.find_first_of("0123456789")) + 1;
        EXPECT_EQ(ColourAt(screen, 21, amount), (CellColour{15, 0, false}));
        EXPECT_EQ(ColourAt(screen, 21, amount - 1).fg, 2);
        EXPECT_EQ(ColourAt(screen, 21, static_cast<int>(prize.size())).fg, 2);

        EXPECT_EQ(run.host.Read("MAIL2.DAT"), c.mail) << "exactly one block, the right one";
        EXPECT_FALSE(run.host.Exists("LogNow.TXT"));
        // The record starts as FirstDay, so this value shows that the visit itself wrote the day.
        EXPECT_EQ(DailyRecordOf(run.host, 2), DayBytes(DayNumber(2026, 12, 22)));
    }
}

TEST(BonusRound, NotSolvedShowsTheCardAndPaysTheConsolation) {
    struct Case {
        PrizeKind kind;
        int skill;
        const char* hidden; // one wrong key is enough, wherever it comes
        const char* missed;
    };
    const Case cases[] = {
        {PrizeKind::Gold, 2, "XF", "You could have had 51,093 gold pieces!"},
        {PrizeKind::SkillUses, 1, "IX", "You could have earned 1 skill uses!"},
        {PrizeKind::Experience, 2, "i7", "You might have won 54 experience!"},
        {PrizeKind::Hitpoints, 2, "FI", "You could have had 9 hitpoints!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missed);
        Visit run;
        ScriptDrawsUpTo(VisitDeal(c.kind, 3, c.skill));
        run.Keys(VisitKeys("o", c.hidden));
        EXPECT_EQ(run.Run(" 1"), 0);
        EXPECT_TRUE(DrawsUsedUp());
        EXPECT_TRUE(run.os.lineKeys.empty());

        TermScreen screen;
        FeedUntilFarewell(screen, run.os.line);
        EXPECT_EQ(Message(screen, 17), "A groan of despair from the crowd of warriors...");
        EXPECT_EQ(Message(screen, 18), "");
        EXPECT_EQ(Message(screen, 19), "The card bearing the letter \"O\" is opened...");
        EXPECT_EQ(Message(screen, 21), c.missed);
        EXPECT_EQ(Message(screen, 22), "But... no one goes away without a consolation prize...");
        EXPECT_EQ(Message(screen, 23), "<MORE>");
        const std::string missed = Message(screen, 21);
        const int amount = static_cast<int>(missed.find_first_of("0123456789")) + 1;
        EXPECT_EQ(ColourAt(screen, 21, amount).fg, 15);
        EXPECT_EQ(ColourAt(screen, 21, amount - 1).fg, 2);
        EXPECT_EQ(ColourAt(screen, 22, 1).fg, 2);

        // The consolation is the same for each prize kind, and the prize that was missed must not
        // be in the mail with it.
        EXPECT_EQ(run.host.Read("MAIL2.DAT"), "A very charming performance....\r\n`}1\r\n");
        EXPECT_FALSE(run.host.Exists("LogNow.TXT"));
    }
}

TEST(BonusRound, DeclinedShowsTheRefusalAndUsesUpTheDay) {
    Visit run;
    ScriptDrawsUpTo(Deal{}.RivalOrder());
    run.Keys({"x", "n", " ", "S"});
    EXPECT_EQ(run.Run(" 1"), 0);
    EXPECT_TRUE(DrawsUsedUp()) << "no story, no prizes";
    EXPECT_EQ(run.os.lineKeys.size(), 1U) << "the key after <MORE> is never read";

    TermScreen screen;
    FeedUntilFarewell(screen, run.os.line);
    EXPECT_EQ(RowText(screen, 5), "You turn your back on Tobin Marr");
    EXPECT_EQ(RowText(screen, 11), "    \"Tis a pastime for REAL warriors anyway... \"");
    EXPECT_EQ(RowText(screen, 14), "<MORE>");
    EXPECT_NE(run.os.line.find("Escorting you back to Other Places on "), std::string::npos);

    EXPECT_FALSE(run.host.Exists("MAIL2.DAT"));
    EXPECT_FALSE(run.host.Exists("LogNow.TXT"));
    EXPECT_EQ(DailyRecordOf(run.host, 2), DayBytes(DayNumber(2026, 12, 22)));
}

TEST(BonusRound, OneGameInThreeMakesTheNewsWithTheCallersColours) {
    const std::string separator = "`.                                `2-`0=`2-`0=`2-`0=`2-\r\n";
    struct Case {
        bool solved;
        int news;
        std::string entry; // "" for none
    };
    // The name brings its own colours and ends in `4, so the entry sets `2 again before its text.
    const Case cases[] = {
        {true, 1, "  `2Tes`4ter `2did well at the wheel today...\r\n" + separator + "\r\n"},
        {false, 1, "  `2Tes`4ter `2lost bigtime at the wheel today...\r\n" + separator + "\r\n"},
        {true, 2, ""},
        {false, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.news);
        Visit run("`2Tes`4ter");
        ScriptDrawsUpTo(VisitDeal(PrizeKind::Gold, c.news));
        run.Keys(VisitKeys("D", c.solved ? "IF" : "FI"));
        EXPECT_EQ(run.Run(" 1"), 0);
        EXPECT_TRUE(DrawsUsedUp());
        EXPECT_EQ(run.host.Read("LogNow.TXT"), c.entry);
        // Read gives "" for a missing file too, so Exists is needed to tell no file from an empty
        // one.
        EXPECT_EQ(run.host.Exists("LogNow.TXT"), !c.entry.empty());
        EXPECT_FALSE(run.host.Exists("LogNow.TXX")) << "lock released";
    }
}

TEST(BonusRound, ScreenClearedThreeTimesOnTheWayToTheBoard) {
    Visit run;
    ScriptDrawsUpTo(VisitDeal(PrizeKind::Gold, 2));
    run.Keys(VisitKeys("L"));
    EXPECT_EQ(run.Run(" 1"), 0);
    const std::string& line = run.os.line;
    const size_t board = line.find(std::string(69, '\xDC'));
    const size_t farewell = line.find("Escorting you back");
    ASSERT_NE(board, std::string::npos);
    ASSERT_NE(farewell, std::string::npos);
    auto clears = [&](size_t from, size_t to) {
        int count = 0;
        // A search that finds nothing gives npos, the largest size_t, which is not below to and so
        // ends the loop. A clear exactly at to isn't counted.
        for (size_t at = line.find("\x1b[2J", from); at < to; at = line.find("\x1b[2J", at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(clears(0, board), 3);
    // rfind gives the clear sent last before the farewell; as the upper bound it is left out, so
    // the board must stay uncleared until then.
    EXPECT_EQ(clears(board, line.rfind("\x1b[2J", farewell)), 0);

    // What each clear wiped: the invitation, the story with the offer.
    const size_t second = line.find("\x1b[2J", line.find("\x1b[2J") + 1);
    const size_t third = line.find("\x1b[2J", second + 1);
    TermScreen invitation, offer;
    Feed(invitation, line.substr(0, second));
    Feed(offer, line.substr(0, third));
    EXPECT_EQ(RowText(invitation, 5), "Sounds of cheering erupt from the forest...");
    EXPECT_EQ(RowText(offer, 5), "Barak had worked his way up to the bonus round...");
    EXPECT_EQ(RowText(offer, 7), "Then he was attacked by a rude boy for 7 hitpoints damage!");
    EXPECT_EQ(RowText(offer, 11), "A pouch with 51,093 gold pieces; 2 skill uses;");
    EXPECT_EQ(RowText(offer, 22), "Pick one, Tester");
}

// What a visit leaves: the caller's stream, the exit and the host's files.
struct VisitTrace {
    int status;
    std::string line, mail, news, days, log;
    bool operator==(const VisitTrace&) const = default;
};

TEST(BonusRound, ASecondRunInOneProcessStartsAsTheFirstDid) {
    Visit run;
    const std::string days = run.host.Read("KESTRO.DTE");
    auto play = [&](const std::vector<int>& draws) {
        // A fresh platform holds no output and no keys from the play before, but it loses
        // programPath as well, which is therefore set again.
        run.os = FakePlatform{};
        run.os.programPath = run.host.Path("KESTRO.EXE");
        // A play marks the caller's day as used, so the record is put back to let the next one
        // start from the same files.
        run.host.Write("KESTRO.DTE", days);
        for (const char* file : {"MAIL2.DAT", "LogNow.TXT", "DEBUG.MUL"})
            std::filesystem::remove(run.host.Path(file));
        // One more draw than the visit takes: a run that began with it left
        // over would be dealt another game.
        if (!draws.empty()) ScriptDraws(Joined(draws, {1}));
        run.Keys(VisitKeys("L"));
        const int status = run.Run(" 1");
        return VisitTrace{status,
                          run.os.line,
                          run.host.Read("MAIL2.DAT"),
                          run.host.Read("LogNow.TXT"),
                          run.host.Read("KESTRO.DTE"),
                          run.host.Read("DEBUG.MUL")};
    };
    // With no script set, this play and the last one must draw alike; keys and files being equal
    // too, a difference comes from state that outlived a run.
    const VisitTrace first = play({});
    // A solved game in between: prizes due, the gauge run, a script left.
    const VisitTrace solved = play(VisitDeal(PrizeKind::Gold, 1).Draws());
    // Makes sure that the game in between was really played and paid; otherwise it might leave
    // nothing behind, and the comparison below would prove little.
    ASSERT_EQ(solved.status, 0);
    ASSERT_EQ(solved.mail, "You spun a little gold...\r\n`G51093\r\n");
    EXPECT_EQ(play({}), first);
}
