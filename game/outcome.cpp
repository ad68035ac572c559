#include "game/outcome.h"

#include <cstdint>
#include <string>

#include "door/input.h"
#include "door/output.h"
#include "game/amount_text.h"
#include "game/news_mail.h"
#include "game/pending_prizes.h"
#include "game/screen_layout.h"
#include "services/random.h"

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

// The prize the card holds, due to a caller who solved the puzzle.
void SetPrizeDue(const GameState& game, PrizeKind kind) {
    switch (kind) {
    case PrizeKind::Gold:
        Pending.gold = game.GoldPrize;
        break;
    case PrizeKind::SkillUses:
        Pending.skillUses = game.SkillPrize;
        break;
    case PrizeKind::Experience:
        Pending.experience = game.ExperiencePrize;
        break;
    default:
        Pending.hitpoints = game.HitpointPrize;
        break;
    }
}

// What the card holds, as the line of a win and of a loss tell it.
struct CardPrize {
    int64_t amount;
    const char* won;
    const char* wonAfter;
    const char* missed;
    const char* missedAfter;
};

CardPrize PrizeOfKind(const GameState& game, PrizeKind kind) {
    switch (kind) {
    case PrizeKind::Gold:
        return {game.GoldPrize, "You're now worth ", " more gold!", "You could have had ",
                " gold pieces!"};
    case PrizeKind::SkillUses:
        return {game.SkillPrize, "You've earned ",
                game.SkillPrize == 1 ? " skill use!" : " skill uses!", "You could have earned ",
                " skill uses!"};
    case PrizeKind::Experience:
        return {game.ExperiencePrize, "You now have ", " more experience!", "You might have won ",
                " experience!"};
    default:
        return {game.HitpointPrize, "You've now got ", " more hitpoints!", "You could have had ",
                " hitpoints!"};
    }
}

} // namespace

void ShowOutcome(GameState& game, bool solved) {
    // Paid before a byte of the verdict goes out: a caller who hangs up on it
    // keeps what the game owes, and the day was recorded with the board.
    const PrizeKind kind = DrawPrizeKind();
    if (solved) {
        SetPrizeDue(game, kind);
    } else {
        Pending.consolation = 1;
    }
    MailPrizes();
    const CardPrize prize = PrizeOfKind(game, kind);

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
        PrizeLine(prize.won, prize.amount, prize.wonAfter);
    } else {
        DoorPrintAt(SayRow, 1, "A groan of despair from the crowd of warriors...");
        OpenCard(game);
        PrizeLine(prize.missed, prize.amount, prize.missedAfter);
        DoorPrintAt(PickRow, 1, "But... no one goes away without a consolation prize...");
    }
    if (RandomDraw(3) == 1) AppendNews(solved);

    // No colour of its own: a lock wait for the news may have left red.
    DoorPrintAt(MoreRow, 1, "<MORE>");
    DoorInput();
}
