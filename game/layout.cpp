/*
 * Joins the words of the phrase into PuzzleLine1 and PuzzleLine2 and sets LineCount, choosing the
 * split by the number of words and their letters.
 */
#include "game/layout.h"

#include <cstddef>

void LayoutPuzzle(GameState& game) {
    const auto& w = game.PuzzleWords;
    // Letters only: the joining spaces are not counted, so a 16-letter pair still splits.
    const std::size_t first3 = w[0].size() + w[1].size() + w[2].size();
    game.PuzzleLine1 = "";
    game.PuzzleLine2 = "";
    game.LineCount = 1;
    switch (game.WordCount) {
    case 1:
        game.PuzzleLine1 = w[0];
        break;
    case 2:
        // Words of 8 and 7 letters share a line of 16 cells; 8 and 8 take two lines.
        if (w[0].size() + w[1].size() < 16) {
            game.PuzzleLine1 = w[0] + " " + w[1];
        } else {
            game.PuzzleLine1 = w[0];
            game.PuzzleLine2 = w[1];
            game.LineCount = 2;
        }
        break;
    case 3:
        // At most 15 letters and two spaces make 17 cells, a full board row. With 16 letters the
        // third word moves down.
        if (first3 < 16) {
            game.PuzzleLine1 = w[0] + " " + w[1] + " " + w[2];
        } else {
            game.PuzzleLine1 = w[0] + " " + w[1];
            game.PuzzleLine2 = w[2];
            game.LineCount = 2;
        }
        break;
    default: // four words, the most a row holds
        // The first three words stay together under the same limit; otherwise the words are split
        // two and two.
        if (first3 < 16) {
            game.PuzzleLine1 = w[0] + " " + w[1] + " " + w[2];
            game.PuzzleLine2 = w[3];
        } else {
            game.PuzzleLine1 = w[0] + " " + w[1];
            game.PuzzleLine2 = w[2] + " " + w[3];
        }
        game.LineCount = 2;
        break;
    }
}
