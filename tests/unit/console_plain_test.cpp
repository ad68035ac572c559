// The sysop's screen texts as a script or a log file reads them when there
// is no terminal: plain lines, no escape sequence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"

namespace {

// Each piece as one write to the screen; "|" marks a flush, as a wait for a
// key does.
std::string Plain(const std::vector<std::string>& writes) {
    PlainLines plain;
    std::string out;
    for (const std::string& bytes : writes) {
        if (bytes == "|") {
            PlainFlush(plain, out);
        } else {
            PlainAppend(plain, bytes, out);
        }
    }
    PlainEnd(plain, out);
    return out;
}

TEST(PlainLines, ScreenWritesBecomeTheLinesAScriptReads) {
    struct Row {
        const char* what;
        std::vector<std::string> writes;
        std::string out;
    };
    const std::vector<Row> rows = {
        {"lines and an empty one",
         {"KESTRO\r\n", "\r\n", "type INSTALL\r\n"},
         "KESTRO\n\ntype INSTALL\n"},
        {"a cleared screen first", {"\x1b[0m\x1b[2J\x1b[H", "Created\r\n"}, "Created\n"},
        {"colours and the cursor's look go",
         {"\x1b[0;1;33;44mYellow\x1b[0m \x1b[?25lhidden\x1b[?25h\r\n"},
         "Yellow hidden\n"},
        {"a cursor move ends the line begun",
         {"Are you sure? (Y/N)", "\x1b[2J\x1b[H", "disconnected\r\n", "\x1b[4;1H", "Erase?\r\n"},
         "Are you sure? (Y/N)\ndisconnected\nErase?\n"},
        {"a move from the start of a line adds none",
         {"one\r\n", "\x1b[3;1H", "two\r\n"},
         "one\ntwo\n"},
        {"a form feed clears as the sequence does", {"left", "\x0c", "right"}, "left\nright\n"},
        {"trailing blanks go, and a row of blanks is no line",
         {"Waiting   ", "\x1b[20;50H", "          ", "\x1b[20;50H", "done\r\n"},
         "Waiting\ndone\n"},
        {"a saved and restored cursor leaves nothing",
         {"\x1b"
          "7a\x1b"
          "8b\r\n"},
         "ab\n"},
        {"a sequence cut between two writes", {"x\x1b[3", "1mred\r\n"}, "xred\n"},
        {"a backspace takes back what is not yet out", {"yes\x08\x08\x08no\r\n"}, "no\n"},
        {"other control bytes go",
         {"a\x07\x01"
          "b\x7f\tc\r\n"},
         "ab\tc\n"},
        {"the last line is ended", {"no line end"}, "no line end\n"},
        {"nothing gives nothing", {"\x1b[2J"}, ""},
        // A question goes out whole before its answer is waited for.
        {"a flushed question keeps its blank", {"Erase? ", "|", "Y", "\r\n"}, "Erase? Y\n"},
        {"a flushed line still ends at a cursor move", {"Sure?", "|", "\x1b[2J"}, "Sure?\n"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Plain(row.writes), row.out) << row.what;
}

// A console shows a sequence cut in two by a write as text: what goes out
// before the rest has come ends before the sequence begun.
TEST(ConsoleWrites, StopBeforeAnEscapeSequenceNotYetWhole) {
    const struct {
        const char* what;
        std::string bytes;
        size_t length;
    } rows[] = {
        {"text alone", "Hello", 5},
        {"a whole colour", "Hi\x1b[1;33m", 9},
        {"a colour cut after its bracket", "Hi\x1b[", 2},
        {"a colour cut in its numbers", "Hi\x1b[0;1;3", 2},
        {"an ESC last", "Hi\x1b", 2},
        {"a cursor move whole, then text", "\x1b[12;40Hx", 9},
        {"a whole one, then one cut", "\x1b[2J\x1b[?25", 4},
        {"an ESC with no bracket is two bytes",
         "a\x1b"
         "7b",
         4},
        {"no final byte after all: text", "\x1b[1;\r\n", 6},
        {"too long to be a sequence: text", "\x1b[" + std::string(40, '1'), 42},
        {"nothing", "", 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(WholeSequencesLength(row.bytes), row.length) << row.what;
}

} // namespace
