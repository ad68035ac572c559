#pragma once
// A caller who reads the screen and plays the bonus round on a real line:
// accepts, picks a card, chooses the letters that tell the phrase apart from
// every other of the built-in table, then types each hidden letter when the
// pointer stops at it.
#include <functional>
#include <string>
#include <vector>

#include "tests/harness/real_program.h"
#include "tests/harness/screen.h"

// Matches the board's pattern against the phrase table.
struct PhraseBoard {
    std::string line1, line2;
    int lineCount = 1;
    bool operator==(const PhraseBoard&) const = default;
};
// What board line n (1 or 2) shows with `shown` turned: the letter, '?' for a
// hidden one, ' ' for a blank tile.
std::string BoardPattern(const PhraseBoard& board, int n, const std::string& shown);
// Every distinct layout of the table that shows these two patterns.
std::vector<PhraseBoard> MatchingPhrases(const std::string& pattern1, const std::string& pattern2,
                                         const std::string& shown);
// Three consonants and a vowel that best tell the candidates apart, then
// turn the most tiles (or the fewest: more tiles left to ask).
std::string LettersToChoose(const std::vector<PhraseBoard>& candidates, bool turnFewest = false);

enum class Phase { Choice, Solving };

// One hidden tile the pointer will stop at.
struct Ask {
    int row, col;               // the tile's letter cell
    int pointerRow, pointerCol; // where the pointer stands meanwhile
    char letter;
};
std::vector<Ask> AsksOf(const PhraseBoard& board, const std::string& chosen);

struct GamePlayer {
    explicit GamePlayer(LineEnd& line, bool utf8Screen = false);

    LineEnd& line;
    TermScreen screen;
    bool utf8Screen;
    bool answerQueries = true; // send the terminal's replies (cursor reports) back
    bool keepTilesHidden = false;
    std::string pointerGlyph = "\u263B"; // the face 0x02, as the caller's screen shows it
    std::string moreKey = " ";           // typed at the <MORE> after the verdict
    size_t fed = 0;                      // bytes of line.seen fed to the screen
    size_t mark = 0;                     // where the next awaited text may start
    std::string failure;                 // the step that gave up, and what the screen showed
    std::function<void(Phase, int)> beforeKey;
    std::vector<double> echoSeconds; // key written to its letter on the tile

    PhraseBoard phrase;
    std::string chosen;
    std::vector<Ask> asks;
    bool solved = false;

    bool Pump(double seconds);
    void Watch(double seconds); // takes in what comes meanwhile
    bool WaitFor(const std::function<bool()>& ready, double seconds, const std::string& what);
    // The text in the stream after `mark`; mark then moves past it.
    bool WaitForText(const std::string& text, double seconds);
    std::string Cell(int row, int col) const;
    std::string ScreenDump() const;

    bool AcceptInvitation();
    bool PickCard(char card = 'L');
    bool ChooseLetters();
    bool ReachSolving(); // board read, asks known
    bool WaitAsked(size_t i);
    // Types key at ask i; waits for `echo` on the tile unless it is empty.
    bool Answer(size_t i, const std::string& key, const std::string& echo);
    bool AnswerAll(size_t from = 0);
    bool FinishVisit(); // verdict, <MORE>, farewell
    bool PlayToSolved(char card = 'L');
};
