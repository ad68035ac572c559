/*
 * Checks the built-in phrase table and the two steps that put a phrase on the board. LoadPhraseRow
 * copies a row, numbered from 1, into the game's words and count, and LayoutPuzzle then turns
 * those into one or two lines. The table tests go over the rows for word count, spelling, repeats
 * and fit; the later ones give each step chosen input. Most start from a game full of stale
 * values, since both steps must overwrite what the last phrase left.
 */
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/layout.h"
#include "game/phrase_table.h"

namespace {

// Stops at the row's count because the slots after it hold null, and a std::string must not be
// built from a null pointer.
std::vector<std::string> RowWords(const PhraseRow& row) {
    std::vector<std::string> words;
    for (int i = 0; i < row.count; ++i)
        words.emplace_back(row.words[i]);
    return words;
}

// The blank goes in front of a word once there is text before it, so {"A", "HALF"} gives "A HALF"
// with no blank at either end.
std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

std::string RowText(const PhraseRow& row) {
    return Joined(RowWords(row));
}

// Leftovers in every field, so a layout or load that forgets to clear one shows up.
GameState DirtyGame() {
    // All five word slots are filled although the count says 4, so a load that clears by the old
    // count would leave "BEHIND" standing.
    GameState game;
    game.PuzzleWords = {"OLD", "STALE", "WORDS", "LEFT", "BEHIND"};
    game.WordCount = 4;
    game.PuzzleLine1 = "STALE LINE ONE";
    game.PuzzleLine2 = "STALE LINE TWO";
    game.LineCount = 2;
    return game;
}

// The row must be an element of PhraseTable itself, not a copy: its number is worked out from its
// address. The first element gives 0, plus 1 makes row 1.
GameState LaidOut(const PhraseRow& row) {
    GameState game = DirtyGame();
    LoadPhraseRow(game, static_cast<int>(&row - PhraseTable) + 1);
    LayoutPuzzle(game);
    return game;
}

} // namespace

TEST(PhraseTable, RowsByWordCount) {
    std::map<int, int> byCount;
    for (const PhraseRow& row : PhraseTable) {
        // These two stop the test at once, as the count must lie in 1 to 4 before it can be
        // compared with the four slots below.
        ASSERT_GE(row.count, 1) << RowText(row);
        ASSERT_LE(row.count, 4);
        // A count that disagrees with the words written would hide or invent a word.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(row.words[i] != nullptr, i < row.count) << "row " << (&row - PhraseTable) + 1;
        ++byCount[row.count];
    }
    EXPECT_EQ(std::size(PhraseTable), 298u);
    // The four groups add up to the whole table: 47 + 138 + 87 + 26 = 298. Adding or removing a
    // phrase changes both this map and the size above.
    EXPECT_EQ(byCount, (std::map<int, int>{{1, 47}, {2, 138}, {3, 87}, {4, 26}}));
}

TEST(PhraseTable, WordsAreOneToTwelveCapitalLetters) {
    for (const PhraseRow& row : PhraseTable) {
        for (const std::string& word : RowWords(row)) {
            EXPECT_GE(word.size(), 1u) << RowText(row);
            EXPECT_LE(word.size(), 12u) << RowText(row);
            for (char c : word)
                EXPECT_TRUE(c >= 'A' && c <= 'Z') << "'" << c << "' in " << RowText(row);
        }
    }
}

// Counts how often each phrase occurs. With 298 rows and 280 different phrases, 18 rows are
// repeats, and as no phrase may occur more than twice, 18 phrases occur exactly twice.
TEST(PhraseTable, RepeatsAreFewAndNamed) {
    std::map<std::string, int> seen;
    for (const PhraseRow& row : PhraseTable)
        ++seen[RowText(row)];
    int repeats = 0;
    for (const auto& [text, times] : seen) {
        EXPECT_LE(times, 2) << text;
        repeats += times - 1;
    }
    EXPECT_EQ(seen.size(), 280u);
    EXPECT_EQ(repeats, 18);
    // Looking up with [] adds a missing phrase with a count of 0, which then fails the check. It
    // also makes the map grow, so this loop has to come after the size check.
    for (const char* text : {"STICK", "DAGGER", "LEATHER VEST", "ARMOUR OF LORE", "OTHER PLACES",
                             "DAILY NEWS", "GET A ROOM", "POUCH OF GOLD"})
        EXPECT_EQ(seen[text], 2) << text;
}

TEST(PhraseTable, EveryRowFitsTheBoard) {
    std::map<int, int> byLines;
    for (const PhraseRow& row : PhraseTable) {
        const GameState game = LaidOut(row);
        EXPECT_FALSE(game.PuzzleLine1.empty()) << RowText(row);
        // The limit counts characters with the blanks between words: "FLIRT WITH VIOLET" is 15
        // letters and 2 blanks, exactly 17.
        EXPECT_LE(game.PuzzleLine1.size(), 17u) << RowText(row);
        EXPECT_LE(game.PuzzleLine2.size(), 17u) << RowText(row);
        EXPECT_EQ(game.PuzzleLine2.empty(), game.LineCount == 1) << RowText(row);
        // The board must show the whole phrase, in order, and nothing else.
        const std::string shown =
            game.PuzzleLine1 + (game.PuzzleLine2.empty() ? "" : " " + game.PuzzleLine2);
        EXPECT_EQ(shown, RowText(row));
        ++byLines[game.LineCount];
    }
    // 232 + 66 = 298, so each row is counted once. A changed split rule moves rows from one group
    // to the other even when both layouts would fit.
    EXPECT_EQ(byLines, (std::map<int, int>{{1, 232}, {2, 66}}));
}

TEST(PhraseTable, OpensAndClosesWithTheKnownRows) {
    // The empty third entry is a placeholder that keeps the later entries in step with their table
    // index.
    const std::vector<std::vector<std::string>> opening = {{"CORINTHIAN", "GIANT"},
                                                           {"TOBIN", "MARR"},
                                                           {},
                                                           {"ARMOUR", "OF", "LORE"},
                                                           {"STICK"},
                                                           {"DAGGER"},
                                                           {"LEATHER", "VEST"},
                                                           {"FISTS"},
                                                           {"GEM"},
                                                           {"GOLD"}};
    for (std::size_t i = 0; i < opening.size(); ++i) {
        if (i == 2) continue; // its third word is free, checked below
        EXPECT_EQ(RowWords(PhraseTable[i]), opening[i]) << "row " << i + 1;
    }
    const std::vector<std::string> third = RowWords(PhraseTable[2]);
    // Must stop the test on a wrong size, since the next lines index into the words.
    ASSERT_EQ(third.size(), 3u);
    EXPECT_EQ(third[0], "TOBIN");
    EXPECT_EQ(third[1], "MARR");
    EXPECT_EQ(RowWords(PhraseTable[PhraseRowCount - 1]),
              (std::vector<std::string>{"A", "HALF", "HUMAN", "TROLL"}));
}

TEST(PhraseTable, HoldsTheWorldsKnownPhrases) {
    std::map<std::string, int> present;
    for (const PhraseRow& row : PhraseTable)
        ++present[RowText(row)];
    const char* const known[] = {
        // places and menus
        "DARKBAR INN", "OTHER PLACES", "SHERWOOD FOREST", "THE GREASY SPOON", "CAVES OF DESPAIR",
        "REST AND RELAXATION", "DEPOSIT GOLD", "WITHDRAW GOLD", "TOWN SQUARE", "VIEW YOUR STATS",
        "WRITE MAIL", "PLAYER RANKINGS", "XPERT MODE", "IGM", "BBS", "LORDNET",
        "KING ARTHURS WEAPONS", "TODAYS HAPPENINGS AGAIN",
        // weapons and armour
        "SHORT SWORD", "LONG SWORD", "HUGE AXE", "TWIN SWORDS", "DEATH SWORD", "SPEAR OF GOLD",
        "BRONZE ARMOUR", "FULL BODY ARMOUR", "MARRS SWORD", "MARRS ARMOUR",
        // monsters
        "RUDE BOY", "OLD MAN", "LARGE GREEN RAT", "WILD BOAR", "UGLY OLD HAG", "DARK ELF",
        "FIRE ORK", "BABY DRAGON", "CHARGING RHINOCEROS", "PURPLE MONCHICHI", "FRANKENMOOSE",
        "VEGETABLE CREATURE", "MARRS CREATURE", "TWO HEADED ROTWIELER", "MEMBRAIN MAN",
        // sayings
        "LETS GO FISHING", "TIS THE SEASON", "HOW ABOUT A PICNIC", "DAY AT THE RACES",
        "RUN FOR YOUR LIFE", "YOU FIND A GEM", "THE THIEVES LOOK IMPRESSED",
        "CONVERSE WITH THE PATRONS", "TALK TO THE BARTENDER", "CONVERSATION AT THE BAR",
        // others
        "CAVERNS OF THE CREATORS", "HEALERS HUT", "MYSTICAL SKILLS", "MAKE ANNOUNCEMENT",
        "CHANGE YOUR PROFESSION"};
    for (const char* text : known)
        EXPECT_TRUE(present.count(text)) << text;
}

struct LayoutCase {
    std::vector<std::string> words;
    std::string line1;
    std::string line2;
    int lines;
};

TEST(LayoutPuzzle, SplitsByLetterCount) {
    // Three words follow the pair's limit: FLIRT WITH VIOLET has 15 letters and stays whole,
    // DRAGON SKIN ARMOUR has 16 and splits before the last word. Four words put three on the first
    // line if they fit in 17 characters, as CONVERSE WITH THE just does; CONVERSATION AT THE would
    // need 19, so THE moves down.
    const LayoutCase cases[] = {
        {{"EXCALIBUR"}, "EXCALIBUR", "", 1},
        {{"FRANKENMOOSE"}, "FRANKENMOOSE", "", 1},
        {{"LEATHER", "VEST"}, "LEATHER VEST", "", 1},
        // 15 letters is the most a pair keeps on one line; 16 splits though 17 characters fit
        {{"CORINTHIAN", "GIANT"}, "CORINTHIAN GIANT", "", 1},
        {{"MAKE", "ANNOUNCEMENT"}, "MAKE", "ANNOUNCEMENT", 2},
        {{"FLIRT", "WITH", "VIOLET"}, "FLIRT WITH VIOLET", "", 1},
        {{"DRAGON", "SKIN", "ARMOUR"}, "DRAGON SKIN", "ARMOUR", 2},
        {{"REST", "AND", "RELAXATION"}, "REST AND", "RELAXATION", 2},
        // four words never share one line, however short
        {{"GO", "BACK", "TO", "TOWN"}, "GO BACK TO", "TOWN", 2},
        {{"A", "HALF", "HUMAN", "TROLL"}, "A HALF HUMAN", "TROLL", 2},
        {{"CONVERSE", "WITH", "THE", "PATRONS"}, "CONVERSE WITH THE", "PATRONS", 2},
        {{"CAVERNS", "OF", "THE", "CREATORS"}, "CAVERNS OF THE", "CREATORS", 2},
        {{"CONVERSATION", "AT", "THE", "BAR"}, "CONVERSATION AT", "THE BAR", 2},
    };
    for (const LayoutCase& c : cases) {
        GameState game = DirtyGame();
        // The words are set by hand here, without LoadPhraseRow, so the stale ones are cleared
        // first. The stale lines and line count stay, for LayoutPuzzle to replace.
        game.PuzzleWords = {};
        for (std::size_t i = 0; i < c.words.size(); ++i)
            game.PuzzleWords[i] = c.words[i];
        game.WordCount = static_cast<int16_t>(c.words.size());
        LayoutPuzzle(game);
        SCOPED_TRACE(Joined(c.words));
        EXPECT_EQ(game.PuzzleLine1, c.line1);
        EXPECT_EQ(game.PuzzleLine2, c.line2);
        EXPECT_EQ(game.LineCount, c.lines);
    }
}

TEST(LoadPhraseRow, GivesTheRowAsked) {
    struct Case {
        int k;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {1, {"CORINTHIAN", "GIANT"}},
        {4, {"ARMOUR", "OF", "LORE"}},
        {5, {"STICK"}},
        {PhraseRowCount, {"A", "HALF", "HUMAN", "TROLL"}},
    };
    for (const Case& c : cases) {
        GameState game = DirtyGame();
        LoadPhraseRow(game, c.k);
        SCOPED_TRACE(c.k);
        EXPECT_EQ(game.WordCount, static_cast<int16_t>(c.words.size()));
        // The slots not filled below stay empty, so comparing the whole array also demands that
        // the load cleared the stale words.
        std::array<std::string, 5> expected;
        for (std::size_t i = 0; i < c.words.size(); ++i)
            expected[i] = c.words[i];
        EXPECT_EQ(game.PuzzleWords, expected);
    }
}

// No row has five words, so no load ever puts a word in the fifth slot; the stray one goes only if
// the load clears it. Going from four words to one tests the slots between.
TEST(LoadPhraseRow, ShortRowAfterLongLeavesNoLeftovers) {
    GameState game;
    game.PuzzleWords[4] = "STRAY";
    LoadPhraseRow(game, PhraseRowCount);
    ASSERT_EQ(game.WordCount, 4);
    LoadPhraseRow(game, 5);
    EXPECT_EQ(game.WordCount, 1);
    EXPECT_EQ(game.PuzzleWords, (std::array<std::string, 5>{"STICK", "", "", "", ""}));
}

TEST(LoadPhraseRow, EveryRowLoadsAsWritten) {
    for (int k = 1; k <= PhraseRowCount; ++k) {
        GameState game = DirtyGame();
        LoadPhraseRow(game, k);
        const PhraseRow& row = PhraseTable[k - 1];
        ASSERT_EQ(game.WordCount, row.count) << "row " << k;
        // Runs over the game's five slots, one more than a row has; the count check keeps the row
        // from being read past its words.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(game.PuzzleWords[static_cast<size_t>(i)],
                      i < row.count ? row.words[static_cast<size_t>(i)] : "")
                << "row " << k;
    }
}
