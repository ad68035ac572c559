#include "game/solve_puzzle.h"

#include <cstdint>
#include <string>
#include <vector>

#include "door/input.h"
#include "door/output.h"
#include "door/printable.h"
#include "door/watch.h"
#include "game/screen_layout.h"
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
    DoorLocate(SayRow, 1);
    DoorColour(2, 0);
    PrintCallerName(1);
    DoorColour(2, 0);
    DoorPrint(", when ");
    DoorColour(10, 0);
    DoorPrint(game.TurnerName);
    DoorColour(2, 0);
    DoorPrint(" points to a blank, ");
    DoorPrintAt(SaySecondRow, 1, "you type the character that belongs there...");
    DoorLocate(RestRow, 1);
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

} // namespace

std::vector<PointerStep> SolvingWalk(int lineCount) {
    std::vector<PointerStep> steps;
    const int lower = TrackRow(lineCount);
    // Right to left along the lower track, asking the last line under the pointer.
    const int lowerLine = lineCount == 2 ? 2 : 1;
    const int leftEnd = lineCount == 2 ? ClimbColumn : PointerLeftEnd;
    for (int c = PointerRightEnd; c >= leftEnd; --c)
        steps.push_back({lower, c, lower, c + 1, lowerLine, c, 2});
    if (lineCount != 2) return steps;
    // Up the climb column to the track under line 1, the last move without a pause.
    const int upper = TrackRow(1);
    for (int row = lower; row > upper; --row)
        steps.push_back({row - 1, ClimbColumn, row, ClimbColumn, 0, 0, row - 1 > upper ? 2 : 0});
    // Left to right under line 1; the pointer runs one column ahead of the
    // square it asks.
    for (int c = ClimbColumn; c <= PointerRightEnd; ++c)
        steps.push_back({upper, c + 1, upper, c, 1, c, 2});
    return steps;
}

bool SolvePuzzle(GameState& game) {
    ShowInstructions(game);
    Walk walk{game, " ELRNST " + game.ChosenLetters};
    StartGaugeInterval();
    for (const PointerStep& step : SolvingWalk(game.LineCount)) {
        // On a track an ask's echo comes between two moves, so the pointer's
        // colour is set anew each time; the climb has nothing between them.
        if (step.askLine != 0) DoorColour(14, 0);
        DoorPrintAt(step.leftRow, step.leftColumn, " ");
        DoorPrintAt(step.row, step.column, std::string(1, Pointer));
        if (step.askLine != 0) Ask(walk, step.askLine, step.askColumn);
        if (step.waitTicks > 0) WaitTicks(static_cast<int16_t>(step.waitTicks));
    }
    game.Solved = !walk.wrong;
    return game.Solved;
}
