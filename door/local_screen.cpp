/*
 * Builds ANSI escape sequences from PC colour numbers and writes them to the local terminal
 * through Os().LocalWrite. PcColourSequence only returns its text, so output meant for the caller
 * can use it too; ScreenForeground builds a shorter one without a full reset.
 */
#include "door/local_screen.h"

#include "platform/platform.h"

namespace {
// ANSI lists red before blue and brown before cyan; the PC the other way round.
const char* const AnsiForeground[8] = {"30;", "34;", "32;", "36;", "31;", "35;", "33;", "37;"};
const char* const AnsiBackground[8] = {"40", "44", "42", "46", "41", "45", "43", "47"};
} // namespace

// g++ 12 at -O3 takes the string copies here for overlapping ones (its
// bug 105651): only this spot is silenced.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
// Splits fg into blink (16), bright (8) and a colour from 0 to 7. For 30 on 0, 30 - 16 = 14 sets
// blink, 14 - 8 = 6 sets bright, and the body becomes "0;1;5;33;40".
std::string PcColourSequence(int fg, int bg) {
    int f = fg;
    bool blink = false;
    bool bright = false;
    if (f - 16 >= 0) {
        f -= 16;
        blink = true;
    }
    if (f - 8 >= 0) {
        f -= 8;
        bright = true;
    }
    std::string body = "0;";
    if (bright) body += "1;";
    if (blink) body += "5;";
    // These three pairs replace the body built so far. They test fg, not f, so a blinking 23 on 0
    // still takes the general path.
    if (fg == 7 && bg == 0) {
        body = "0";
    } else if (fg == 0 && bg == 0) {
        body = "0;8";
    } else if (fg == 0 && bg == 7) {
        body = "0;7";
    } else {
        body += AnsiForeground[f & 7];
        body += AnsiBackground[bg & 7];
    }
    return "\x1b[" + body + "m";
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void ScreenCls() {
    Os().LocalWrite("\x1b[0m\x1b[2J\x1b[H");
}

void ScreenLocate(int row, int col) {
    Os().LocalWrite("\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H");
}

void ScreenColour(int fg, int bg) {
    Os().LocalWrite(PcColourSequence(fg, bg));
}

void ScreenForeground(int fg) {
    int f = fg & 15;
    std::string seq = std::string("\x1b[") + (f >= 8 ? "1;" : "22;") + AnsiForeground[f & 7];
    // Table entries end in ';' so a background can follow; with none here, that byte becomes the
    // final 'm': 12 gives "1;31m".
    seq.back() = 'm';
    Os().LocalWrite(seq);
}

void ScreenPrint(const std::string& text) {
    Os().LocalWrite(text);
}

void ScreenNewline() {
    Os().LocalWrite("\r\n");
}

void ScreenLine(const std::string& text) {
    ScreenPrint(text);
    ScreenNewline();
}

void ScreenCursor(bool visible) {
    Os().LocalWrite(visible ? "\x1b[?25h" : "\x1b[?25l");
}

void ScreenSaveCursor() {
    Os().LocalWrite("\x1b"
                    "7");
}

void ScreenRestoreCursor() {
    Os().LocalWrite("\x1b"
                    "8");
}

void ClearBottomRow() {
    ScreenSaveCursor();
    ScreenColour(7, 0);
    ScreenLocate(StatusRow, 1);
    ScreenPrint(std::string(ScreenColumns, ' '));
    ScreenRestoreCursor();
}
