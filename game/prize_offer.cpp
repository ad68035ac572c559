#include "game/prize_offer.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>

#include "door/input.h"
#include "door/output.h"
#include "driver/caller.h"
#include "driver/random.h"
#include "driver/start_call.h"
#include "game/amount_text.h"
#include "game/phrase_table.h"
#include "host/player_record.h"
#include "host/text.h"

namespace {

// Computed wide and held at the field's limit: a high level must not wrap
// into a negative or small prize.
int16_t Held16(int64_t amount) {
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

const char CardLetters[] = "LORD";
const int CardColumns[4] = {5, 24, 43, 62};

// Light top and left edges against dark right and bottom edges: a raised card.
// g++ 12 at -O3 takes the string copies here for overlapping ones (its
// bug 105651): only this spot is silenced.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
void PrintCardRow(int row, char letter) {
    const std::string bar(7, '\xC4');
    std::string left, middle, right;
    switch (row) {
    case 15:
        left = "\xDA" + bar;
        right = "\xBF";
        break;
    case 17:
        left = "\xB3";
        middle = std::string(3, ' ') + letter + std::string(3, ' ');
        right = "\xB3";
        break;
    case 19:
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
    // A level below 1 would offer nothing at all.
    const int64_t level = std::max<int64_t>(Caller.CallerLevel, 1);
    int64_t base = 0;
    do {
        base = RandomDraw(10000);
    } while (base < 2000);
    game.GoldPrize = Held32(base * level * level);
    game.SkillPrize = static_cast<int16_t>(RandomDraw(3));
    game.HitpointPrize = Held16(RandomDraw(5) * level);
    game.ExperiencePrize = Held16(RandomDraw(3) * level * level * level);

    DoorColour(2, 0);
    DoorLocate(9, 1);
    DoorPrint(game.RivalSex == FemaleSex ? "By taking her place, you could win..."
                                         : "By taking his place, you could win...");
    DoorLocate(11, 1);
    DoorPrint("A pouch with ");
    PrintAmount(game.GoldPrize);
    DoorPrint(" gold pieces; ");
    PrintAmount(game.SkillPrize);
    DoorPrint(game.SkillPrize == 1 ? " skill use;" : " skill uses;");
    DoorLocate(12, 1);
    PrintAmount(game.ExperiencePrize);
    DoorPrint(" experience, or even ");
    PrintAmount(game.HitpointPrize);
    DoorPrint(" hitpoints!");

    for (int row = 15; row <= 19; ++row) {
        for (int card = 0; card < 4; ++card) {
            DoorLocate(row, CardColumns[card]);
            PrintCardRow(row, CardLetters[card]);
        }
    }
}

void PickCard(GameState& game) {
    DoorLocate(22, 1);
    DoorColour(2, 0);
    DoorPrint("Pick one, ");
    PrintCallerName(11);
    DoorColour(2, 0);
    LoadPhraseRow(game, RandomDraw(PhraseRowCount));
    std::string key;
    DoorInput(" ", "", key, -1, "LlOoRrDd");
    game.CardLetter =
        std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
    DrawTitleScreen();
}
