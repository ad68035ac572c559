#include "game/bonus_round.h"

#include "game/board.h"
#include "game/game_state.h"
#include "game/layout.h"
#include "game/letter_reveal.h"
#include "game/outcome.h"
#include "game/prize_offer.h"
#include "game/rival.h"
#include "game/solve_puzzle.h"
#include "services/daily_record.h"

void PlayBonusRound() {
    GameState game;
    FindRival(game);
    InviteCaller(game);
    TellRivalStory(game);
    OfferPrizes(game);
    PickCard(game);
    LayoutPuzzle(game);
    // From the board on the visit counts, however it ends: a caller who
    // dislikes the phrase, or is losing, cannot hang up and deal again today.
    WriteDailyRecord();
    DrawPuzzleBoard(game.LineCount, game.PuzzleLine1, game.PuzzleLine2);
    RevealLetters(game);
    ShowOutcome(game, SolvePuzzle(game));
}
