/*
 * Plays a visit from the caller's end of the line, working out the phrase from what the screen
 * shows. Pump feeds received bytes to the emulated screen, and the waits are built on it. The
 * steps run in the order PlayToSolved lists them: WaitForText moves mark forward through the
 * stream, ChooseLetters leaves the chosen letters for ReachSolving, and ReachSolving leaves the
 * asks for AnswerAll. A false result ends the play, and where a wait or a phrase match failed,
 * failure holds the reason and the screen.
 */
#include "tests/harness/game_player.h"

#include <algorithm>
#include <limits>
#include <set>

#include "game/game_state.h"
#include "game/layout.h"
#include "game/phrase_table.h"
#include "game/screen_layout.h"
#include "game/solve_puzzle.h"

namespace {

// The space is in the list so that blanks count as shown and are never taken for a hidden letter.
// These letters, Consonants and Vowels together make up the alphabet with no letter twice.
const std::string GivenShown = " ELRNST";
const std::string Consonants = "BCDFGHJKMPQVWXYZ";
const std::string Vowels = "AIOU";
const std::string HiddenTile = "\u2588";
const std::string BlankTile = "\u2592";

// Lays the phrases out with the game's own code, so the boards break and sit as they do on screen.
// Equal boards are kept once, since the screen could not tell them apart.
std::vector<PhraseBoard> AllLayouts() {
    std::vector<PhraseBoard> all;
    for (int k = 1; k <= PhraseRowCount; ++k) {
        GameState game;
        LoadPhraseRow(game, k);
        LayoutPuzzle(game);
        PhraseBoard board{game.PuzzleLine1, game.PuzzleLine2, game.LineCount};
        if (std::find(all.begin(), all.end(), board) == all.end()) all.push_back(board);
    }
    return all;
}

// Length of the longest prefix that ends on a whole UTF-8 sequence.
size_t WholeUtf8(const std::string& bytes, size_t end) {
    // Walks back to the last lead byte and checks that its sequence is complete. For "ab" E2 96
    // the end is 4 and the lead byte sits at 2: it needs 3 bytes and has 2, so the result is 2.
    // Once 88 arrives the end is 5 and all of it counts.
    size_t start = end;
    for (int back = 0; back < 4 && start > 0; ++back) {
        const auto b = static_cast<unsigned char>(bytes[start - 1]);
        if ((b & 0xC0) != 0x80) {
            const size_t need = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            return end - (start - 1) >= need ? end : start - 1;
        }
        --start;
    }
    // Four continuation bytes in a row are no valid UTF-8; they are passed on instead of being
    // held back for good.
    return end;
}

} // namespace

std::string BoardPattern(const PhraseBoard& board, int n, const std::string& shown) {
    const std::string& line = n == 1 ? board.line1 : board.line2;
    std::string pattern;
    for (int c = 1; c <= BoardCells; ++c) {
        const char ch = c <= static_cast<int>(line.size()) ? line[static_cast<size_t>(c - 1)] : ' ';
        pattern += ch == ' ' ? ' ' : shown.find(ch) != std::string::npos ? ch : '?';
    }
    return pattern;
}

std::vector<PhraseBoard> MatchingPhrases(const std::string& pattern1, const std::string& pattern2,
                                         const std::string& shown) {
    // Built at the first call and kept, as laying out every phrase again for each match would be
    // wasted work.
    static const std::vector<PhraseBoard> all = AllLayouts();
    std::vector<PhraseBoard> found;
    for (const PhraseBoard& board : all)
        if (BoardPattern(board, 1, shown) == pattern1 && BoardPattern(board, 2, shown) == pattern2)
            found.push_back(board);
    return found;
}

// Tries each set of three consonants and a vowel, 560 times 4 or 2240 sets, and takes the one that
// splits the candidates into the most different boards. Ties go to the set that turns the most
// tiles, or the fewest with turnFewest; after that the earliest set stays.
std::string LettersToChoose(const std::vector<PhraseBoard>& candidates, bool turnFewest) {
    std::string best;
    size_t bestGroups = 0;
    // With no candidates there are no groups to compare; this lowest start lets the first set win,
    // so the result still has four letters.
    int bestTurned = std::numeric_limits<int>::min();
    for (size_t a = 0; a < Consonants.size(); ++a)
        for (size_t b = a + 1; b < Consonants.size(); ++b)
            for (size_t c = b + 1; c < Consonants.size(); ++c)
                for (char vowel : Vowels) {
                    const std::string letters{Consonants[a], Consonants[b], Consonants[c], vowel};
                    const std::string shown = GivenShown + letters;
                    std::set<std::string> groups;
                    int turned = 0;
                    for (const PhraseBoard& board : candidates) {
                        const std::string p =
                            BoardPattern(board, 1, shown) + "|" + BoardPattern(board, 2, shown);
                        groups.insert(p);
                        // Turning the sign lets one comparison serve both wishes: 3 tiles against
                        // 5 become -3 against -5, and the fewer win.
                        turned += (turnFewest ? -1 : 1) *
                                  static_cast<int>(std::count_if(p.begin(), p.end(), [&](char ch) {
                                      return letters.find(ch) != std::string::npos;
                                  }));
                    }
                    if (groups.size() > bestGroups ||
                        (groups.size() == bestGroups && turned > bestTurned)) {
                        best = letters;
                        bestGroups = groups.size();
                        bestTurned = turned;
                    }
                }
    return best;
}

// Follows the pointer's walk and keeps the stops where a letter is still hidden, so the asks come
// in the order the game puts them. A letter hidden on two tiles gives an ask for each.
std::vector<Ask> AsksOf(const PhraseBoard& board, const std::string& chosen) {
    const std::string shown = GivenShown + chosen;
    std::vector<Ask> asks;
    for (const PointerStep& step : SolvingWalk(board.lineCount)) {
        if (step.askLine == 0) continue;
        const std::string& line = step.askLine == 2 ? board.line2 : board.line1;
        const int p = CellAtColumn(step.askColumn);
        // The walk depends on the number of lines, not their length, so it may stop beyond the end
        // of the phrase.
        if (p < 1 || p > static_cast<int>(line.size())) continue;
        const char letter = line[static_cast<size_t>(p - 1)];
        if (shown.find(letter) != std::string::npos) continue;
        asks.push_back({LetterRow(step.askLine), step.askColumn, step.row, step.column, letter});
    }
    return asks;
}

GamePlayer::GamePlayer(LineEnd& l, bool utf8) : line(l), utf8Screen(utf8) {}

bool GamePlayer::Pump(double seconds) {
    const bool got = line.Receive(seconds);
    // A character cut in two by the line waits in seen until its remaining bytes arrive; otherwise
    // the screen would be fed half a sequence.
    const size_t end = utf8Screen ? WholeUtf8(line.seen, line.seen.size()) : line.seen.size();
    if (end > fed) {
        // The view points into seen, so it must be used up before the next Receive can add to that
        // string.
        const std::string_view fresh(line.seen.data() + fed, end - fed);
        if (utf8Screen) {
            FeedUtf8(screen, fresh);
        } else {
            Feed(screen, fresh);
        }
        fed = end;
    }
    // Answers the terminal queries the program sent. With answerQueries off the replies are taken
    // but not sent, as from a terminal that keeps silent.
    const std::string replies = TakeReplies(screen);
    if (answerQueries && !replies.empty()) line.Type(replies);
    return got;
}

void GamePlayer::Watch(double seconds) {
    const auto start = Clock::now();
    // The time left is counted from the start, so passes of uneven length do not add up to a
    // longer watch.
    for (double left = seconds; left > 0 && !line.closed; left = seconds - SecondsSince(start))
        Pump(left);
}

bool GamePlayer::WaitFor(const std::function<bool()>& ready, double seconds,
                         const std::string& what) {
    const auto start = Clock::now();
    for (;;) {
        // Asked before the time and the line are checked, so something that came with the last
        // bytes still counts when the line has closed since.
        if (ready()) return true;
        const double left = seconds - SecondsSince(start);
        if (left <= 0 || line.closed) {
            failure = "waited for " + what + (line.closed ? " (line closed)" : " (too long)") +
                      "\n" + ScreenDump();
            return false;
        }
        Pump(std::min(left, 0.05));
    }
}

bool GamePlayer::WaitForText(const std::string& text, double seconds) {
    size_t at = std::string::npos;
    const bool found = WaitFor(
        [&] {
            at = line.seen.size() > mark ? line.seen.find(text, mark) : std::string::npos;
            // Also waits until the screen has taken in the whole text, so the caller may read
            // cells right afterwards.
            return at != std::string::npos && fed >= at + text.size();
        },
        seconds, "\"" + text + "\"");
    // The next search starts behind this text, so an earlier showing of the same words cannot
    // satisfy a later wait.
    if (found) mark = at + text.size();
    return found;
}

std::string GamePlayer::Cell(int row, int col) const {
    return TextAt(screen, row, col, 1);
}

std::string GamePlayer::ScreenDump() const {
    std::string dump;
    for (int row = 1; row <= TermScreen::kRows; ++row)
        dump += RowText(screen, row) + "\n";
    return dump;
}

bool GamePlayer::AcceptInvitation() {
    if (!WaitForText("How's about it, ", 10)) return false;
    return line.Type("S");
}

bool GamePlayer::PickCard(char card) {
    if (!WaitForText("Pick one, ", 10)) return false;
    return line.Type(std::string(1, card));
}

namespace {

// Reads a board line off the screen in BoardPattern's notation. Any other character of more than
// one byte becomes '#', which no phrase's pattern contains here, so a garbled board ends in the
// "no phrase shows" failure.
std::string ScreenPattern(const GamePlayer& player, int n) {
    std::string pattern;
    for (int c = 1; c <= BoardCells; ++c) {
        const std::string glyph = player.Cell(LetterRow(n), CellColumn(c));
        if (glyph == HiddenTile) {
            pattern += '?';
        } else if (glyph == BlankTile || glyph == " ") {
            pattern += ' ';
        } else {
            pattern += glyph.size() == 1 ? glyph[0] : '#';
        }
    }
    return pattern;
}

} // namespace

bool GamePlayer::ChooseLetters() {
    // The first walk has turned every given letter by the time the question comes.
    if (!WaitForText("Which ones ?", 30)) return false;
    const std::string p1 = ScreenPattern(*this, 1), p2 = ScreenPattern(*this, 2);
    std::vector<PhraseBoard> candidates = MatchingPhrases(p1, p2, GivenShown);
    if (candidates.empty()) {
        failure = "no phrase shows [" + p1 + "] [" + p2 + "]\n" + ScreenDump();
        return false;
    }
    chosen = LettersToChoose(candidates, keepTilesHidden);
    for (int pick = 0; pick < 3; ++pick) {
        if (beforeKey) beforeKey(Phase::Choice, pick);
        const std::string letter(1, chosen[static_cast<size_t>(pick)]);
        if (!line.Type(letter)) return false;
        // Waiting for each consonant to appear pins a lost key to its own pick. The vowel has no
        // such wait; ReachSolving notices if the game does not go on.
        if (!WaitFor([&] { return Cell(AskRow, ConsonantColumn(pick)) == letter; }, 5,
                     "consonant " + letter + " shown"))
            return false;
    }
    if (!WaitForText("And finally a vowel", 5)) return false;
    if (beforeKey) beforeKey(Phase::Choice, 3);
    return line.Type(std::string(1, chosen[3]));
}

bool GamePlayer::ReachSolving() {
    if (!WaitForText("you type the character that belongs there...", 30)) return false;
    const std::string shown = GivenShown + chosen;
    const std::string p1 = ScreenPattern(*this, 1), p2 = ScreenPattern(*this, 2);
    // The chosen letters are now part of what is shown, which narrows the match beyond the one
    // made in ChooseLetters.
    std::vector<PhraseBoard> candidates = MatchingPhrases(p1, p2, shown);
    if (candidates.empty()) {
        failure = "no phrase shows [" + p1 + "] [" + p2 + "] with " + shown + "\n" + ScreenDump();
        return false;
    }
    // Should there still be two, the first is a guess the game may lose.
    phrase = candidates.front();
    asks = AsksOf(phrase, chosen);
    return true;
}

bool GamePlayer::WaitAsked(size_t i) {
    // at() throws when i is past the last ask, so Answer may index without a check afterwards.
    const Ask& a = asks.at(i);
    // A board whose second line hides nothing has the pointer walk both
    // tracks whole before the first ask: some 12 seconds.
    return WaitFor([&] { return Cell(a.pointerRow, a.pointerCol) == pointerGlyph; }, 30,
                   "the pointer at ask " + std::to_string(i));
}

// Types key at ask i and waits for echo on its tile; the two may differ, as for a key the game
// shows otherwise. An empty echo returns as soon as the key is sent and records no time.
bool GamePlayer::Answer(size_t i, const std::string& key, const std::string& echo) {
    if (!WaitAsked(i)) return false;
    const Ask& a = asks[i];
    if (beforeKey) beforeKey(Phase::Solving, static_cast<int>(i));
    // Taken after beforeKey, so time spent in that hook is not counted as the game's delay.
    const auto typed = Clock::now();
    if (!line.Type(key)) return false;
    if (echo.empty()) return true;
    if (!WaitFor([&] { return Cell(a.row, a.col) == echo; }, 5,
                 "\"" + echo + "\" on the tile of ask " + std::to_string(i)))
        return false;
    echoSeconds.push_back(SecondsSince(typed));
    return true;
}

// A later start lets a test give the first answers itself, wrong ones for instance.
bool GamePlayer::AnswerAll(size_t from) {
    for (size_t i = from; i < asks.size(); ++i) {
        const std::string letter(1, asks[i].letter);
        if (!Answer(i, letter, letter)) return false;
    }
    return true;
}

// True means the visit reached its farewell, whether the puzzle was won or lost; solved holds
// which.
bool GamePlayer::FinishVisit() {
    if (!WaitFor(
            [&] {
                return line.seen.find("A roar of approval", mark) != std::string::npos ||
                       line.seen.find("A groan of despair", mark) != std::string::npos;
            },
            20, "the crowd's verdict"))
        return false;
    // The wait above left mark where it was, so the same search can be made again to tell the two
    // verdicts apart.
    solved = line.seen.find("A roar of approval", mark) != std::string::npos;
    if (!WaitForText("<MORE>", 10)) return false;
    if (!line.Type(moreKey)) return false;
    return WaitForText(Farewell + RealBbsName, 10);
}

// Stops at the first step that fails. A true result alone does not prove a win, so a test that
// needs one must look at solved too.
bool GamePlayer::PlayToSolved(char card) {
    return AcceptInvitation() && PickCard(card) && ChooseLetters() && ReachSolving() &&
           AnswerAll() && FinishVisit();
}
