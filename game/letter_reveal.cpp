/*
 * Plays the letter phase as two walks along the track with the caller's picks between them. The
 * walker goes left turning up the given letters, the caller picks against the gauge, and the
 * walker comes back turning up the picks. ChosenLetters ties the steps together: TimedPick refuses
 * what it already holds, ChooseLetters adds each pick, and SecondWalk shows them. The turner is
 * drawn first because two later messages print the name.
 */
#include "game/letter_reveal.h"

#include <string>

#include "door/input.h"
#include "door/output.h"
#include "door/watch.h"
#include "game/screen_layout.h"
#include "game/time_gauge.h"
#include "host/text.h"
#include "services/random.h"

namespace {

const char* const TurnerNames[11] = {"Fenzi", "Talwyne", "Orvik", "Jusk",  "Sefra",  "Wyth",
                                     "Idrel", "Garvok",  "Yolwe", "Pirel", "Merivan"};
// Neither set holds a letter of GivenLetters, so no pick is spent on a letter already shown. Y
// counts as a consonant.
const std::string ConsonantSet = "BCDFGHJKMPQVWXYZ";
const std::string VowelSet = "AIOU";
constexpr double ChoiceInterval = 3.0;
constexpr char Walker = '\x02';

void Green(const std::string& text) {
    DoorColour(2, 0);
    DoorPrint(text);
}

void LightGreen(const std::string& text) {
    DoorColour(10, 0);
    DoorPrint(text);
}

void DrawTurner(GameState& game) {
    // RandomDraw counts from 1, so a draw of 1 to 11 becomes an index of 0 to 10.
    game.TurnerName = TurnerNames[RandomDraw(11) - 1];
}

void ShowTurnerLine(const GameState& game) {
    DoorLocate(SayRow, 1);
    LightGreen(game.TurnerName);
    Green(" will show you");
    LightGreen(" L");
    Green(",");
    LightGreen("N");
    Green(",");
    LightGreen("R");
    Green(",");
    LightGreen("S");
    Green(",");
    LightGreen("T");
    Green(", and the");
    LightGreen(" E");
    Green("'s...");
}

// Turns every tile of cell c, on both lines, whose letter is in `letters`.
void TurnCell(const GameState& game, int c, const std::string& letters) {
    const std::string* lines[2] = {&game.PuzzleLine1, &game.PuzzleLine2};
    for (int n = 1; n <= 2; ++n) {
        const std::string& line = *lines[n - 1];
        // Cells count from 1: a line of 5 characters has cells 1 to 5, and cell 6 is passed over.
        // This keeps the index below inside the shorter of the two lines.
        if (static_cast<int>(line.size()) < c) continue;
        const char letter = line[static_cast<size_t>(c - 1)];
        if (letters.find(letter) == std::string::npos) continue;
        DoorColour(0, 7);
        DoorPrintAt(LetterRow(n), CellColumn(c), std::string(1, letter));
        WaitTicks(5);
        // Back to the walker's colour, which the walks set only once, before their loops.
        DoorColour(14, 0);
    }
}

void FirstWalk(const GameState& game) {
    const int track = TrackRow(game.LineCount);
    DoorColour(14, 0);
    for (int s = TurnerOutFrom; s >= TurnerOutTo; --s) {
        DoorPrintAt(track, s, " ");
        DoorPrintAt(track, s - 1, std::string(1, Walker));
        // Zero means that the column belongs to no cell. The walker already stands at s - 1, so
        // the tile turns just behind him.
        if (const int c = CellAtColumn(s)) TurnCell(game, c, GivenLetters);
        WaitTicks(2);
    }
}

void ShowPrompt() {
    DoorPrintAt(SayRow, 1, std::string(54, ' '));
    DoorLocate(SayRow, 1);
    DoorColour(2, 0);
    PrintCallerName(1);
    Green(", you choose 3 more consonants...");
    DoorPrintAt(AskRow, WhichOnesColumn, "Which ones ?");
}

// Polls until a key of `set` comes that is not already chosen.
char TimedPick(const GameState& game, const std::string& set) {
    for (;;) {
        // The key comes back in capitals, which is why the sets need no small letters. A timeout
        // is counted inside this call, before the key is looked at.
        const std::string key = TimedKeyPoll(ChoiceInterval);
        if (key.empty()) {
            DoorIdle(GaugeTimeoutMoment(ChoiceInterval));
            continue;
        }
        if (key.size() != 1 || set.find(key[0]) == std::string::npos) continue;
        if (game.ChosenLetters.find(key[0]) != std::string::npos) continue;
        return key[0];
    }
}

void ChooseLetters(GameState& game) {
    // TimedPick refuses any letter found here, so the list must be empty before the first pick.
    game.ChosenLetters.clear();
    // One interval runs across all four picks: a pick does not restart it.
    StartGaugeInterval();
    for (int pick = 0; pick < 3; ++pick) {
        const char consonant = TimedPick(game, ConsonantSet);
        DoorLocate(AskRow, ConsonantColumn(pick));
        LightGreen(std::string(1, consonant));
        Green(",?");
        game.ChosenLetters += consonant;
    }
    DoorLocate(LastAskRow, 1);
    Green("And finally a vowel, ");
    PrintCallerName(22);
    Green("?");
    game.ChosenLetters += TimedPick(game, VowelSet);
}

void CleanUp(const GameState& game) {
    Gauge.TimeoutCount = 0;
    for (int row = GaugeTubeTop; row <= GaugeTubeBottom; ++row)
        DoorPrintAt(row, GaugeTubeColumn, " ");
    for (int row : {SayRow, AskRow, LastAskRow})
        DoorPrintAt(row, 1, std::string(55, ' '));
    DoorLocate(SayRow, 1);
    LightGreen(game.TurnerName);
    Green(" will show you all of those, too....");
}

void SecondWalk(const GameState& game) {
    const int track = TrackRow(game.LineCount);
    DoorColour(14, 0);
    for (int s = TurnerBackFrom; s <= TurnerBackTo; ++s) {
        DoorPrintAt(track, s, " ");
        DoorPrintAt(track, s + 1, std::string(1, Walker));
        // Only the picked letters are turned on the way back; tiles opened by the first walk are
        // not redrawn.
        if (const int c = CellAtColumn(s)) TurnCell(game, c, game.ChosenLetters);
        WaitTicks(2);
    }
}

} // namespace

void RevealLetters(GameState& game) {
    DrawTurner(game);
    ShowTurnerLine(game);
    FirstWalk(game);
    TimeGauge();
    ShowPrompt();
    ChooseLetters(game);
    CleanUp(game);
    SecondWalk(game);
    DoorPrintAt(SayRow, 1, std::string(59, ' '));
}
