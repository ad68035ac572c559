#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The reader comes by reference so that its state outlives the call. Result i belongs to input
// byte i, which lets the tests say at which byte a sequence was finished or given up.
std::vector<int> Feed(Utf8Reader& reader, std::string_view bytes) {
    std::vector<int> results;
    for (char c : bytes) {
        // The cast gives a value from 0 to 255 even where plain char is signed.
        results.push_back(Utf8ToCp437(reader, static_cast<unsigned char>(c)));
    }
    return results;
}

// The bytes that came out, leaving out the -1 of unfinished characters.
std::string Decoded(std::string_view utf8) {
    Utf8Reader reader;
    std::string out;
    for (int r : Feed(reader, utf8)) {
        // This skips -2 as well, so a dropped character shows in a comparison only as a missing
        // byte.
        if (r >= 0) out += static_cast<char>(r);
    }
    return out;
}

TEST(Cp437FromUtf8, EveryByteSurvivesTheRoundTrip) {
    for (int b = 0; b < 256; ++b) {
        // Built by count, not from a C string, so that byte 0 gives a string of length one.
        const std::string byte(1, static_cast<char>(b));
        const std::string utf8 = Cp437ToUtf8(byte);
        Utf8Reader reader;
        const std::vector<int> results = Feed(reader, utf8);
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results.back(), b) << "byte " << b;
        // Bytes before the last must ask for more, so one character gives exactly one byte, and
        // gives it at its end.
        for (size_t i = 0; i + 1 < results.size(); ++i) {
            EXPECT_EQ(results[i], -1) << "byte " << b << ", UTF-8 byte " << i;
        }
        // Takes the same trip by code point, without the reader, so a wrong table and a wrong
        // UTF-8 step can be told apart.
        EXPECT_EQ(Cp437FromUnicode(Cp437ToUnicode(static_cast<unsigned char>(b))), b);
    }
}

TEST(Cp437FromUtf8, AWholeScreenOfBytesSurvivesTheRoundTrip) {
    std::string all;
    // 768 characters pass through one reader, so anything left over from one character would spoil
    // the next.
    for (int round = 0; round < 3; ++round) {
        for (int b = 255; b >= 0; --b)
            all += static_cast<char>(b);
    }
    EXPECT_EQ(Decoded(Cp437ToUtf8(all)), all);
}

// Compared over all of Unicode with a look-up built the slow, obvious way.
TEST(Cp437FromUnicode, AgreesWithTheGlyphTableForEveryCodePoint) {
    std::map<char32_t, int> expected;
    for (int b = 0; b < 256; ++b) {
        expected[Cp437ToUnicode(static_cast<unsigned char>(b))] = b;
        // A control byte is reached from two code points, its glyph and its own number. Other low
        // bytes are reached from the glyph alone: U+263A gives 0x01, but U+0001 gives -1.
        if (Cp437IsControl(static_cast<unsigned char>(b))) expected[static_cast<char32_t>(b)] = b;
    }
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        const auto it = expected.find(cp);
        const int want = it == expected.end() ? -1 : it->second;
        // ASSERT stops at the first mismatch; a shifted table would otherwise report failures by
        // the thousand.
        ASSERT_EQ(Cp437FromUnicode(cp), want) << "U+" << std::hex << static_cast<uint32_t>(cp);
    }
    // One past the last code point and the largest 32-bit value must miss, not index outside a
    // table.
    EXPECT_EQ(Cp437FromUnicode(0x110000), -1);
    EXPECT_EQ(Cp437FromUnicode(0xFFFFFFFF), -1);
}

// These values are written out by hand, so they also catch a wrong glyph that both directions of
// the conversion agree on.
TEST(Cp437FromUnicode, Samples) {
    const struct {
        char32_t cp;
        int byte;
    } cases[] = {
        {U'A', 0x41},  {U'~', 0x7E},      {U' ', 0x20},        {U'\r', 0x0D}, {U'\x1b', 0x1B},
        {U'\0', 0x00}, {U'☺', 0x01},      {U'◙', 0x0A},        {U'⌂', 0x7F},  {U'Ç', 0x80},
        {U'█', 0xDB},  {U'\u00A0', 0xFF}, {U'\x01', -1},       {U'\x7F', -1}, {U'\u0080', -1},
        {U'€', -1},    {U'\uFFFD', -1},   {U'\U0001F600', -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp437FromUnicode(c.cp), c.byte)
            << "U+" << std::hex << static_cast<uint32_t>(c.cp);
    }
}

struct ReaderCase {
    const char* name;
    std::string bytes;
    std::vector<int> results; // one per byte fed
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of dumping
// the struct's bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

class ReaderCases : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderCases, GivesOneResultPerByte) {
    Utf8Reader reader;
    EXPECT_EQ(Feed(reader, GetParam().bytes), GetParam().results);
    // Whatever came before, the reader is ready for the next character.
    EXPECT_EQ(Feed(reader, "\xC3\xA9"), (std::vector<int>{-1, 0x82}));
}

// kMore answers a byte that leaves a character unfinished. kDrop answers one that cannot belong to
// a character, or that completes a character without a CP437 glyph.
constexpr int kMore = -1;
constexpr int kDrop = -2;

// A sequence is refused at the first byte that rules it out: after E0 the byte 80 is already
// overlong, so it drops, and AF then drops as a lone continuation. ED 9F BF is well formed, so it
// drops only at its end, for want of a glyph. A lead cut short by a new character gets no drop of
// its own. The split literals keep the letter A from being read as a further hex digit of the
// escape before it.
const ReaderCase kReaderCases[] = {
    {"Ascii", "Az 9", {'A', 'z', ' ', '9'}},
    {"KeysPassUnchanged", "\r\x08\x7F\x03\x1b", {0x0D, 0x08, 0x7F, 0x03, 0x1B}},
    {"TwoBytes", "\xC3\xA9", {kMore, 0x82}},
    {"ThreeBytes", "\xE2\x94\x80", {kMore, kMore, 0xC4}},
    {"GlyphOfALowByte", "\xE2\x98\xBA", {kMore, kMore, 0x01}},
    {"NoBreakSpace", "\xC2\xA0", {kMore, 0xFF}},
    {"LoneContinuation", "\x80", {kDrop}},
    {"ContinuationAfterACharacter", "\xC3\xA9\xA9", {kMore, 0x82, kDrop}},
    {"TruncatedThenAscii",
     "\xC3"
     "A",
     {kMore, 'A'}},
    {"TruncatedThreeThenAscii",
     "\xE2\x94"
     "A",
     {kMore, kMore, 'A'}},
    {"TruncatedThenNewLead", "\xE2\xC3\xA9", {kMore, kMore, 0x82}},
    {"OverlongTwoBytes", "\xC0\x80", {kDrop, kDrop}},
    {"OverlongSlash", "\xC1\xAF", {kDrop, kDrop}},
    {"OverlongThreeBytes", "\xE0\x80\xAF", {kMore, kDrop, kDrop}},
    {"OverlongFourBytes", "\xF0\x82\x82\xAC", {kMore, kDrop, kDrop, kDrop}},
    {"Surrogate", "\xED\xA0\x80", {kMore, kDrop, kDrop}},
    {"LastBeforeSurrogates", "\xED\x9F\xBF", {kMore, kMore, kDrop}},
    {"PastTheLastCodePoint", "\xF4\x90\x80\x80", {kMore, kDrop, kDrop, kDrop}},
    {"LeadOfNoCodePoint", "\xF5\x80\x80\x80", {kDrop, kDrop, kDrop, kDrop}},
    {"ByteFF", "\xFF", {kDrop}},
    {"EuroHasNoGlyph", "\xE2\x82\xAC", {kMore, kMore, kDrop}},
    {"EmojiHasNoGlyph", "\xF0\x9F\x98\x80", {kMore, kMore, kMore, kDrop}},
    {"C1ControlHasNoGlyph", "\xC2\x80", {kMore, kDrop}},
    {"DroppedCharacterThenGoodOne",
     "\xE2\x82\xAC\xE2\x94\x80",
     {kMore, kMore, kDrop, kMore, kMore, 0xC4}},
};

// The names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Utf8ToCp437, ReaderCases, testing::ValuesIn(kReaderCases),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace

// What a converting BBS hands on as a control must never stay below 0x20:
// every glyph there gets a printable stand-in, and nothing else changes.
TEST(Cp437, EveryLowGlyphHasAPrintableStandInAndNothingElseChanges) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const unsigned char standIn = Cp437StandIn(byte);
        if (b < 0x20 && !Cp437IsControl(byte)) {
            // The range starts at 0x21, not 0x20, because a blank would make the glyph vanish.
            EXPECT_GE(standIn, 0x21) << b;
            EXPECT_LE(standIn, 0x7E) << b;
        } else {
            EXPECT_EQ(standIn, byte) << b;
        }
    }
    EXPECT_EQ(Cp437StandIn(0x02), '@') << "the pointer";
}
