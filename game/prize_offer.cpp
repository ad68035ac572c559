/*
 * Draws the four prize amounts, shows them with a row of cards, and takes the caller's pick. The
 * amounts stay in the game record for the outcome, which draws the kind of prize itself, so the
 * card's letter does not decide what is won. OfferPrizes must run first, because PickCard asks its
 * question on the screen that OfferPrizes leaves and then replaces that screen with the title.
 */
#include "game/prize_offer.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>

#include "door/input.h"
#include "door/output.h"
#include "game/amount_text.h"
#include "game/phrase_table.h"
#include "game/screen_layout.h"
#include "game/title_screen.h"
#include "host/player_record.h"
#include "host/text.h"
#include "services/caller.h"
#include "services/random.h"

namespace {

// Computed wide and held at the field's limit: a high level must not wrap
// into a negative or small prize.
int16_t Held16(int64_t amount) {
    // Only the upper end is held: StartCall keeps the level at 0 or above, so no amount is
    // negative.
    return static_cast<int16_t>(std::min<int64_t>(amount, std::numeric_limits<int16_t>::max()));
}

int32_t Held32(int64_t amount) {
    return static_cast<int32_t>(std::min<int64_t>(amount, std::numeric_limits<int32_t>::max()));
}

void PrintAmount(int64_t amount) {
    DoorColour(15, 0);
    DoorPrint(AmountText(amount));
    DoorColour(2, 0);
}

// One place more than CardCount, for the string's closing null. PickCard lists the same letters as
// its keys, so the two must change together.
const char CardLetters[CardCount + 1] = "LORD";

// Light top and left edges against dark right and bottom edges: a raised card.
// g++ 12 at -O3 takes the string copies here for overlapping ones (its
// bug 105651): only this spot is silenced.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
// Each row comes to nine columns: a corner or side, seven in the middle, and another corner or
// side. The top bar belongs to the light part and the bottom bar to the dark part, so those two
// rows leave the middle empty.
void PrintCardRow(int row, char letter) {
    const std::string bar(7, '\xC4');
    std::string left, middle, right;
    switch (row) {
    case CardTopRow:
        left = "\xDA" + bar;
        right = "\xBF";
        break;
    case CardLetterRow:
        left = "\xB3";
        middle = std::string(3, ' ') + letter + std::string(3, ' ');
        right = "\xB3";
        break;
    case CardBottomRow:
        left = "\xC0";
        right = bar + "\xD9";
        break;
    default:
        left = "\xB3";
        middle = std::string(7, ' ');
        right = "\xB3";
        break;
    }
    DoorColour(10, 2);
    DoorPrint(left);
    if (!middle.empty()) {
        DoorColour(15, 2);
        DoorPrint(middle);
    }
    DoorColour(0, 2);
    DoorPrint(right);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

} // namespace

void OfferPrizes(GameState& game) {
    const int64_t level = Caller.CallerLevel;
    int64_t base = 0;
    // Low draws are thrown away and drawn again, which leaves a base of 2000 to 10000.
    do {
        base = RandomDraw(10000);
    } while (base < 2000);
    // Gold grows with the square of the level: base 5000 at level 12 gives 5000 * 144 = 720,000.
    // With the highest base the limit is first met at level 464.
    game.GoldPrize = Held32(base * level * level);
    game.SkillPrize = static_cast<int16_t>(RandomDraw(3));
    game.HitpointPrize = Held16(RandomDraw(5) * level);
    // This one grows with the cube: a draw of 2 at level 12 gives 3,456. From level 32 even a draw
    // of 1 passes 32,767 and is held there.
    game.ExperiencePrize = Held16(RandomDraw(3) * level * level * level);

    DoorColour(2, 0);
    DoorLocate(OfferRow, 1);
    DoorPrint(game.RivalSex == FemaleSex ? "By taking her place, you could win..."
                                         : "By taking his place, you could win...");
    DoorLocate(PrizesRow, 1);
    DoorPrint("A pouch with ");
    PrintAmount(game.GoldPrize);
    DoorPrint(" gold pieces; ");
    PrintAmount(game.SkillPrize);
    DoorPrint(game.SkillPrize == 1 ? " skill use;" : " skill uses;");
    DoorLocate(PrizesSecondRow, 1);
    PrintAmount(game.ExperiencePrize);
    DoorPrint(" experience, or even ");
    PrintAmount(game.HitpointPrize);
    DoorPrint(" hitpoints!");

    for (int row = CardTopRow; row <= CardBottomRow; ++row) {
        for (int card = 0; card < CardCount; ++card) {
            DoorLocate(row, CardColumns[card]);
            PrintCardRow(row, CardLetters[card]);
        }
    }
}

void PickCard(GameState& game) {
    DoorLocate(PickRow, 1);
    DoorColour(2, 0);
    DoorPrint("Pick one, ");
    PrintCallerName(11);
    DoorColour(2, 0);
    // Rows count from 1, as the draw does, so no adjustment is needed.
    LoadPhraseRow(game, RandomDraw(PhraseRowCount));
    const std::string key = DoorInput("LlOoRrDd");
    game.CardLetter =
        std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
    DrawTitleScreen();
}
