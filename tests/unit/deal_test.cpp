/*
 * Checks the harness's Deal, which turns named choices into the list of draws the game will take.
 * Calls are chained in whatever order suits a test, and Draws sorts them into the game's order. A
 * gap between two given draws throws, because the later ones would otherwise be taken for the
 * wrong purpose.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "game/game_state.h"
#include "game/phrase_table.h"
#include "tests/harness/deal.h"

// A deal lists its draws in the game's order whatever order a test names them.
TEST(Deal, DrawsComeInTheGamesOrder) {
    const std::vector<int> draws = Deal{}
                                       .News(3)
                                       .Prize(PrizeKind::Experience)
                                       .Turner(4)
                                       .Phrase(9)
                                       .Experience(2)
                                       .Hitpoints(5)
                                       .Skill(1)
                                       .Gold({1200, 2500})
                                       .Damage(7)
                                       .Monster(2)
                                       .Draws();
    // In order: monster 2, damage 7, the two gold draws, skill 1, hitpoints 5, experience 2,
    // phrase 9, turner 4, then 3 for the prize and 3 for the news.
    EXPECT_EQ(draws, (std::vector<int>{2, 7, 1200, 2500, 1, 5, 2, 9, 4, 3, 3}));
    // The rival order takes 500 draws and the monster one more.
    EXPECT_EQ(Deal{}.RivalOrder().Monster(1).Draws().size(), 501u);
}

TEST(Deal, ADrawLeftOutBetweenTwoGivenIsRefused) {
    EXPECT_THROW(Deal{}.Monster(1).Skill(1).Draws(), std::logic_error);
    EXPECT_THROW(Deal{}.RivalOrder().Phrase(1).Draws(), std::logic_error);
    // A deal may begin in the middle; only what lies between two given draws must be complete.
    EXPECT_NO_THROW(Deal{}.Phrase(1).Turner(1).Draws());
}

TEST(Deal, PhraseNamedByItsWords) {
    for (const char* words : {"FISTS", "TOBIN MARR SINGS", "CORINTHIAN GIANT"}) {
        SCOPED_TRACE(words);
        // The phrase is all this deal names, so its row is the first draw.
        const int row = Deal{}.Phrase(words).Draws().at(0);
        GameState game;
        LoadPhraseRow(game, row);
        std::string loaded;
        for (int w = 0; w < game.WordCount; ++w)
            loaded += (w ? " " : "") + game.PuzzleWords[static_cast<size_t>(w)];
        EXPECT_EQ(loaded, words);
    }
    // Unknown words throw in Phrase itself, before Draws is asked for.
    EXPECT_THROW(Deal{}.Phrase("NO SUCH WORDS"), std::logic_error);
}

// The candidate order the swaps leave puts the records asked for first.
TEST(Deal, RivalOrderPutsTheRecordsAskedForFirst) {
    const std::vector<int> swaps = Deal{}.RivalOrder({7, 500, 2}).Draws();
    ASSERT_EQ(swaps.size(), 500u);
    // Index 0 stays unused so that positions match the record numbers 1 to 500. Draw i - 1 names
    // the partner that position i is swapped with, and replaying all 500 swaps gives the final
    // order.
    std::vector<int> order(501);
    for (int i = 1; i <= 500; ++i)
        order[static_cast<size_t>(i)] = i;
    for (int i = 1; i <= 500; ++i)
        std::swap(order[static_cast<size_t>(i)],
                  order[static_cast<size_t>(swaps[static_cast<size_t>(i - 1)])]);
    EXPECT_EQ(order[1], 7);
    EXPECT_EQ(order[2], 500);
    EXPECT_EQ(order[3], 2);
    // One record cannot stand in two places.
    EXPECT_THROW(Deal{}.RivalOrder({4, 4}), std::logic_error);
}
