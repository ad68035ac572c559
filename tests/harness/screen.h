#pragma once

#include <string>
#include <string_view>
#include <utility>

struct VTerm;
struct VTermScreen;

// What a BBS caller sees: an 80x25 ANSI terminal fed the module's raw CP437
// output. Coordinates are 1-based, as in ANSI cursor positioning.
struct TermScreen {
    static constexpr int kRows = 25;
    static constexpr int kCols = 80;

    TermScreen();
    ~TermScreen();
    // The terminal holds a pointer back into this object for its replies.
    TermScreen(const TermScreen&) = delete;
    TermScreen& operator=(const TermScreen&) = delete;

    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    std::string replies; // bytes the terminal sent back, e.g. cursor reports
};

// Raw bytes exactly as the module sent them (CP437 text and ANSI sequences).
void Feed(TermScreen& term, std::string_view lineBytes);
// Bytes as a UTF-8 terminal takes them: UTF-8 text, ANSI sequences, controls.
void FeedUtf8(TermScreen& term, std::string_view utf8Bytes);

// UTF-8 text of len cells starting at (row, col); empty cells read as spaces.
// Throws std::out_of_range if any cell lies off the screen.
std::string TextAt(const TermScreen& term, int row, int col, int len);

// The whole row with trailing spaces removed.
std::string RowText(const TermScreen& term, int row);

// PC colour numbers: 0 black ... 7 light grey, 8 dark grey ... 15 white.
struct CellColour {
    int fg;
    int bg;
    bool blink;
    bool operator==(const CellColour&) const = default;
};

// Colours as a DOS text screen would show the cell. A colour outside the 16
// PC colours (256-colour or RGB) reads as -1.
CellColour ColourAt(const TermScreen& term, int row, int col);

// 1-based (row, column) of the cursor.
std::pair<int, int> CursorAt(const TermScreen& term);

// The screen as an ANSI art file: 25 rows of 80 CP437 cells with SGR colours
// and no line ends, since an art renderer ends a row of 80 by itself and
// would take a line end after it for one more row. A glyph that has no
// CP437 byte, or whose byte a renderer would act on, is drawn as '?'.
std::string AnsiArt(const TermScreen& term);

// Returns and clears what the terminal has answered so far (e.g. to ESC[6n).
std::string TakeReplies(TermScreen& term);

// The help text on its rows, and nothing else on the screen.
void ExpectHelpScreen(const TermScreen& term);
