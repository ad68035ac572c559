/*
 * Turns the screen's byte stream into plain text lines, and finds where screen output can be cut
 * without splitting an escape sequence. PlainAppend gathers printable bytes in plain.line until a
 * line feed, form feed or cursor move passes them on to out. Its state lives in PlainLines, so a
 * sequence may be split between calls. PlainFlush hands over an unfinished line early; PlainEnd
 * closes the last one.
 */
#include "platform/console.h"

namespace {

void EndLine(PlainLines& plain, std::string& out) {
    const size_t end = plain.line.find_last_not_of(" \t");
    // Trailing blanks go: "ab  " gives end 1 and so 2 bytes, a blank line none.
    out.append(plain.line, 0, end == std::string::npos ? 0 : end + 1);
    out += '\n';
    plain.line.clear();
    plain.lineBegun = false;
}

// What follows a cleared screen or a cursor move stands on a line of its own;
// a line of blanks alone is no line.
void BreakLine(PlainLines& plain, std::string& out) {
    // lineBegun means out already holds the start of this line, so it needs its line end even if
    // only blanks followed.
    if (plain.lineBegun || plain.line.find_first_not_of(" \t") != std::string::npos) {
        EndLine(plain, out);
    } else {
        plain.line.clear();
    }
}

} // namespace

void PlainAppend(PlainLines& plain, std::string_view bytes, std::string& out) {
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (plain.at == PlainLines::Escape) {
            plain.at = b == '[' ? PlainLines::Sequence : PlainLines::Text;
            continue;
        }
        if (plain.at == PlainLines::Sequence) {
            if (b < 0x40 || b > 0x7E) continue;
            plain.at = PlainLines::Text;
            // In ESC [2J the '2' is skipped above and 'J' breaks the line; a colour's 'm' just
            // vanishes.
            if (b == 'H' || b == 'f' || b == 'J') BreakLine(plain, out);
            continue;
        }
        if (b == 0x1B) {
            plain.at = PlainLines::Escape;
        } else if (b == '\n') {
            EndLine(plain, out);
        } else if (b == '\x0c') {
            BreakLine(plain, out);
        } else if (b == '\x08') {
            // Only what has not been flushed can be taken back.
            if (!plain.line.empty()) plain.line.pop_back();
        } else if (b == '\t' || (b >= 0x20 && b != 0x7F)) {
            plain.line += c;
        }
    }
}

void PlainFlush(PlainLines& plain, std::string& out) {
    out += plain.line;
    plain.lineBegun = plain.lineBegun || !plain.line.empty();
    plain.line.clear();
}

void PlainEnd(PlainLines& plain, std::string& out) {
    BreakLine(plain, out);
}

size_t WholeSequencesLength(std::string_view bytes) {
    // Longer than any sequence the module writes: bytes that never end one
    // are text, and go.
    constexpr size_t LongestSequence = 32;
    const size_t escape = bytes.rfind('\x1b');
    if (escape == std::string_view::npos || bytes.size() - escape > LongestSequence)
        return bytes.size();
    if (escape + 1 == bytes.size()) return escape;
    if (bytes[escape + 1] != '[') return bytes.size();
    for (size_t at = escape + 2; at < bytes.size(); ++at) {
        const auto c = static_cast<unsigned char>(bytes[at]);
        if (c >= 0x40 && c <= 0x7E) return bytes.size();
        if (c < 0x20 || c > 0x3F) return bytes.size(); // no sequence after all
    }
    // Still unfinished: "ab" ESC "[2" gives 2, so the sequence waits for its final byte.
    return escape;
}

std::string ScreenBytes(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        if (c == '\x0c') {
            text += "\x1b[2J\x1b[H";
        } else {
            text += c;
        }
    }
    return text;
}
