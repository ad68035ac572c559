/*
 * Compares the bytes that door output sends to the remote line with those it shows on the local
 * console, and checks their order. Each test that captures output sets up a call, empties the
 * capture and then calls the Door functions; the fake platform os holds the result. There, line is
 * what the modem got, local is what the console got, and trace lists the pieces of both in order,
 * marked M: and L:. Colour sequences depend on Door.AnsiMode, which the call setup or the test
 * itself chooses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/output.h"
#include "tests/harness/door_fixture.h"

namespace {

using Trace = std::vector<std::string>;

struct DoorOutput : DoorTest {};

// Joins the code byte 3 and a selector, so Code('1') is the two bytes that DoorPrint replaces with
// ESC[0;1;36;40m.
std::string Code(char selector) {
    return std::string("\x03") + selector;
}

TEST_F(DoorOutput, EveryColourCodeSendsItsSequence) {
    struct Row {
        char selector;
        const char* sent;
    };
    // Each sequence begins with 0, which resets the attributes, so a colour never inherits bold or
    // blink from the one before it. Selector 6, for example, is reset, bold, blink, red on black.
    const Row rows[] = {{'0', "\x1b[0m"},
                        {'1', "\x1b[0;1;36;40m"},
                        {'2', "\x1b[0;1;33;40m"},
                        {'3', "\x1b[0;35;40m"},
                        {'4', "\x1b[0;1;37;44m"},
                        {'5', "\x1b[0;32;40m"},
                        {'6', "\x1b[0;1;5;31;40m"},
                        {'7', "\x1b[0;34;40m"},
                        {'8', "\x1b[0;1;37;40m"},
                        {'9', "\x1b[0;1;32;40m"},
                        {'A', "\x1b[0;1;33;44m"},
                        {'B', "\x1b[0;1;35;44m"},
                        {'C', "\x1b[0;1;36;44m"},
                        {'D', "\x1b[0;37;44m"},
                        {'E', "\x1b[0;1;33;42m"},
                        {'F', "\x1b[0;1;37;42m"},
                        {'G', "\x1b[0;1;37;46m"},
                        {'H', "\x1b[0;1;33;46m"},
                        {'I', "\x1b[0;30;46m"},
                        {'J', "\x1b[0;1;37;41m"},
                        {'K', "\x1b[0;1;33;41m"},
                        {'L', "\x1b[0;1;36;41m"},
                        {'M', "\x1b[0;1;32;41m"},
                        {'N', "\x1b[0;1;37;45m"},
                        {'O', "\x1b[0;1;33;45m"},
                        {'P', "\x1b[0;30;45m"},
                        {'Q', "\x1b[0;30;43m"},
                        {'R', "\x1b[0;1;36;43m"},
                        {'S', "\x1b[0;1;33;43m"},
                        {'T', "\x1b[0;1;37;43m"},
                        {'U', "\x1b[0;7m"},
                        {'V', "\x1b[0;34;47m"},
                        {'W', "\x1b[0;1;33;47m"},
                        {'X', "\x1b[0;1;37;47m"},
                        {'Y', "\x1b[0;5;37;40m"},
                        {'Z', "\x1b[0;1;5;33;40m"},
                        {'[', "\x1b[0;1;5;37;40m"},
                        // The seven characters between "9" and "A" repeat codes 3 to 9.
                        {':', "\x1b[0;35;40m"},
                        {';', "\x1b[0;1;37;44m"},
                        {'<', "\x1b[0;32;40m"},
                        {'=', "\x1b[0;1;5;31;40m"},
                        {'>', "\x1b[0;34;40m"},
                        {'?', "\x1b[0;1;37;40m"},
                        {'@', "\x1b[0;1;32;40m"},
                        // Anything else is the default.
                        {'a', "\x1b[0m"},
                        {'!', "\x1b[0m"},
                        {' ', "\x1b[0m"},
                        {'\\', "\x1b[0m"},
                        {'z', "\x1b[0m"},
                        {'\xdb', "\x1b[0m"}};
    RemoteCall(true);
    for (const Row& row : rows) {
        // Clearing for each row leaves one code's output to compare, so a wrong sequence is
        // reported under its own selector.
        ClearCapture();
        DoorPrint(Code(row.selector));
        EXPECT_EQ(os.line, row.sent) << "selector " << row.selector;
        EXPECT_EQ(os.local, row.sent) << "selector " << row.selector;
    }
}

TEST_F(DoorOutput, AnsiColourOfAPair) {
    struct Row {
        int fg, bg;
        std::string sequence;
    };
    // Colours are numbered in PC order, where 4 is red and 1 is blue, while ANSI has them the
    // other way round: 12 is 8 + 4, bold and 31. Adding 16 to the foreground means blink, so 23 is
    // 16 + 7 and gives 5;37. The pairs 7 on 0, 0 on 0 and 0 on 7 have short forms of their own. A
    // foreground of 32 or a background of 8 is out of range and gives an empty string.
    const Row rows[] = {{14, 0, Esc + "[0;1;33;40m"},
                        {12, 0, Esc + "[0;1;31;40m"},
                        {10, 2, Esc + "[0;1;32;42m"},
                        {2, 0, Esc + "[0;32;40m"},
                        {0, 2, Esc + "[0;30;42m"},
                        {7, 1, Esc + "[0;37;44m"},
                        {7, 0, Esc + "[0m"},
                        {0, 0, Esc + "[0;8m"},
                        {0, 7, Esc + "[0;7m"},
                        {23, 0, Esc + "[0;5;37;40m"},
                        {31, 7, Esc + "[0;1;5;37;47m"},
                        {6, 3, Esc + "[0;33;46m"},
                        {32, 0, ""},
                        {7, 8, ""}};
    Door.AnsiMode = true;
    for (const Row& row : rows)
        EXPECT_EQ(AnsiColour(row.fg, row.bg), row.sequence) << row.fg << " on " << row.bg;
    // The pair 14 on 0 has a sequence in the table above, so the empty result comes from the mode
    // alone.
    Door.AnsiMode = false;
    EXPECT_EQ(AnsiColour(14, 0), "");
}

TEST_F(DoorOutput, PrintReachesTheConsoleBeforeTheModemPieceByPiece) {
    RemoteCall(true);
    ClearCapture();
    // The literal is split because a hex escape takes in every hex digit that follows it: unsplit,
    // \x031cd would be read as one escape.
    DoorPrint("ab\x03"
              "1cd" +
              Esc + "[K");
    const std::string cyan = Esc + "[0;1;36;40m";
    // The colour code cuts the text into three pieces, and each piece goes to both sides before
    // the next one starts. ESC[K was already in the text, so it makes no cut and travels with
    // "cd".
    EXPECT_EQ(os.trace, (Trace{"L:ab", "M:ab", "L:" + cyan, "M:" + cyan, "L:cd" + Esc + "[K",
                               "M:cd" + Esc + "[K"}));
}

TEST_F(DoorOutput, LocateReachesTheModemBeforeTheConsole) {
    struct Row {
        int row, col;
        std::string sequence;
    };
    // A negative row loses its sign, so -5 is sent as 5, while column 0 goes out unchanged.
    const Row rows[] = {{3, 12, Esc + "[3;12H"}, {5, 0, Esc + "[5;0H"}, {-5, 7, Esc + "[5;7H"}};
    RemoteCall(true);
    // Cursor movement ignores the ANSI mode, unlike colour, so both modes must give the same
    // trace.
    for (bool ansi : {true, false}) {
        Door.AnsiMode = ansi;
        for (const Row& row : rows) {
            ClearCapture();
            DoorLocate(row.row, row.col);
            EXPECT_EQ(os.trace, (Trace{"M:" + row.sequence, "L:" + row.sequence}))
                << row.row << "," << row.col << " ansi " << ansi;
        }
    }
}

TEST_F(DoorOutput, ColourCodesAtTheEndAndBackToBack) {
    RemoteCall(true);
    const std::string cyan = Esc + "[0;1;36;40m";
    const std::string yellow = Esc + "[0;1;33;40m";
    struct Row {
        std::string text;
        std::string sent;
        Trace trace;
    };
    // A code byte at the very end has no selector and is dropped without a trace entry. Two codes
    // in a row give two sequences with no empty piece between them.
    const Row rows[] = {{"ab\x03", "ab", {"L:ab", "M:ab"}},
                        {"\x03", "", {}},
                        {"\x03"
                         "1\x03"
                         "2x",
                         cyan + yellow + "x",
                         {"L:" + cyan, "M:" + cyan, "L:" + yellow, "M:" + yellow, "L:x", "M:x"}},
                        {"plain text", "plain text", {"L:plain text", "M:plain text"}}};
    for (const Row& row : rows) {
        ClearCapture();
        DoorPrint(row.text);
        EXPECT_EQ(os.line, row.sent);
        EXPECT_EQ(os.local, row.sent);
        EXPECT_EQ(os.trace, row.trace);
    }
}

TEST_F(DoorOutput, LocalCallSendsNothingToTheModem) {
    LocalCall(true);
    ClearCapture();
    // Zeroed after the call is set up, so the count covers the output functions alone.
    os.writeCalls = 0;
    DoorPrint("\x03"
              "2hi");
    DoorNewline();
    DoorCls();
    DoorColour(12, 0);
    // A local call still gets its colours translated; only the modem side is silent.
    EXPECT_EQ(os.local, Esc + "[0;1;33;40mhi\r\n" + Esc + "[2J" + Esc + "[0;1;31;40m");
    EXPECT_EQ(os.writeCalls, 0);
    // This count is not zeroed above, so it also shows that setting up a local call leaves the
    // port closed.
    EXPECT_EQ(os.portOpenCount, 0);
    DoorLocate(3, 12);
    EXPECT_TRUE(os.line.empty());
    // ESC[3;12H is seven characters long, hence the last seven.
    EXPECT_EQ(os.local.substr(os.local.size() - 7), Esc + "[3;12H");
}

TEST_F(DoorOutput, WithoutAnsiOnlyTheCursorSequenceIsSent) {
    RemoteCall(false);
    ClearCapture();
    DoorPrint("\x03"
              "6Time\x03"
              "0");
    DoorColour(14, 0);
    DoorCls();
    DoorNewline();
    DoorLocate(3, 12);
    // The two colour codes vanish together with their selectors, DoorColour adds nothing, and the
    // clear becomes a form feed. The cursor sequence is still sent.
    const std::string sent = "Time\x0c\r\n" + Esc + "[3;12H";
    EXPECT_EQ(os.line, sent);
    EXPECT_EQ(os.local, sent);
}

TEST_F(DoorOutput, ClearWithAnsi) {
    RemoteCall(true);
    ClearCapture();
    DoorCls();
    // The clear is ESC[2J alone, with no cursor movement added to it.
    EXPECT_EQ(os.line, Esc + "[2J");
    EXPECT_EQ(os.local, Esc + "[2J");
}

} // namespace
