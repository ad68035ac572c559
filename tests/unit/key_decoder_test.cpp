/*
 * Checks how raw input bytes are framed into keys, by DecodeKey for the keyboard and DecodeLineKey
 * for the caller's line. Both take the bytes at hand and a flag saying whether they are whole, and
 * return the first key with the number of bytes it takes. Tables of cases feed the parameterised
 * tests, which decode once from the front of the bytes; OneReadIsTakenKeyByKey instead decodes
 * repeatedly, dropping the bytes taken each time. The two decoders agree on where a key ends and
 * differ in what they hand back: DecodeKey gives scan codes or swallows a sequence, DecodeLineKey
 * returns the bytes unchanged.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;

// A special key as DecodeKey reports it: a NUL, then the scan code, so Scan(72) is the two bytes
// "\0H".
std::string Scan(unsigned char code) {
    // The braces make a string of two characters; parentheses would read the NUL as a count of
    // zero and give an empty string. The cast lets codes above 127, such as 133 for F11, into a
    // char without a narrowing error.
    return std::string{'\0', static_cast<char>(code)};
}

// One call of a decoder and its expected answer, used for the keyboard and the line alike.
struct KeyCase {
    const char* name;
    // A std::string rather than a C string, as some cases hold a NUL that would otherwise end the
    // text; those literals need the s suffix too.
    std::string bytes;
    // True when no more bytes are to be expected, so an unfinished sequence must be settled now: a
    // lone ESC takes 0 bytes when this is false and is the key ESC, 1 byte, when it is true.
    bool complete;
    std::string key;
    // Tells two empty keys apart: 0 means nothing could be framed yet, more than 0 means the bytes
    // were swallowed without giving a key.
    size_t consumed;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of KeyCase;
// failures then show the case's name.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

// The key `decode` frames from a case's bytes, and how many it takes.
void ExpectFramed(DecodedKey (*decode)(std::string_view, bool), const KeyCase& c) {
    const DecodedKey d = decode(c.bytes, c.complete);
    EXPECT_EQ(d.key, c.key);
    EXPECT_EQ(d.consumed, c.consumed);
}

class KeyCases : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyCases, Decodes) {
    ExpectFramed(DecodeKey, GetParam());
}

// Sized to reach the length limit: ESC, [ and 28 digits are 30 bytes. One more digit makes 31 and
// still waits, a final "m" as byte 31 ends the sequence, and two more digits make 32, where it is
// cut off. It must be defined before the tables that use it, as they are initialised in order.
const std::string kDigits28(28, '1');

// A broken sequence gives up only the bytes before the one that broke it: "\x1b[1;\r" takes 4 and
// leaves the Enter to be read next. When adding a case, mind that a hex escape runs on through any
// hex digits after it, which is why ESC and "5" are written as two literals.
const KeyCase kKeyCases[] = {
    {"Nothing", "", false, "", 0},
    {"NothingComplete", "", true, "", 0},
    {"Letter", "a", false, "a", 1},
    {"LetterBeforeMore", "ab", false, "a", 1},
    {"DelIsBackspace", "\x7F", false, "\x08", 1},
    {"Backspace", "\x08", false, "\x08", 1},
    {"LfIsEnter", "\n", false, "\r", 1},
    {"Enter", "\r", false, "\r", 1},
    {"Nul", "\0"s, false, "\0"s, 1},
    {"HighByte", "\xC3\xA9", false, "\xC3", 1},
    {"LoneEscMayStillGoOn", "\x1b", false, "", 0},
    {"LoneEscComplete", "\x1b", true, "\x1b", 1},
    {"EscEscIsEsc", "\x1b\x1b", false, "\x1b", 1},
    {"EscBeforeAnArrow", "\x1b\x1b[A", false, "\x1b", 1},
    {"CsiStartWaits", "\x1b[", false, "", 0},
    {"CsiStartComplete", "\x1b[", true, "", 2},
    {"CsiParametersWait", "\x1b[1;5", false, "", 0},
    {"CsiParametersComplete", "\x1b[1;5", true, "", 5},
    {"UnfinishedKnownKeyIsNoKey", "\x1b[2", true, "", 3},
    {"Ss3StartWaits", "\x1bO", false, "", 0},
    {"Ss3StartComplete", "\x1bO", true, "", 2},
    {"CtrlUp", "\x1b[1;5A", false, "", 6},
    {"ShiftF5", "\x1b[15;2~", false, "", 7},
    {"ShiftTab", "\x1b[Z", false, "", 3},
    {"PasteStartMarker", "\x1b[200~hello", false, "", 6},
    {"PasteEndMarker", "\x1b[201~", false, "", 6},
    {"SgrMouseReport", "\x1b[<0;10;20M", false, "", 11},
    {"OldMouseReport", "\x1b[M !!", false, "", 6},
    {"OldMouseReportWaits", "\x1b[M !", false, "", 0},
    {"OldMouseReportComplete", "\x1b[M !", true, "", 5},
    {"IntermediateByte", "\x1b[2 q", false, "", 5},
    {"UnknownSs3", "\x1bOj", false, "", 3},
    {"Ss3WithModifier", "\x1bO5P", false, "", 4},
    // ESC before a byte that no sequence goes on with is a key of its own.
    {"EscThenLetter", "\x1bs", false, "\x1b", 1},
    {"EscThenLetterComplete", "\x1bs", true, "\x1b", 1},
    {"EscThenCapital", "\x1bS", false, "\x1b", 1},
    {"EscThenDigit",
     "\x1b"
     "5",
     false, "\x1b", 1},
    {"EscThenSpace", "\x1b ", false, "\x1b", 1},
    {"EscThenEnter", "\x1b\r", false, "\x1b", 1},
    {"EscThenDel", "\x1b\x7F", false, "\x1b", 1},
    {"EscThenNul", "\x1b\0"s, false, "\x1b", 1},
    {"EscThenHighByte", "\x1b\xC3", false, "\x1b", 1},
    {"EscThenBracketLookalike", "\x1b]", false, "\x1b", 1},
    {"CsiBrokenByEnter", "\x1b[1;\r", false, "", 4},
    {"CsiBrokenByEsc", "\x1b[1\x1b[A", false, "", 3},
    {"ParameterAfterIntermediate", "\x1b[ 1A", false, "", 3},
    {"Ss3BrokenByEnter", "\x1bO\r", false, "", 2},
    {"LongCsiSwallowedWhole", "\x1b[" + kDigits28 + "m", false, "", 31},
    {"LongCsiWaits", "\x1b[" + kDigits28 + "1", false, "", 0},
    {"OverlongCsiCutOff", "\x1b[" + kDigits28 + "11", false, "", 32},
    {"OverlongCsiCutOffWithMore", "\x1b[" + kDigits28 + kDigits28 + "m", false, "", 32},
    {"LinuxConsoleStartWaits", "\x1b[[", false, "", 0},
    {"LinuxConsoleStartComplete", "\x1b[[", true, "", 3},
    {"LinuxConsoleUnknown", "\x1b[[Z", false, "", 4},
    {"LinuxConsoleBroken", "\x1b[[\r", false, "", 3},
};

// The case names become part of the test names, so they must be unique within a table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(KeyDecoder, KeyCases, testing::ValuesIn(kKeyCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct NamedKey {
    const char* name;
    std::string sequence;
    unsigned char scan;
};

void PrintTo(const NamedKey& k, std::ostream* os) {
    *os << k.name;
}

// Two tests run on these rows, one for each decoder, so a row added to kNamedKeys is checked from
// the keyboard and from the line.
class NamedKeys : public testing::TestWithParam<NamedKey> {};

TEST_P(NamedKeys, GiveTheirScanCodeAndTakeOnlyTheirBytes) {
    const NamedKey& k = GetParam();
    const DecodedKey expected{Scan(k.scan), k.sequence.size()};
    // Bytes that follow must neither change the key nor be taken with it, even "~" and "5~", which
    // could pass for the tail of a longer sequence.
    for (const std::string& after : {""s, "x"s, "\x1b[B"s, "~"s, "5~"s}) {
        for (bool complete : {false, true}) {
            const DecodedKey d = DecodeKey(k.sequence + after, complete);
            EXPECT_EQ(d.key, expected.key) << "followed by " << testing::PrintToString(after);
            EXPECT_EQ(d.consumed, expected.consumed)
                << "followed by " << testing::PrintToString(after);
        }
    }
}

// Several sequences may name one key: Home comes as "\x1b[H", "\x1bOH" and "\x1b[1~", all with
// scan code 71.
const NamedKey kNamedKeys[] = {
    {"Up", "\x1b[A", 72},         {"Down", "\x1b[B", 80},       {"Right", "\x1b[C", 77},
    {"Left", "\x1b[D", 75},       {"Home", "\x1b[H", 71},       {"End", "\x1b[F", 79},
    {"Ss3Home", "\x1bOH", 71},    {"Ss3End", "\x1bOF", 79},     {"VtHome", "\x1b[1~", 71},
    {"VtEnd", "\x1b[4~", 79},     {"Insert", "\x1b[2~", 82},    {"Delete", "\x1b[3~", 83},
    {"PageUp", "\x1b[5~", 73},    {"PageDown", "\x1b[6~", 81},  {"F1", "\x1bOP", 59},
    {"F2", "\x1bOQ", 60},         {"F3", "\x1bOR", 61},         {"F4", "\x1bOS", 62},
    {"VtF1", "\x1b[11~", 59},     {"VtF2", "\x1b[12~", 60},     {"VtF3", "\x1b[13~", 61},
    {"VtF4", "\x1b[14~", 62},     {"F5", "\x1b[15~", 63},       {"F6", "\x1b[17~", 64},
    {"F7", "\x1b[18~", 65},       {"F8", "\x1b[19~", 66},       {"F9", "\x1b[20~", 67},
    {"F10", "\x1b[21~", 68},      {"F11", "\x1b[23~", 133},     {"F12", "\x1b[24~", 134},
    {"AppUp", "\x1bOA", 72},      {"AppDown", "\x1bOB", 80},    {"AppRight", "\x1bOC", 77},
    {"AppLeft", "\x1bOD", 75},    {"ConsoleF1", "\x1b[[A", 59}, {"ConsoleF2", "\x1b[[B", 60},
    {"ConsoleF3", "\x1b[[C", 61}, {"ConsoleF4", "\x1b[[D", 62}, {"ConsoleF5", "\x1b[[E", 63},
};

INSTANTIATE_TEST_SUITE_P(KeyDecoder, NamedKeys, testing::ValuesIn(kNamedKeys),
                         [](const auto& p) { return std::string(p.param.name); });

// The caller's line: the same framing, the bytes as sent.
class LineKeyCases : public testing::TestWithParam<KeyCase> {};

TEST_P(LineKeyCases, FramesOneKey) {
    ExpectFramed(DecodeLineKey, GetParam());
}

// Where DecodeKey would turn DEL into backspace, LF into Enter, or swallow Ctrl with an arrow, the
// line keeps the bytes: "\x1b[1;5A" comes back as all 6.
const KeyCase kLineKeyCases[] = {
    {"Nothing", "", true, "", 0},
    {"Letter", "ab", false, "a", 1},
    {"DelAsSent", "\x7F", false, "\x7F", 1},
    {"LfAsSent", "\n", false, "\n", 1},
    {"FormFeed", "\x0c", false, "\x0c", 1},
    {"HighByte", "\xC3\xA9", false, "\xC3", 1},
    {"LoneEscMayStillGoOn", "\x1b", false, "", 0},
    {"LoneEscComplete", "\x1b", true, "\x1b", 1},
    {"EscEscIsEsc", "\x1b\x1b[A", false, "\x1b", 1},
    {"ArrowBeforeALetter", "\x1b[AG", false, "\x1b[A", 3},
    {"ArrowWaitsForItsEnd", "\x1b[", false, "", 0},
    {"ArrowCutShort", "\x1b[", true, "\x1b[", 2},
    {"ApplicationArrow", "\x1bOA", false, "\x1bOA", 3},
    {"FunctionKey", "\x1b[15~x", false, "\x1b[15~", 5},
    {"CtrlArrow", "\x1b[1;5A", false, "\x1b[1;5A", 6},
    {"LateCursorReport", "\x1b[12;40RM", false, "\x1b[12;40R", 8},
    {"SequenceBrokenByEnter", "\x1b[1;\r", false, "\x1b[1;", 4},
    {"EscThenLetter", "\x1bs", false, "\x1b", 1},
    {"EscThenEnter", "\x1b\r", true, "\x1b", 1},
    {"OverlongCutOff", "\x1b[" + kDigits28 + "11", false, "\x1b[" + kDigits28 + "11", 32},
};

INSTANTIATE_TEST_SUITE_P(KeyDecoder, LineKeyCases, testing::ValuesIn(kLineKeyCases),
                         [](const auto& p) { return std::string(p.param.name); });

// One read holding several keys, taken key by key as the console and the
// line take them, the read known to be whole.
TEST(KeyDecoder, OneReadIsTakenKeyByKey) {
    struct Read {
        std::string bytes;
        std::vector<std::string> keys;     // from the keyboard
        std::vector<std::string> lineKeys; // from the caller's line
    };
    // The Ctrl-arrow row shows the difference in one read: the keyboard gives an empty key and
    // then "s", the line the 6 bytes and then "s".
    const Read reads[] = {
        {"\x1bs", {"\x1b", "s"}, {"\x1b", "s"}},
        {"\x1bS\r", {"\x1b", "S", "\r"}, {"\x1b", "S", "\r"}},
        {"\x1b\x1bs", {"\x1b", "\x1b", "s"}, {"\x1b", "\x1b", "s"}},
        {"\x1b\x1b[A", {"\x1b", Scan(72)}, {"\x1b", "\x1b[A"}},
        {"\x1b[Ax\x1bx", {Scan(72), "x", "\x1b", "x"}, {"\x1b[A", "x", "\x1b", "x"}},
        {"\x1b[1;5As", {"", "s"}, {"\x1b[1;5A", "s"}},
        {"\x1bOPn", {Scan(59), "n"}, {"\x1bOP", "n"}},
    };
    const auto keysOf = [](DecodedKey (*decode)(std::string_view, bool), std::string_view bytes) {
        std::vector<std::string> keys;
        while (!bytes.empty()) {
            const DecodedKey d = decode(bytes, true);
            // A decoder that takes nothing would loop here forever; stopping leaves the list
            // short, and the comparison below fails instead.
            if (d.consumed == 0) break;
            // Swallowed sequences are kept as empty strings, so the expected lists must count
            // them.
            keys.push_back(d.key);
            bytes.remove_prefix(d.consumed);
        }
        return keys;
    };
    for (const Read& read : reads) {
        SCOPED_TRACE(testing::PrintToString(read.bytes));
        EXPECT_EQ(keysOf(DecodeKey, read.bytes), read.keys);
        EXPECT_EQ(keysOf(DecodeLineKey, read.bytes), read.lineKeys);
    }
}

// The trailing "x" must stay behind, and as the sequence is already finished, the flag must make
// no difference.
TEST_P(NamedKeys, FromTheLineAreTheirOwnBytes) {
    const NamedKey& k = GetParam();
    for (bool complete : {false, true}) {
        const DecodedKey d = DecodeLineKey(k.sequence + "x", complete);
        EXPECT_EQ(d.key, k.sequence);
        EXPECT_EQ(d.consumed, k.sequence.size());
    }
}

} // namespace
