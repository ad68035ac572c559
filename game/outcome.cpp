#include "game/outcome.h"

#include <cstdint>
#include <string>

#include "door/input.h"
#include "door/output.h"
#include "driver/random.h"
#include "driver/return_to_host.h"
#include "game/amount_text.h"
#include "game/news_mail.h"
#include "game/pending_prizes.h"
#include "game/screen_layout.h"
#include "host/text.h"

namespace {

PrizeKind DrawPrizeKind() {
    return static_cast<PrizeKind>(RandomDraw(4));
}

void PrizeLine(const std::string& before, int64_t amount, const std::string& after) {
    DoorPrint(before);
    DoorColour(15, 0);
    DoorPrint(AmountText(amount));
    DoorColour(2, 0);
    DoorPrint(after);
}

void OpenCard(const GameState& game) {
    DoorLocate(AskRow, 1);
    DoorPrint("The card bearing the letter \"");
    DoorColour(10, 0);
    DoorPrint(game.CardLetter);
    DoorColour(2, 0);
    DoorPrint("\" is opened...");
    DoorLocate(LastAskRow, 1);
}

void PayPrize(const GameState& game) {
    switch (DrawPrizeKind()) {
    case PrizeKind::Gold:
        PrizeLine("You're now worth ", game.GoldPrize, " more gold!");
        Pending.gold = game.GoldPrize;
        break;
    case PrizeKind::SkillUses:
        PrizeLine("You've earned ", game.SkillPrize,
                  game.SkillPrize == 1 ? " skill use!" : " skill uses!");
        Pending.skillUses = game.SkillPrize;
        break;
    case PrizeKind::Experience:
        PrizeLine("You now have ", game.ExperiencePrize, " more experience!");
        Pending.experience = game.ExperiencePrize;
        break;
    default:
        PrizeLine("You've now got ", game.HitpointPrize, " more hitpoints!");
        Pending.hitpoints = game.HitpointPrize;
        break;
    }
}

void ShowMissedPrize(const GameState& game) {
    switch (DrawPrizeKind()) {
    case PrizeKind::Gold:
        PrizeLine("You could have had ", game.GoldPrize, " gold pieces!");
        break;
    case PrizeKind::SkillUses:
        PrizeLine("You could have earned ", game.SkillPrize, " skill uses!");
        break;
    case PrizeKind::Experience:
        PrizeLine("You might have won ", game.ExperiencePrize, " experience!");
        break;
    default:
        PrizeLine("You could have had ", game.HitpointPrize, " hitpoints!");
        break;
    }
}

} // namespace

void ShowOutcome(GameState& game, bool solved) {
    DoorColour(2, 0);
    for (int row = GaugeTubeTop; row <= GaugeTubeBottom; ++row) {
        DoorLocate(row, GaugeTubeColumn);
        DoorPrint(" ");
    }
    const std::string blanks(MessageWidth, ' ');
    DoorPrintAt(SayRow, 1, blanks);
    DoorPrintAt(SaySecondRow, 1, blanks);
    DoorPrintAt(RestRow, 1, blanks);

    if (solved) {
        DoorPrintAt(SayRow, 1, "A roar of approval from the crowd of warriors...");
        OpenCard(game);
        PayPrize(game);
    } else {
        DoorPrintAt(SayRow, 1, "A groan of despair from the crowd of warriors...");
        OpenCard(game);
        ShowMissedPrize(game);
        DoorPrintAt(PickRow, 1, "But... no one goes away without a consolation prize...");
        Pending.consolation = 1;
    }
    if (RandomDraw(3) == 1) AppendNews(solved);

    // No colour of its own: a lock wait for the news may have left red.
    DoorPrintAt(MoreRow, 1, "<MORE>");
    std::string key;
    DoorInput(" ", "", key, -1, "");
    ReturnToHost();
}
