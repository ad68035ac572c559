#include "game/solve_puzzle.h"

#include <string>

#include "door/input.h"
#include "door/output.h"
#include "door/printable.h"
#include "door/watch.h"
#include "game/board.h"
#include "game/time_gauge.h"
#include "host/text.h"

namespace {

constexpr double SolveInterval = 5.0;
constexpr char Pointer = '\x02';

struct Walk {
    const GameState& game;
    std::string shown; // characters already on the board; the rest are asked
    bool wrong = false;
};

void ShowInstructions(const GameState& game) {
    DoorLocate(17, 1);
    DoorColour(2, 0);
    PrintCallerName(1);
    DoorColour(2, 0);
    DoorPrint(", when ");
    DoorColour(10, 0);
    DoorPrint(game.TurnerName);
    DoorColour(2, 0);
    DoorPrint(" points to a blank, ");
    DoorPrintAt(18, 1, "you type the character that belongs there...");
    DoorLocate(20, 1);
}

std::string WaitForKey() {
    for (;;) {
        std::string key = TimedKeyPoll(SolveInterval);
        if (!key.empty()) return key;
        DoorIdle(GaugeTimeoutMoment(SolveInterval));
    }
}

// Asks for the character at screen column `col` of board line n, if the
// column holds a hidden one. Right and wrong keys look alike.
void Ask(Walk& walk, int n, int col) {
    const int p = CellAtColumn(col);
    const std::string& line = n == 2 ? walk.game.PuzzleLine2 : walk.game.PuzzleLine1;
    if (p < 1 || p > static_cast<int>(line.size())) return;
    const char answer = line[static_cast<size_t>(p - 1)];
    if (walk.shown.find(answer) != std::string::npos) return;
    const std::string key = WaitForKey();
    DoorColour(0, 7);
    DoorPrintAt(LetterRow(n), col, KeyFace(key));
    WaitTicks(3);
    DoorColour(14, 0);
    if (key != std::string(1, answer)) walk.wrong = true;
}

void Step(int row, int blankCol, int pointerCol) {
    DoorColour(14, 0);
    DoorPrintAt(row, blankCol, " ");
    DoorPrintAt(row, pointerCol, std::string(1, Pointer));
}

// Right to left along a track, asking line n under the pointer.
void WalkLeft(Walk& walk, int row, int lastCol, int n) {
    for (int c = 75; c >= lastCol; --c) {
        Step(row, c + 1, c);
        Ask(walk, n, c);
        WaitTicks(2);
    }
}

// Up column 3 from the track under line 2 to the one under line 1.
void Climb() {
    for (int row = 13; row > 9; --row) {
        DoorPrintAt(row, 3, " ");
        DoorPrintAt(row - 1, 3, std::string(1, Pointer));
        WaitTicks(2);
    }
    DoorPrintAt(9, 3, " ");
    DoorPrintAt(8, 3, std::string(1, Pointer));
}

// Left to right on the track under line 1; the pointer runs one column
// ahead of the square it asks.
void WalkRight(Walk& walk) {
    for (int c = 3; c <= 75; ++c) {
        Step(8, c, c + 1);
        Ask(walk, 1, c);
        WaitTicks(2);
    }
}

} // namespace

bool SolvePuzzle(GameState& game) {
    ShowInstructions(game);
    Walk walk{game, " ELRNST " + game.ChosenLetters};
    StartGaugeInterval();
    if (game.LineCount == 2) {
        WalkLeft(walk, 13, 3, 2);
        Climb();
        WalkRight(walk);
    } else {
        WalkLeft(walk, 8, 1, 1);
    }
    game.Solved = !walk.wrong;
    return game.Solved;
}
