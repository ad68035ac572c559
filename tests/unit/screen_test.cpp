/*
 * Checks the test terminal that turns output bytes into a screen, and the CP437 translation it
 * goes with. Feed takes raw bytes and updates a grid of 25 rows by 80 columns, which the tests
 * read back as text, colours, cursor position and replies, counting rows and columns from 1.
 * AnsiArt goes the other way and turns a grid into bytes, so it is tested by feeding its result to
 * a second terminal. Most checks are tables of cases, and each row of a parameterised table runs
 * as a test of its own.
 */
#include "tests/harness/screen.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <stdexcept>
#include <string>

#include "platform/cp437.h"

namespace {

using namespace std::string_literals;

// One screen cell per code point: every CP437 glyph is single width.
int CellCount(std::string_view utf8) {
    int n = 0;
    for (char ch : utf8) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so counting the others counts code
        // points: "█▒☻" is nine bytes but three cells.
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
    }
    return n;
}

// `row` and `col` say where reading starts, which need not be where the bytes began to print.
// `colour` must hold for every cell of `text`.
struct ScreenCase {
    const char* name;
    std::string bytes;
    int row;
    int col;
    std::string text;
    CellColour colour;
};

// gtest calls this to describe a failing case; the name is easier to read than a dump of bytes
// full of escapes.
void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << c.name;
}

} // namespace

// Found by argument-dependent lookup, so it must share CellColour's namespace.
void PrintTo(const CellColour& c, std::ostream* os) {
    *os << "{fg " << c.fg << ", bg " << c.bg << (c.blink ? ", blink}" : "}");
}

namespace {

class ScreenCases : public testing::TestWithParam<ScreenCase> {};

// Only as many cells as `text` covers are read. A case that must prove cells were cleared
// therefore spells out the blanks: "new" is padded to eight cells because "old text" had eight.
TEST_P(ScreenCases, ShowsTextInColour) {
    const ScreenCase& c = GetParam();
    TermScreen term;
    Feed(term, c.bytes);
    const int cells = CellCount(c.text);
    EXPECT_EQ(TextAt(term, c.row, c.col, cells), c.text);
    for (int i = 0; i < cells; ++i) {
        EXPECT_EQ(ColourAt(term, c.row, c.col + i), c.colour) << "cell " << c.col + i;
    }
}

// Colours use the PC order, not the ANSI one: code 31 (red) is 4, 33 is 6, 34 (blue) is 1. Bold
// adds 8 to the foreground, so 1;33 gives 14, but 93 is already 14 and stays there. Reverse swaps
// the colours first and bold then brightens the one shown in front: 1;7;33;44 gives foreground 1 +
// 8 = 9 on background 6. The cursor position case reads from column 9 to show that the cell before
// the text stays blank.
const ScreenCase kScreenCases[] = {
    {"BoldYellowOnBlack", "\x1b[0;1;33;40mHello", 1, 1, "Hello", {14, 0, false}},
    {"GreenOnBlack", "\x1b[0;32;40mgrass", 1, 1, "grass", {2, 0, false}},
    {"ReverseVideo", "\x1b[0;7mMENU", 1, 1, "MENU", {0, 7, false}},
    {"BoldBlinkingRed", "\x1b[0;1;5;31;40mDANGER", 1, 1, "DANGER", {12, 0, true}},
    {"GreyOnBlue", "\x1b[0;37;44mbar", 1, 1, "bar", {7, 1, false}},
    {"CyanOnMagenta", "\x1b[0;36;45mx", 1, 1, "x", {3, 5, false}},
    {"BlueOnRed", "\x1b[0;34;41mx", 1, 1, "x", {1, 4, false}},
    {"BrownOnCyan", "\x1b[0;33;46mx", 1, 1, "x", {6, 3, false}},
    {"DefaultColours", "plain", 1, 1, "plain", {7, 0, false}},
    {"BoldOnDefault", "\x1b[0;1mX", 1, 1, "X", {15, 0, false}},
    {"BoldStaysWithForegroundUnderReverse", "\x1b[0;1;7mX", 1, 1, "X", {8, 7, false}},
    {"BoldBrightensOnlyTheForegroundShown", "\x1b[0;1;7;33;44mX", 1, 1, "X", {9, 6, false}},
    {"BrightCodes", "\x1b[0;93;104mX", 1, 1, "X", {14, 9, false}},
    {"BoldDoesNotBrightenTwice", "\x1b[0;1;93mX", 1, 1, "X", {14, 0, false}},
    {"ResetRestoresDefaults", "\x1b[1;31;44mA\x1b[0mB", 1, 2, "B", {7, 0, false}},
    {"Cp437Glyphs", "\xDB\xB1\x02", 1, 1, "█▒☻", {7, 0, false}},
    {"Cp437BoxInColour", "\x1b[0;1;36m\xDA\xC4\xBF", 1, 1, "┌─┐", {11, 0, false}},
    {"LowBytesThatAreNotControlsAreGlyphs", "\x0E\x1A\x7F", 1, 1, "♫→⌂", {7, 0, false}},
    {"CursorPositionPlacesText", "\x1b[5;10Hhere", 5, 9, " here", {7, 0, false}},
    {"CrLfStartsNextLine", "one\r\ntwo", 2, 1, "two", {7, 0, false}},
    {"FormFeedClearsScreen", "old text\fnew", 1, 1, "new     ", {7, 0, false}},
    {"FormFeedClearsOtherRows", "\x1b[3;1Hjunk\f", 3, 1, "    ", {7, 0, false}},
};

// The case name becomes part of the test name, so gtest needs it to be unique and made of ASCII
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Screen, ScreenCases, testing::ValuesIn(kScreenCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Screen, SequenceSplitAcrossFeedsStillApplies) {
    TermScreen term;
    // The cut falls inside the parameters, so the terminal must keep its half-read sequence
    // between calls. Otherwise ";33;44m" would be printed as text.
    Feed(term, "\x1b[0;1");
    Feed(term, ";33;44mY");
    EXPECT_EQ(TextAt(term, 1, 1, 1), "Y");
    EXPECT_EQ(ColourAt(term, 1, 1), (CellColour{14, 1, false}));
}

// `row` and `col` are where the next character would go, so five letters on a fresh screen leave
// the cursor in column 6.
struct CursorCase {
    const char* name;
    std::string bytes;
    int row;
    int col;
};

void PrintTo(const CursorCase& c, std::ostream* os) {
    *os << c.name;
}

class CursorCases : public testing::TestWithParam<CursorCase> {};

TEST_P(CursorCases, EndsWhereATerminalWould) {
    const CursorCase& c = GetParam();
    TermScreen term;
    Feed(term, c.bytes);
    EXPECT_EQ(CursorAt(term), std::make_pair(c.row, c.col));
}

// Four glyph bytes move the cursor from column 1 to 5, control-range byte 0x02 included. After
// "abc" it stands in column 4, and a backspace takes it to 3.
const CursorCase kCursorCases[] = {
    {"Start", "", 1, 1},
    {"AfterText", "Hello", 1, 6},
    {"AfterPlacedText", "\x1b[5;10Hab", 5, 12},
    {"AfterCrLf", "a\r\nb", 2, 2},
    {"GlyphsAreOneCellEach", "\xDB\xB1\x02\xC4", 1, 5},
    {"FormFeedHomes", "\x1b[10;20Hx\f", 1, 1},
    {"BackspaceMovesLeft", "abc\b", 1, 3},
};

INSTANTIATE_TEST_SUITE_P(Screen, CursorCases, testing::ValuesIn(kCursorCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Screen, RowTextDropsTrailingSpaces) {
    TermScreen term;
    Feed(term, "  left   \x1b[1;40Hmid   ");
    // Leading and inner blanks stay: "  left" fills 6 cells and "mid" starts in column 40, which
    // leaves 33 blanks between them.
    EXPECT_EQ(RowText(term, 1), "  left"s + std::string(33, ' ') + "mid");
    EXPECT_EQ(RowText(term, 2), "");
    // Writing in the bottom right corner must not scroll the screen, or the Z would end up on row
    // 24.
    Feed(term, "\x1b[25;80HZ");
    EXPECT_EQ(RowText(term, 25), std::string(79, ' ') + "Z");
}

TEST(Screen, ReadingOffTheScreenThrows) {
    TermScreen term;
    EXPECT_THROW(TextAt(term, 0, 1, 1), std::out_of_range);
    EXPECT_THROW(TextAt(term, 26, 1, 1), std::out_of_range);
    EXPECT_THROW(TextAt(term, 1, 0, 1), std::out_of_range);
    // The start is on the screen but the second cell would be column 81: a read does not wrap to
    // the next row.
    EXPECT_THROW(TextAt(term, 1, 80, 2), std::out_of_range);
    EXPECT_THROW(ColourAt(term, 1, 81), std::out_of_range);
    // The last cell is still within range, and a cell never written reads as a blank.
    EXPECT_EQ(TextAt(term, 25, 80, 1), " ");
}

TEST(Screen, AnswersCursorPositionReport) {
    TermScreen term;
    // ESC[6n asks the terminal where its cursor is. The answer is kept until TakeReplies fetches
    // it, and fetching empties the store, so the second call returns nothing.
    Feed(term, "\x1b[7;33H\x1b[6n");
    EXPECT_EQ(TakeReplies(term), "\x1b[7;33R");
    EXPECT_EQ(TakeReplies(term), "");
}

TEST(Screen, AnsiArtRedrawsEveryCellAndColour) {
    TermScreen shown;
    // The picture mixes bright, blinking and background colours, glyph bytes below 0x20, gaps, and
    // a row filled to column 80, since each is something a redraw could lose or shift.
    Feed(shown, "\x1b[2;5H\x1b[0;1;33;44mBright\x1b[0;30;47m\xDB\xB1\x02\x1b[0;1;5;31mHOT"
                "\x1b[0;36;45m\xDA\xC4\xBF\x1b[25;75H\x1b[0;32mlast!\x1b[12;1H\x1b[0;35m" +
                    std::string(80, '\xDC'));
    const std::string art = AnsiArt(shown);
    TermScreen redrawn;
    Feed(redrawn, art);
    for (int row = 1; row <= TermScreen::kRows; ++row) {
        EXPECT_EQ(TextAt(redrawn, row, 1, TermScreen::kCols),
                  TextAt(shown, row, 1, TermScreen::kCols))
            << "row " << row;
        // ASSERT stops at the first wrong colour; one early slip could otherwise report up to 2000
        // cells.
        for (int col = 1; col <= TermScreen::kCols; ++col)
            ASSERT_EQ(ColourAt(redrawn, row, col), ColourAt(shown, row, col))
                << "row " << row << " column " << col;
    }
    // Cells only: a line end would give the renderer a row too many.
    EXPECT_EQ(art.find_first_of("\r\n"), std::string::npos);
}

TEST(Screen, AnsiArtDrawsGlyphsARendererWouldActOnAsQuestionMarks) {
    TermScreen term;
    FeedUtf8(term, "a←b→c○d♫e");
    const std::string art = AnsiArt(term);
    // The text starts after the first m, which ends the opening colour sequence. The arrows and
    // the circle are bytes 0x1B, 0x1A and 0x09 in CP437 and become question marks, while the note,
    // 0x0E, goes out as it is. The literal is split because \x0E followed by e would be read as
    // one longer hex escape.
    EXPECT_EQ(art.substr(art.find('m') + 1, 9), "a?b?c?d\x0E"
                                                "e");
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::string utf8;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.name;
}

class Utf8Cases : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Cases, Translates) {
    EXPECT_EQ(Cp437ToUtf8(GetParam().bytes), GetParam().utf8);
}

// Terminal controls pass through unchanged so that escape sequences survive, while other low bytes
// become glyphs. The NUL case needs the s suffix: a plain literal would end the string at the zero
// byte.
const Utf8Case kUtf8Cases[] = {
    {"Empty", "", ""},
    {"AsciiUnchanged", " Hello, ~World!", " Hello, ~World!"},
    {"AnsiSequenceKept", "\x1b[0;1;33m", "\x1b[0;1;33m"},
    {"LineControlsKept", "\a\b\t\n\v\f\r", "\a\b\t\n\v\f\r"},
    {"NulKept", "a\0b"s, "a\0b"s},
    {"Smiley", "\x02", "☻"},
    {"HorizontalLine", "\xC4", "─"},
    {"MixedText", "Hi \x01!", "Hi ☺!"},
    {"NonControlLowBytes", "\x0E\x1A\x1C\x1F", "♫→∟▼"},
    {"House", "\x7F", "⌂"},
    {"NoBreakSpace", "\xFF", "\u00A0"},
    {"Accents", "\x80\x81\x82", "Çüé"},
};

INSTANTIATE_TEST_SUITE_P(Cp437, Utf8Cases, testing::ValuesIn(kUtf8Cases),
                         [](const auto& row) { return std::string(row.param.name); });

// The table gives a glyph even for bytes the translation keeps as controls, such as 0x07 and 0x0A.
TEST(Cp437, GlyphTableSamples) {
    const struct {
        unsigned char byte;
        char32_t glyph;
    } cases[] = {
        {0x00, U'\0'}, {0x01, U'☺'}, {0x02, U'☻'},      {0x03, U'♥'}, {0x07, U'•'}, {0x0A, U'◙'},
        {0x1B, U'←'},  {0x20, U' '}, {0x41, U'A'},      {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'},
        {0x9B, U'¢'},  {0x9E, U'₧'}, {0xA9, U'⌐'},      {0xB0, U'░'}, {0xB1, U'▒'}, {0xB2, U'▓'},
        {0xB3, U'│'},  {0xBA, U'║'}, {0xBF, U'┐'},      {0xC0, U'└'}, {0xC4, U'─'}, {0xC5, U'┼'},
        {0xCD, U'═'},  {0xD9, U'┘'}, {0xDA, U'┌'},      {0xDB, U'█'}, {0xDC, U'▄'}, {0xDD, U'▌'},
        {0xDE, U'▐'},  {0xDF, U'▀'}, {0xE1, U'ß'},      {0xE3, U'π'}, {0xEC, U'∞'}, {0xF8, U'°'},
        {0xFA, U'·'},  {0xFE, U'■'}, {0xFF, U'\u00A0'},
    };
    for (const auto& c : cases) {
        // Compared as integers so that a failure prints code point numbers.
        EXPECT_EQ(static_cast<uint32_t>(Cp437ToUnicode(c.byte)), static_cast<uint32_t>(c.glyph))
            << "byte 0x" << std::hex << int{c.byte};
    }
}

TEST(Cp437, EveryByteHasItsOwnPrintableGlyph) {
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
        const char32_t g = Cp437ToUnicode(static_cast<unsigned char>(b));
        // insert reports false when the glyph is already in the set, meaning two bytes share it
        // and could not be told apart on the screen.
        EXPECT_TRUE(seen.insert(g).second) << "byte " << b << " repeats a glyph";
        // Printable ASCII maps to itself. 0x7F is left out because CP437 draws a house there.
        if (b >= 0x20 && b <= 0x7E) {
            EXPECT_EQ(g, static_cast<char32_t>(b)) << "byte " << b;
        }
        // A glyph that is itself a control would be acted on, not drawn.
        if (b != 0) {
            // The range from 0x7F to 0x9F holds DEL and the C1 controls. Byte 0xFF maps to U+00A0,
            // just past it.
            EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g < 0xA0)) << "byte " << b;
        }
    }
}

TEST(Cp437, ControlsAreExactlyTheTerminalControls) {
    const struct {
        unsigned char byte;
        bool control;
    } cases[] = {
        {0x00, true}, {0x01, false}, {0x06, false}, {0x07, true},  {0x08, true},  {0x09, true},
        {0x0A, true}, {0x0B, true},  {0x0C, true},  {0x0D, true},  {0x0E, false}, {0x1A, false},
        {0x1B, true}, {0x1C, false}, {0x20, false}, {0x7F, false}, {0x9B, false}, {0xFF, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp437IsControl(c.byte), c.control) << "byte 0x" << std::hex << int{c.byte};
    }
    // The samples above already name nine controls: 0x00, 0x07 to 0x0D, and 0x1B. A total of nine
    // therefore proves that no other byte counts as one.
    int controls = 0;
    for (int b = 0; b < 256; ++b)
        controls += Cp437IsControl(static_cast<unsigned char>(b));
    EXPECT_EQ(controls, 9);
}

// One code point for each length from one to four bytes; U+2500 splits into 0010, 010100 and
// 000000, which gives E2 94 80. Starting from "x" shows that the function adds to the string and
// does not replace it.
TEST(Cp437, AppendUtf8EncodesEveryLength) {
    const struct {
        char32_t cp;
        std::string utf8;
    } cases[] = {
        {U'A', "A"},
        {U'\u00E9', "\xC3\xA9"},
        {U'\u2500', "\xE2\x94\x80"},
        {U'\U0001F600', "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        AppendUtf8(out, c.cp);
        EXPECT_EQ(out, "x" + c.utf8) << "U+" << std::hex << static_cast<uint32_t>(c.cp);
    }
}

} // namespace
