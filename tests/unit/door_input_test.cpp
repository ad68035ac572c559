/*
 * Checks how keys reach the program from the local keyboard and from the caller's line. DoorInkey
 * polls once and gives an empty string when nothing waits, while DoorInput goes on until a key of
 * the allowed set arrives. The tests script keys at times of the fake clock, and Ask runs the
 * question, leaving the key in result and returning the end status if the run ended instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "door/input.h"
#include "door/keys.h"
#include "tests/harness/door_fixture.h"

namespace {

struct DoorKeys : DoorTest {
    std::string result;
    std::optional<int> Ask(const std::string& allowed = "") {
        // This marker stays when the run ends inside DoorInput, since the assignment below is then
        // never reached.
        result = "(none)";
        return EndStatus([&] { result = DoorInput(allowed); });
    }
};

// The size is given because function keys start with a zero byte, at which a plain C string would
// end.
std::string Bytes(const char* text, size_t size) {
    return std::string(text, size);
}

TEST_F(DoorKeys, DefaultSetTakesItsKeysAndNothingElse) {
    std::string expected = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890 "
                           "?.,';:][}{=+-_)(*&^%$#@!\\|\x08\r";
    // The loop collects accepted keys in rising byte order, so the expected set has to be sorted
    // to compare equal.
    std::sort(expected.begin(), expected.end());
    std::string accepted;
    for (int c = 0; c < 256; ++c) {
        // A refused key ends its run, so the next byte needs fresh door state and a fresh
        // platform.
        Door = DoorState{};
        os = FakePlatform{};
        os.localEndsWhenScriptRunsOut = true; // a refused key ends the run
        LocalCall(false);
        const std::string key(1, static_cast<char>(c));
        os.KeyAt(os.now, key);
        if (!Ask()) {
            EXPECT_EQ(result, key);
            accepted += key;
        }
    }
    EXPECT_EQ(accepted, expected);
    for (char refused : std::string("/~`\"<>\x1b\t\x7f"))
        EXPECT_EQ(accepted.find(refused), std::string::npos) << int(refused);
}

TEST_F(DoorKeys, GivenSetIsUsedAsItStands) {
    struct Row {
        std::string allowed;
        std::vector<std::string> keys;
        std::string taken;
    };
    const Row rows[] = {
        {"SsNn", {"y", "Y", "s"}, "s"},
        {"SsNn", {"\r", "\x08", " ", "n"}, "n"},
        {"LlOoRrDd", {"x", "S", "D"}, "D"},
        // A two-byte key counts when the set holds both bytes together.
        {Bytes("\0H", 2), {"x", Bytes("\0P", 2), Bytes("\0H", 2)}, Bytes("\0H", 2)},
    };
    RemoteCall(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.allowed);
        double at = os.now;
        for (const std::string& key : row.keys)
            os.KeyAt(at += 0.5, key); // two-byte keys come only from the keyboard
        EXPECT_EQ(Ask(row.allowed), std::nullopt);
        EXPECT_EQ(result, row.taken);
        // Refused keys are used up, not left waiting for the next question.
        EXPECT_TRUE(os.localKeys.empty());
    }
}

TEST_F(DoorKeys, FunctionKeysReachOnlyThePoll) {
    LocalCall(true);
    const std::string up = Bytes("\0H", 2), f1 = Bytes("\0;", 2), down = Bytes("\0P", 2);
    os.KeyAt(os.now, up);
    EXPECT_EQ(DoorInkey(), up);
    // Their scan codes H, ";" and P are in the default set; the keys are not.
    os.KeyAt(os.now + 0.1, f1);
    os.KeyAt(os.now + 0.2, down);
    os.KeyAt(os.now + 0.3, up);
    os.KeyAt(os.now + 0.4, "x");
    // The three function keys are passed over although their second bytes are allowed characters;
    // a match on single bytes would have answered with the first.
    EXPECT_EQ(Ask(), std::nullopt);
    EXPECT_EQ(result, "x");
}

TEST_F(DoorKeys, LocalKeyComesBeforeTheModemKey) {
    RemoteCall(true);
    os.KeyAt(os.now, "L");
    os.LineKeyAt(os.now, "M");
    EXPECT_EQ(DoorInkey(), "L");
    EXPECT_EQ(DoorInkey(), "M");
    EXPECT_EQ(DoorInkey(), "");

    os.KeyAt(os.now, "l");
    os.LineKeyAt(os.now, "m");
    EXPECT_EQ(Ask(), std::nullopt);
    EXPECT_EQ(result, "l");
    // The line's key was due at the same time and is kept for the next read, not lost to the local
    // one.
    EXPECT_EQ(DoorInkey(), "m");
}

// The key itself is never shown, so none is ever obeyed by a terminal.
TEST_F(DoorKeys, ABlankTheWaitABlankAndTheLineEnd) {
    RemoteCall(true);
    // Carriage return and backspace would move the cursor if echoed, so they must leave the same
    // output as a letter.
    for (const std::string key : {"q", "\r", "\x08"}) {
        ClearCapture();
        os.LineKeyAt(os.now + 1, key);
        EXPECT_EQ(Ask(), std::nullopt);
        EXPECT_EQ(result, key);
        EXPECT_EQ(os.line, "  \r\n");
        EXPECT_EQ(os.local, "  \r\n");
    }
}

// No key can ever come: the caller is as gone as one who hung up.
TEST_F(DoorKeys, FinishedLocalInputEndsALocalQuestionAtOnceAsAHangUp) {
    LocalCall(true);
    os.localEndsWhenScriptRunsOut = true;
    const double start = os.now;
    EXPECT_EQ(Ask(), EndHangUp);
    // Measured on the fake clock: the question does not sit out an idle limit first.
    EXPECT_LT(os.now - start, 1.0);
}

TEST_F(DoorKeys, FinishedLocalInputLeavesTheLineToAnswer) {
    RemoteCall(true);
    os.localEndsWhenScriptRunsOut = true;
    // The keyboard has run dry by now, but in a remote call that must not count as a hang-up.
    os.LineKeyAt(os.now + 5, "k");
    EXPECT_EQ(Ask(), std::nullopt);
    EXPECT_EQ(result, "k");
}

} // namespace
