/*
 * Runs the rival search, the rival's story and the invitation in a simulated door session, then
 * checks the game state and the screen the caller would see. PhaseRun supplies the player file,
 * the clock and the caller's keys, and random draws are scripted so that each result is known
 * beforehand. Output bytes are fed to a TermScreen, so text and colour are judged cell by cell.
 * The session comes first, then the draws and keys, then the call, because the game code uses them
 * up as it runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_state.h"
#include "game/game_state.h"
#include "game/rival.h"
#include "tests/harness/game_phase.h"

namespace {

// Trailing members can be left out of a case: {"Cyra", 5} has sex 5 and its true name length,
// while {"Barakus", 0, 5} stores a length of 5 and is expected to be read as "Barak".
struct Warrior {
    std::string name;
    int sex = 0;
    int count = -1; // the stored name length; -1 for the name's own
};

// Records are joined in list order, so index 0 becomes record 1. The candidate orders below use
// these record numbers.
std::string PlayerFile(const std::vector<Warrior>& warriors) {
    std::string file;
    for (const Warrior& w : warriors)
        file += PlayerBytes(w.name, 1, w.sex, w.count);
    return file;
}

// Every record number once, `last` at the end of the candidate order.
std::vector<int> OrderEndingWith(int last) {
    std::vector<int> order;
    for (int r = 1; r <= 500; ++r)
        if (r != last) order.push_back(r);
    // With `last` = 2 the order is 1, 3, 4 and on to 500, then 2. `last` must lie within 1 to 500,
    // or the list would have 501 entries.
    order.push_back(last);
    return order;
}

// The caller, Barak, empty records, and `last` as the 500th record.
std::vector<Warrior> FullFileEndingWith(const std::string& last) {
    std::vector<Warrior> warriors = {{"`2Tester"}, {"Barak"}};
    // Two named records grow to 499 with empty ones whose stored length is 0, and the push below
    // makes 500. Barak in record 2 qualifies as well, so the last warrior wins only if the order
    // puts record 500 ahead of it.
    warriors.resize(499, Warrior{"", 0, 0});
    warriors.push_back({last});
    return warriors;
}

// Puts record 3 ahead of record 2, so a file of three yields its last warrior and not the first
// candidate in file order.
std::vector<int> ReversedOrder() {
    std::vector<int> order;
    for (int r = 500; r >= 1; --r)
        order.push_back(r);
    return order;
}

} // namespace

TEST(RivalSearch, FirstQualifyingCandidateInShuffledOrder) {
    struct Case {
        const char* what;
        int caller; // player number; the caller's record is the next one
        std::vector<Warrior> warriors;
        std::vector<int> first; // candidate order the shuffle draws make
        std::string rival;
        int sex;
    };
    // Cases with an empty order have at most one record that qualifies, so their result does not
    // hang on the shuffle. The fallback case reads record 2 last: it is refused as a deleted
    // account, yet its sex 5 stays with Mirabel. With {2, 1, 3} the caller is player 1, so record
    // 2 is refused as the caller's own, record 1 as deleted, and Cyra in record 3 is taken.
    const Case cases[] = {
        {"only the caller's record", 0, {{"`2Tester"}}, {}, "Mirabel", 0},
        {"fallback keeps the sex of the last record read",
         0,
         {{"`2Tester"}, {"Deleted Account", 5}},
         OrderEndingWith(2),
         "Mirabel",
         5},
        {"deleted accounts skipped, other letter case valid",
         0,
         {{"`2Tester"}, {"Deleted Account"}, {"  Deleted Account \t"}, {"deleted account", 5}},
         {},
         "deleted account",
         5},
        {"the caller's plain name skipped, with colour codes valid",
         0,
         {{"`2Tester"}, {"Tester", 5}, {"`2Tester", 1}},
         {},
         "`2Tester",
         1},
        {"the caller's own record never chosen, even first in the order",
         1,
         {{"Deleted Account"}, {"Zed"}, {"Cyra", 5}},
         {2, 1, 3},
         "Cyra",
         5},
        {"an empty name skipped", 0, {{"`2Tester"}, {"Ghost", 5, 0}, {"Barak"}}, {}, "Barak", 0},
        {"a count above 20 gives the whole field",
         0,
         {{"`2Tester"}, {"ABCDEFGHIJKLMNOPQRST", 0, 30}},
         {},
         "ABCDEFGHIJKLMNOPQRST",
         0},
        {"a short count cuts the name", 0, {{"`2Tester"}, {"Barakus", 0, 5}}, {}, "Barak", 0},
        {"the 500th record can come first", 0, FullFileEndingWith("Zara"), {500}, "Zara", 0},
        {"the shuffle decides who comes first",
         0,
         {{"`2Tester"}, {"Barak"}, {"Cyra", 5}},
         ReversedOrder(),
         "Cyra",
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhaseRun run(PlayerFile(c.warriors), DropFields{.player = c.caller, .speed = "38400"});
        Config.FallbackRival = "Mirabel";
        // These draws shuffle the candidates into the order the case asks for. The check below
        // wants all of them used even for a file of one record, so the shuffle must not shrink
        // with the file.
        ScriptDrawsUpTo(Deal{}.RivalOrder(c.first));
        GameState game;
        FindRival(game);
        EXPECT_EQ(game.RivalName, c.rival);
        EXPECT_EQ(game.RivalSex, c.sex);
        EXPECT_TRUE(DrawsUsedUp()) << "exactly the 500 swap draws";
        // The mail file is named by the player number, not the record number: player 1, whose
        // record is the second, gets MAIL1.DAT.
        EXPECT_EQ(game.MailFileName, ProgramDir + "MAIL" + std::to_string(c.caller) + ".DAT");
        EXPECT_FALSE(run.host.Exists("Player.DaX")) << "lock released";
        EXPECT_TRUE(run.os.line.empty()) << "the search shows nothing";
    }
}

// Without a player file the search must still end with a name, and must still use the whole
// shuffle, so that draws scripted after it would keep their place.
TEST(RivalSearch, NoPlayerFileGivesTheFallback) {
    PhaseRun run(std::nullopt);
    ScriptDrawsUpTo(Deal{}.RivalOrder());
    GameState game;
    FindRival(game);
    EXPECT_EQ(game.RivalName, Config.FallbackRival);
    EXPECT_TRUE(DrawsUsedUp());
}

TEST(RivalStory, PronounsMonsterAndDamage) {
    struct Case {
        int sex;
        int monster;
        int damage;
        const char* row5;
        const char* row7;
        const char* damageText;
    };
    // Of the sexes tried, 5 gives "her" and "she", while 0, 1 and 4 give "his" and "he". Damage of
    // 1 takes "hitpoint"; 2, 7 and 20 take "hitpoints".
    const Case cases[] = {
        {5, 4, 1, "Jenna had worked her way up to the bonus round...",
         "Then she was attacked by a thirsty mosquito for 1 hitpoint damage!", " 1 "},
        {0, 2, 7, "Jenna had worked his way up to the bonus round...",
         "Then he was attacked by a rude boy for 7 hitpoints damage!", " 7 "},
        {1, 1, 2, "Jenna had worked his way up to the bonus round...",
         "Then he was attacked by a large green rat for 2 hitpoints damage!", " 2 "},
        {4, 3, 20, "Jenna had worked his way up to the bonus round...",
         "Then he was attacked by a young wizard for 20 hitpoints damage!", " 20 "},
    };
    const char* const monsters[] = {"large green rat", "rude boy", "young wizard",
                                    "thirsty mosquito"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row7);
        PhaseRun run;
        GameState game;
        game.RivalName = "`4Jenna";
        game.RivalSex = static_cast<int16_t>(c.sex);
        ScriptDrawsUpTo(Deal{}.Monster(c.monster).Damage(c.damage));
        TellRivalStory(game);
        EXPECT_TRUE(DrawsUsedUp());
        // The draw counts from 1 and the array from 0: a draw of 4 is monsters[3], the thirsty
        // mosquito.
        EXPECT_EQ(game.MonsterName, monsters[c.monster - 1]);
        EXPECT_EQ(game.Damage, c.damage);

        TermScreen screen;
        Feed(screen, run.os.line);
        EXPECT_EQ(RowText(screen, 1), std::string(34, ' ') + "KESTRO") << "title drawn";
        EXPECT_EQ(RowText(screen, 5), c.row5);
        EXPECT_EQ(RowText(screen, 7), c.row7);
        // The `4 in the name sets a colour and fills no cell, so the J stands in column 1. Column
        // 7 is the h of "had", where the story's own green must be back.
        EXPECT_EQ(ColourAt(screen, 5, 1).fg, 4) << "the rival's own colours";
        EXPECT_EQ(ColourAt(screen, 5, 7).fg, 2);
        std::string row7 = RowText(screen, 7);
        // damageText has a blank on each side, so the match begins one column before the number.
        // In the mosquito row the 1 stands in column 49, and two columns back is the last letter
        // of "for".
        int digits = ColumnOf(row7, c.damageText) + 1;
        EXPECT_EQ(ColourAt(screen, 7, digits), (CellColour{15, 0, false}));
        EXPECT_EQ(ColourAt(screen, 7, digits - 2).fg, 2);
        EXPECT_EQ(ColourAt(screen, 7, static_cast<int>(row7.size())).fg, 2);
    }
}

TEST(RivalInvitation, StoryChoicesAndPrompt) {
    PhaseRun run(PlayerBytes("`2Tester", 5, 0),
                 DropFields{.name = "`4Sir `2Tester", .speed = "38400"});
    // InviteCaller waits for an answer, so the key has to be queued before the call.
    run.os.LineKeyAt(0, "s");
    GameState game;
    InviteCaller(game);
    TermScreen screen;
    Feed(screen, run.os.line);
    const std::pair<int, const char*> rows[] = {
        {5, "Sounds of cheering erupt from the forest..."},
        {7, "you find yourself interested in what's going on..."},
        {9, "you follow the sounds..."},
        {11, "and eventually reach the source..."},
        {13, "many warriors gathered around watching some form of game..."},
        {15, "Tobin Marr himself spies you, and tells you that one of the"},
        {16, "warriors who was to play the final has been injured and is"},
        {17, "unable to continue.  Will you take his place?"},
        {20, "    (S)ure I will"},
        {21, "    (N)o, I'm scared!"},
        {23, "How's about it, Sir Tester"},
    };
    for (int row = 3; row <= 24; ++row) {
        // A row missing from the list keeps an empty expectation, so stray text on rows 3 to 24
        // fails the test too.
        std::string expected;
        for (auto [at, text] : rows)
            if (at == row) expected = text;
        EXPECT_EQ(RowText(screen, row), expected) << "row " << row;
    }
    // RowText drops trailing blanks, so this one can only be seen in the raw bytes, between the
    // dots and the next escape sequence.
    EXPECT_NE(run.os.line.find("going on... \x1b["), std::string::npos) << "one trailing blank";
    for (int row : {20, 21}) {
        EXPECT_EQ(ColourAt(screen, row, 5).fg, 2);
        EXPECT_EQ(ColourAt(screen, row, 6).fg, 10) << "hot key";
        EXPECT_EQ(ColourAt(screen, row, 7).fg, 2);
    }
    EXPECT_EQ(ColourAt(screen, 5, 1), (CellColour{2, 0, false}));
    // "How's about it, " fills 16 columns, so Sir starts in column 17 and Tester in column 21,
    // each coloured by the code before it in the name.
    EXPECT_EQ(ColourAt(screen, 23, 17).fg, 4) << "the caller's name in its colours";
    EXPECT_EQ(ColourAt(screen, 23, 21).fg, 2);
}

TEST(RivalInvitation, OnlySOrNAnswers) {
    struct Case {
        std::vector<const char*> keys;
        bool accepts;
    };
    const Case cases[] = {
        {{"Q", "y", "1", "\r", "s"}, true},
        {{"x", "S"}, true},
        {{"Y", "n"}, false},
        {{"N"}, false},
    };
    for (const Case& c : cases) {
        PhaseRun run;
        double at = 43300;
        // Keys come ten seconds apart, so the clock tells which one was the answer: five keys
        // arrive from 43310 to 43350 and the blank at 43360.
        for (const char* key : c.keys)
            run.os.LineKeyAt(at += 10, key);
        run.os.LineKeyAt(at + 10, " "); // the refusal's <MORE>
        GameState game;
        SCOPED_TRACE(c.keys.back());
        if (c.accepts) {
            // Acceptance returns to the test without a <MORE>, which leaves the blank unread as
            // the one remaining key.
            InviteCaller(game);
            EXPECT_EQ(run.os.now, at) << "answered by the last key, not before";
            EXPECT_EQ(run.os.lineKeys.size(), 1U);
            continue;
        }
        // A refusal ends the visit instead of returning, so the call is wrapped in GameEnds, which
        // reports that ending.
        EXPECT_TRUE(GameEnds([&] { InviteCaller(game); }));
        TermScreen screen;
        // Only the output ahead of the farewell is fed, so the rows still hold the refusal. The
        // farewell itself is looked for in the raw bytes below.
        FeedUntilFarewell(screen, run.os.line);
        const std::pair<int, const char*> rows[] = {
            {5, "You turn your back on Tobin Marr"},
            {7, "and begin to walk away..."},
            {9, "As you go you hear..."},
            {11, "    \"Tis a pastime for REAL warriors anyway... \""},
            {14, "<MORE>"},
        };
        for (int row = 3; row <= 24; ++row) {
            std::string expected;
            for (auto [r, text] : rows)
                if (r == row) expected = text;
            EXPECT_EQ(RowText(screen, row), expected) << "row " << row;
        }
        EXPECT_NE(run.os.line.find("you hear... \x1b["), std::string::npos);
        EXPECT_EQ(ColourAt(screen, 11, 5).fg, 5);
        EXPECT_EQ(ColourAt(screen, 14, 1).fg, 2);
        EXPECT_TRUE(run.os.lineKeys.empty()) << "the refusal waits for a key";
        EXPECT_NE(run.os.line.find("Escorting you back"), std::string::npos);
    }
}

// The search looks through Player.Dat as the start of the call read it under
// its marker: it waits for no marker of its own, which on a share would put
// every node starting at once through the same queue a second time.
TEST(RivalSearch, SearchesTheCopyTheStartRead) {
    PhaseRun run(PlayerFile({{"`2Tester"}, {"Barak"}}));
    // The file changes after the session has read it, so a search that went back to the disk would
    // find Zed.
    run.host.Write("Player.Dat", PlayerFile({{"`2Tester"}, {"Zed"}}));
    // Stands for another node holding the file. A search that waited for it would move the
    // simulated clock, which is compared below.
    run.host.Write("Player.DaX", "K\r\n");
    const double before = run.os.now;
    ScriptDrawsUpTo(Deal{}.RivalOrder());
    GameState game;
    FindRival(game);
    EXPECT_EQ(game.RivalName, "Barak");
    EXPECT_EQ(run.os.now, before) << "no wait for the marker";
    EXPECT_EQ(run.host.Read("Player.DaX"), "K\r\n") << "the other node's marker untouched";
}
