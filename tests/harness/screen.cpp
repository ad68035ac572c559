/*
 * Runs output through a libvterm terminal and reads the result back as text, PC colours, a cursor
 * position or an art file. Bytes enter through Feed, which turns CP437 into UTF-8, or straight
 * through FeedUtf8; both end in vterm_input_write, which updates the screen and may add answers to
 * replies until TakeReplies collects them. Whatever reads cells goes through CellAt, which turns
 * 1-based positions into libvterm's 0-based ones and throws for a cell off the screen.
 */
#include "tests/harness/screen.h"

#include <gtest/gtest.h>

#include <vterm.h>

#include <stdexcept>
#include <string>

#include "platform/cp437.h"

namespace {

// The user pointer is the TermScreen the constructor registered. Answers are appended, so several
// of them queue up in order.
void CollectReply(const char* s, size_t len, void* user) {
    static_cast<TermScreen*>(user)->replies.append(s, len);
}

void CheckCell(int row, int col) {
    if (row < 1 || row > TermScreen::kRows || col < 1 || col > TermScreen::kCols) {
        throw std::out_of_range("cell (" + std::to_string(row) + "," + std::to_string(col) +
                                ") is off the screen");
    }
}

VTermScreenCell CellAt(const TermScreen& term, int row, int col) {
    CheckCell(row, col);
    VTermScreenCell cell{};
    vterm_screen_get_cell(term.screen, VTermPos{row - 1, col - 1}, &cell);
    return cell;
}

// ANSI numbers colours red-green-blue in bit order, the PC blue-green-red.
int PcFromAnsi(const VTermColor& c, bool isDefault, int fallback) {
    // A default colour has no PC number of its own, so it is settled first, with the caller's
    // choice: 7 for text, 0 for background.
    if (isDefault) return fallback;
    if (!VTERM_COLOR_IS_INDEXED(&c) || c.indexed.idx > 15) return -1;
    // The table swaps bits 0 and 2: ANSI 3 (yellow) becomes 6. The bright bit passes through
    // unchanged, so ANSI 9 gives 4 | 8 = 12.
    static constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int idx = c.indexed.idx;
    return kAnsiToPc[idx & 7] | (idx & 8);
}

} // namespace

TermScreen::TermScreen() {
    vt = vterm_new(kRows, kCols);
    // The destructor does not run when a constructor throws, but nothing is held yet at this
    // point.
    if (vt == nullptr) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, &CollectReply, this);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    // Brightening is applied by ColourAt; the palette must not do it a second time.
    vterm_state_set_bold_highbright(vterm_obtain_state(vt), 0);
}

TermScreen::~TermScreen() {
    vterm_free(vt);
}

void FeedUtf8(TermScreen& term, std::string_view utf8) {
    // BBS terminals clear on form feed; a VT100 would only move down a line.
    // UTF-8 continuation bytes never equal 0x0C, so a byte-wise replace is safe.
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        if (c == '\f') {
            // Erasing the display leaves the cursor where it was, so the move home has to follow.
            out += "\x1b[2J\x1b[H";
        } else {
            out += c;
        }
    }
    vterm_input_write(term.vt, out.data(), out.size());
}

void Feed(TermScreen& term, std::string_view lineBytes) {
    FeedUtf8(term, Cp437ToUtf8(lineBytes));
}

std::string TextAt(const TermScreen& term, int row, int col, int len) {
    if (len < 0) throw std::out_of_range("negative length");
    // Checks the last cell before any is read: column 78 with length 4 ends at 81 and throws.
    // CellAt checks the first. Length 0 reads nothing, so its position is not checked.
    if (len > 0) CheckCell(row, col + len - 1);
    std::string text;
    for (int i = 0; i < len; ++i) {
        const VTermScreenCell cell = CellAt(term, row, col + i);
        // The right half of a double-width glyph belongs to the cell before it.
        if (cell.chars[0] == static_cast<uint32_t>(-1)) continue;
        if (cell.chars[0] == 0) {
            text += ' ';
            continue;
        }
        // A cell can hold a base character and combining marks; the list ends at a zero or at the
        // array's end.
        for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k] != 0; ++k) {
            AppendUtf8(text, static_cast<char32_t>(cell.chars[k]));
        }
    }
    return text;
}

std::string RowText(const TermScreen& term, int row) {
    std::string text = TextAt(term, row, 1, TermScreen::kCols);
    // On a blank row find_last_not_of returns npos, and adding 1 wraps to 0, so the whole text is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

CellColour ColourAt(const TermScreen& term, int row, int col) {
    const VTermScreenCell cell = CellAt(term, row, col);
    int fg = PcFromAnsi(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg), 7);
    int bg = PcFromAnsi(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg), 0);
    // As on a DOS screen: reverse swaps the colours, intensity stays with the foreground.
    if (cell.attrs.reverse) std::swap(fg, bg);
    // Comes after the swap, so bold reverse 7 on 0 reads as 8 on 7. A foreground of -1 or one
    // already bright is left alone.
    if (cell.attrs.bold && fg >= 0 && fg < 8) fg += 8;
    return CellColour{fg, bg, cell.attrs.blink != 0};
}

std::pair<int, int> CursorAt(const TermScreen& term) {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(term.vt), &pos);
    return {pos.row + 1, pos.col + 1};
}

std::string AnsiArt(const TermScreen& term) {
    // Swapping two bits undoes itself, so this is the same table as in PcFromAnsi.
    static constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    std::string art;
    std::string pen;
    for (int row = 1; row <= TermScreen::kRows; ++row) {
        for (int col = 1; col <= TermScreen::kCols; ++col) {
            const CellColour c = ColourAt(term, row, col);
            const int fg = c.fg < 0 ? 7 : c.fg;
            // Masked with 7, a background of -1 would turn into light grey.
            const int bg = c.bg < 0 ? 0 : c.bg;
            // Each sequence starts with a reset, so bold or blink cannot linger from the cell
            // before. Colour 14 on 1 gives ESC[0;1;33;44m.
            const std::string sgr =
                std::string("\x1b[0") + (fg >= 8 ? ";1" : "") + (c.blink ? ";5" : "") + ";3" +
                std::to_string(kPcToAnsi[fg & 7]) + ";4" + std::to_string(kPcToAnsi[bg & 7]) + "m";
            if (sgr != pen) art += pen = sgr;
            const VTermScreenCell cell = CellAt(term, row, col);
            const int byte = cell.chars[0] == 0 ? ' ' : Cp437FromUnicode(cell.chars[0]);
            // 0x1A ends an art file for its renderers.
            const bool drawn =
                byte > 0 && !Cp437IsControl(static_cast<unsigned char>(byte)) && byte != 0x1A;
            art += drawn ? static_cast<char>(byte) : '?';
        }
    }
    return art + "\x1b[0m";
}

std::string TakeReplies(TermScreen& term) {
    std::string out;
    out.swap(term.replies);
    return out;
}

void ExpectHelpScreen(const TermScreen& term) {
    const std::pair<int, const char*> rows[] = {
        {1, "KESTRO - ver 1.0 - compiled February, 1997"},
        {8, "To install it, copy KESTRO.EXE to your LORD directory, and type"},
        {9, "KESTRO INSTALL <ENTER>"},
        {11, "KESTRO will then be controlled automagically by LORD."},
        {13, "If you _really_ want to remove KESTRO, type KESTRO UNINSTALL <ENTER>"}};
    // Rows missing from the table must be blank. EXPECT_EQ carries on after a mismatch, so one
    // call reports each wrong row.
    for (int row = 1; row <= TermScreen::kRows; ++row) {
        std::string expected;
        for (auto [at, text] : rows)
            if (at == row) expected = text;
        EXPECT_EQ(RowText(term, row), expected) << "row " << row;
    }
}
