/*
 * Exercises the server's end of a telnet connection byte for byte: the requests it opens with, the
 * sorting of received bytes into keys, replies and client facts, and the escaping of bytes sent
 * out. Two tables of cases drive TelnetReceive, one over whole streams and one over single option
 * requests, and plain tests cover sending and the wait for answers. What has been asked, agreed or
 * half read lives in a TelnetState, so a case starts with a fresh one. Whether TelnetStart ran on
 * it first matters, because the same client command is then an answer to us instead of a new
 * request.
 */
#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/harness/telnet_bytes.h"

namespace {

using namespace std::string_literals;

// WILL offers our own side of an option and DO asks for the client's, so the first two requests
// leave `us` at Asked and the last two leave `him` there. Their order is pinned too, since the
// four are compared as one string.
TEST(Telnet, StartOffersEchoAndSgaAndAsksForSizeAndType) {
    TelnetState state;
    EXPECT_EQ(TelnetStart(state), Cmd(TelnetWill, TelnetEcho) + Cmd(TelnetWill, TelnetSga) +
                                      Cmd(TelnetDo, TelnetNaws) + Cmd(TelnetDo, TelnetTtype));
    EXPECT_EQ(state.options[TelnetEcho].us, TelnetSwitch::Asked);
    EXPECT_EQ(state.options[TelnetSga].us, TelnetSwitch::Asked);
    EXPECT_EQ(state.options[TelnetNaws].him, TelnetSwitch::Asked);
    EXPECT_EQ(state.options[TelnetTtype].him, TelnetSwitch::Asked);
    // Asking again before an answer would read as a second request.
    EXPECT_EQ(TelnetStart(state), "");
}

// What a whole stream leaves: the keys, our replies and the client's report.
struct Outcome {
    std::string data;
    std::string replies;
    // Both sizes stay 0 when no well-formed report arrived, which is how the too short and too
    // long cases show that a report was ignored.
    int width = 0;
    int height = 0;
    std::string terminalType;
    // Comparing every member at once means a stray reply or size fails a case that is mainly about
    // keys.
    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Outcome. PrintToString escapes unprintable bytes, which keeps a NUL or a 255 readable in a
// failure message.
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "{data " << testing::PrintToString(o.data) << ", replies "
        << testing::PrintToString(o.replies) << ", " << o.width << "x" << o.height << ", type "
        << testing::PrintToString(o.terminalType) << "}";
}

struct StreamCase {
    const char* name;
    bool started; // TelnetStart went out first
    std::string bytes;
    Outcome outcome;
};

// Without this overload GoogleTest would print the parameter as a raw byte dump.
void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

// Feeds the bytes in chunks that end at the given cuts, all through one state, and gathers what
// comes out. The cuts must ascend and stay within the stream, or `to - from` would wrap around.
// For "hello" and the cut 2 the chunks are "he" and "llo".
Outcome Receive(const StreamCase& c, const std::vector<size_t>& cuts) {
    TelnetState state;
    // The opening requests are thrown away here, so the expected replies of a case hold just the
    // answers to its own bytes.
    if (c.started) TelnetStart(state);
    Outcome o;
    size_t from = 0;
    // One pass more than there are cuts: the last takes the rest of the stream, and with no cuts
    // it takes the whole.
    for (size_t i = 0; i <= cuts.size(); ++i) {
        const size_t to = i < cuts.size() ? cuts[i] : c.bytes.size();
        o.data +=
            TelnetReceive(state, std::string_view(c.bytes).substr(from, to - from), o.replies);
        from = to;
    }
    o.width = state.width;
    o.height = state.height;
    o.terminalType = state.terminalType;
    return o;
}

class StreamCases : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamCases, InOneChunk) {
    EXPECT_EQ(Receive(GetParam(), {}), GetParam().outcome);
}

// Whatever a chunk leaves half read, be it a command, a CR pair or a subnegotiation, has to
// survive in the state until the next call. Cuts at 0 and at the full length are included, so an
// empty chunk must change nothing either.
TEST_P(StreamCases, SplitInTwoAnywhere) {
    for (size_t cut = 0; cut <= GetParam().bytes.size(); ++cut) {
        EXPECT_EQ(Receive(GetParam(), {cut}), GetParam().outcome) << "cut at " << cut;
    }
}

// Starting at 1 avoids an empty first chunk: a stream of three bytes gets the cuts 1 and 2, hence
// three chunks of one byte.
TEST_P(StreamCases, ByteByByte) {
    std::vector<size_t> cuts;
    for (size_t i = 1; i < GetParam().bytes.size(); ++i)
        cuts.push_back(i);
    EXPECT_EQ(Receive(GetParam(), cuts), GetParam().outcome);
}

// Sizes are two bytes each, high byte first: 1, 0 is 256, and a 255 within them arrives doubled.
// The bound works by count: option, NUL and 62 letters make 64 bytes, so the "B" after them ends
// the subnegotiation unused and comes out as a key, and the later IAC SE vanishes as a plain
// command. Likewise option, four size bytes and 59 "x" make 64, and "hello" is let through. Any
// other command inside a subnegotiation also drops it, but is still carried out itself, as the
// refusal of option 200 shows.
const StreamCase kStreamCases[] = {
    {"PlainKeys", true, "hello", {"hello", "", 0, 0, ""}},
    {"HighBytesAndNul", true, "\x80\xFE\0x"s, {"\x80\xFE\0x"s, "", 0, 0, ""}},
    {"WindowSizeAmidKeys", true, "ab" + Naws(0, 80, 0, 25) + "cd", {"abcd", "", 80, 25, ""}},
    {"WindowSizeOverByteBoundaries", true, Naws(1, 0, 0, 48), {"", "", 256, 48, ""}},
    {"WindowSizeWithEscaped255",
     true,
     Sb + Byte(TelnetNaws) + "\0"s + Iac + Iac + "\x01\x00"s + Se + "k",
     {"k", "", 255, 256, ""}},
    {"LatestWindowSizeWins", true, Naws(0, 80, 0, 25) + Naws(0, 132, 0, 50), {"", "", 132, 50, ""}},
    {"TerminalType",
     true,
     Sb + Byte(TelnetTtype) + "\0XTERM-256COLOR"s + Se,
     {"", "", 0, 0, "XTERM-256COLOR"}},
    {"WindowSizeTooShortIgnored", true, Naws(0, 80, 0, 25).erase(5, 1) + "k", {"k", "", 0, 0, ""}},
    {"WindowSizeTooLongIgnored",
     true,
     Sb + Byte(TelnetNaws) + "\0\x50\0\x19\0"s + Se,
     {"", "", 0, 0, ""}},
    {"TerminalTypeSendFromClientIgnored", true, SendTerminalType + "k", {"k", "", 0, 0, ""}},
    // 64 bytes, the option's included, are the most a subnegotiation holds.
    {"LongestSubnegotiationTaken",
     true,
     Sb + Byte(TelnetTtype) + "\0"s + std::string(62, 'A') + Se + "ok",
     {"ok", "", 0, 0, std::string(62, 'A')}},
    {"OverlongSubnegotiationDroppedAtTheBound",
     true,
     Sb + Byte(TelnetTtype) + "\0"s + std::string(62, 'A') + "BC" + Se + "ok",
     {"BCok", "", 0, 0, ""}},
    {"EscapedIacPastTheBoundIsA255",
     true,
     Sb + Byte(TelnetTtype) + "\0"s + std::string(62, 'A') + Iac + Iac + "k",
     {"\xFFk", "", 0, 0, ""}},
    {"EmptySubnegotiation", true, Sb + Se + "k", {"k", "", 0, 0, ""}},
    {"UnknownSubnegotiation",
     true,
     Sb + "\xC8\x01\x02"s + Iac + Iac + Se + "k",
     {"k", "", 0, 0, ""}},
    {"UnendedSubnegotiationHoldsKeysUpToTheBound",
     true,
     Sb + Byte(TelnetNaws) + "\0\x50 hello"s,
     {"", "", 0, 0, ""}},
    // The client never sent IAC SE: the caller's keys come through after the bound.
    {"UnendedSubnegotiationEndsAtTheBound",
     true,
     Sb + Byte(TelnetNaws) + "\0\x50\0\x19"s + std::string(59, 'x') + "hello" + Naws(0, 80, 0, 25),
     {"hello", "", 80, 25, ""}},
    {"SubnegotiationCutShortByACommand",
     true,
     Sb + Byte(TelnetNaws) + "\0\x50\0\x19"s + Nop + "k",
     {"k", "", 0, 0, ""}},
    {"SubnegotiationCutShortByANegotiation",
     true,
     Sb + Byte(TelnetNaws) + "\0\x50"s + Cmd(TelnetWill, 200) + "k",
     {"k", Cmd(TelnetDont, 200), 0, 0, ""}},
    {"DoubledIacIs255", true, "a" + Iac + Iac + "b", {"a\xFF"s + "b", "", 0, 0, ""}},
    {"TwoByteCommandsVanish",
     true,
     "a" + Nop + Iac + "\xF9"s + Iac + "\xF6"s + Iac + "\xF3"s + Iac + "\xF4"s + Iac + "\xF5"s +
         Iac + "\xF8"s + Iac + "\xF7"s + Iac + "\xF2"s + Iac + "\xEF"s + Se + "b",
     {"ab", "", 0, 0, ""}},
    {"NegotiationsVanishFromKeys",
     false,
     "x" + Cmd(TelnetDo, TelnetEcho) + "y" + Cmd(TelnetWill, TelnetNaws) + "z",
     {"xyz", Cmd(TelnetWill, TelnetEcho) + Cmd(TelnetDo, TelnetNaws), 0, 0, ""}},
    {"AnswersDuringKeys",
     true,
     "a" + Cmd(TelnetDo, TelnetEcho) + "b" + Cmd(TelnetWill, TelnetTtype) + "c" + Sb +
         Byte(TelnetTtype) + "\0ANSI"s + Se + Naws(0, 80, 0, 24),
     {"abc", SendTerminalType, 80, 24, "ANSI"}},
    {"CrNul", true, "a\r\0b"s, {"a\rb", "", 0, 0, ""}},
    {"CrLf", true, "a\r\nb", {"a\rb", "", 0, 0, ""}},
    {"CrThenKey", true, "\rx", {"\rx", "", 0, 0, ""}},
    {"CrCrLf", true, "\r\r\n", {"\r\r", "", 0, 0, ""}},
    {"CrNulNul", true, "\r\0\0"s, {"\r\0"s, "", 0, 0, ""}},
    {"CrThen255", true, "\r" + Iac + Iac, {"\r\xFF", "", 0, 0, ""}},
    {"CommandBetweenCrAndLf", true, "\r" + Nop + "\n", {"\r", "", 0, 0, ""}},
    {"LoneLfStays", true, "a\nb", {"a\nb", "", 0, 0, ""}},
    {"LfCr", true, "\n\r", {"\n\r", "", 0, 0, ""}},
};

// The case names become part of the test names, so they must be unique within the table and hold
// nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Telnet, StreamCases, testing::ValuesIn(kStreamCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The keys must come out as soon as their bytes are in, a CR included.
TEST(Telnet, EachChunkGivesItsKeysAtOnce) {
    // A CR is handed over before it is known what follows, and a following LF or NUL is dropped
    // when it comes. That drop happens once: CR, NUL, NUL in three chunks gives CR, nothing, NUL.
    // A command in between does not use it up, so the LF after Nop still disappears.
    const struct {
        std::vector<std::string> chunks;
        // Needs one entry for each chunk, an empty one where no key is due, because the loop
        // indexes both lists together.
        std::vector<std::string> keys;
    } cases[] = {
        {{"a\r", "\nb"}, {"a\r", "b"}},
        {{"\r", "\0"s, "\0"s}, {"\r", "", "\0"s}},
        {{"\r", "x"}, {"\r", "x"}},
        {{"\r", Nop, "\n"}, {"\r", "", ""}},
        {{"\r", "\r", "\n"}, {"\r", "\r", ""}},
        {{Iac, Iac}, {"", "\xFF"}},
        {{Sb + Byte(TelnetNaws) + "\0"s, "\x50\0\x19"s + Iac, Byte(TelnetSe) + "k"}, {"", "", "k"}},
    };
    for (const auto& c : cases) {
        // Made once for each case and kept across its chunks, as the pending CR or IAC is
        // remembered there.
        TelnetState state;
        std::string replies;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            EXPECT_EQ(TelnetReceive(state, c.chunks[i], replies), c.keys[i])
                << testing::PrintToString(c.chunks) << ", chunk " << i;
        }
    }
}

struct NegotiationCase {
    const char* name;
    bool started;
    std::string before; // fed first, its replies not checked
    // Sent once for the checked reply and then a hundred times more, which must bring no reply.
    std::string request;
    std::string replies;
    // Indexes state.options, and may be a number the server does not support, such as 200.
    unsigned char option;
    bool ours; // our side of the option, or the client's
    // Must hold after the first request and still after each repeat.
    TelnetSwitch after;
};

void PrintTo(const NegotiationCase& c, std::ostream* os) {
    *os << c.name;
}

// An option has two independent switches. A client's WILL ECHO is refused while our own echo stays
// on, and a case checks `us` after a request about `him` for that reason.
TelnetSwitch Side(const TelnetState& state, const NegotiationCase& c) {
    return c.ours ? state.options[c.option].us : state.options[c.option].him;
}

class NegotiationCases : public testing::TestWithParam<NegotiationCase> {};

// Two ends that answered every repeated request could go on acknowledging each other without end.
// Silence is required after a refusal as well: the switch is off before and after, yet the same
// request must not bring a second refusal.
TEST_P(NegotiationCases, RepliesOnceAndNeverToTheSameRequestAgain) {
    const NegotiationCase& c = GetParam();
    TelnetState state;
    if (c.started) TelnetStart(state);
    std::string ignored;
    TelnetReceive(state, c.before, ignored);
    std::string replies;
    // The returned keys must be empty, since negotiation bytes may not leak into the caller's
    // input.
    EXPECT_EQ(TelnetReceive(state, c.request, replies), "");
    EXPECT_EQ(replies, c.replies);
    EXPECT_EQ(Side(state, c), c.after);
    for (int i = 0; i < 100; ++i) {
        // TelnetReceive appends to the string, so the first reply would otherwise still be there
        // and fail the check.
        replies.clear();
        TelnetReceive(state, c.request, replies);
        ASSERT_EQ(replies, "") << "repeat " << i;
        ASSERT_EQ(Side(state, c), c.after) << "repeat " << i;
    }
}

// The client turned binary on and off twice, our side and its own.
const std::string kToggledTwice[2] = {
    Cmd(TelnetDo, TelnetBinary) + Cmd(TelnetDont, TelnetBinary) + Cmd(TelnetDo, TelnetBinary) +
        Cmd(TelnetDont, TelnetBinary),
    Cmd(TelnetWill, TelnetBinary) + Cmd(TelnetWont, TelnetBinary) + Cmd(TelnetWill, TelnetBinary) +
        Cmd(TelnetWont, TelnetBinary)};

// The pairs with and without a start show the main rule: DO ECHO after our WILL is an answer and
// gets silence, while unasked it is a request and gets WILL ECHO. A change from on to off is
// confirmed, with WONT or DONT; an off that is already off is not. Agreement on the terminal type
// is followed at once by the request to send it. Binary may go on and off twice, and the third
// attempt to turn it on is refused.
const NegotiationCase kNegotiationCases[] = {
    {"DoEchoAnswersOurWill", true, "", Cmd(TelnetDo, TelnetEcho), "", TelnetEcho, true, kOn},
    {"DoSgaAnswersOurWill", true, "", Cmd(TelnetDo, TelnetSga), "", TelnetSga, true, kOn},
    {"DoEchoUnasked", false, "", Cmd(TelnetDo, TelnetEcho), Cmd(TelnetWill, TelnetEcho), TelnetEcho,
     true, kOn},
    {"DoSgaUnasked", false, "", Cmd(TelnetDo, TelnetSga), Cmd(TelnetWill, TelnetSga), TelnetSga,
     true, kOn},
    {"DoEchoAgainAfterDont", true, Cmd(TelnetDo, TelnetEcho) + Cmd(TelnetDont, TelnetEcho),
     Cmd(TelnetDo, TelnetEcho), Cmd(TelnetWill, TelnetEcho), TelnetEcho, true, kOn},
    {"DontEchoRefusesOurWill", true, "", Cmd(TelnetDont, TelnetEcho), "", TelnetEcho, true, kOff},
    {"DontEchoWhenOn", true, Cmd(TelnetDo, TelnetEcho), Cmd(TelnetDont, TelnetEcho),
     Cmd(TelnetWont, TelnetEcho), TelnetEcho, true, kOff},
    {"DontEchoWhenOff", false, "", Cmd(TelnetDont, TelnetEcho), "", TelnetEcho, true, kOff},
    {"DoBinaryAccepted", false, "", Cmd(TelnetDo, TelnetBinary), Cmd(TelnetWill, TelnetBinary),
     TelnetBinary, true, kOn},
    {"WillBinaryAccepted", false, "", Cmd(TelnetWill, TelnetBinary), Cmd(TelnetDo, TelnetBinary),
     TelnetBinary, false, kOn},
    {"DontBinaryWhenOn", false, Cmd(TelnetDo, TelnetBinary), Cmd(TelnetDont, TelnetBinary),
     Cmd(TelnetWont, TelnetBinary), TelnetBinary, true, kOff},
    {"DoBinaryAfterTwoTogglesRefused", false, kToggledTwice[0], Cmd(TelnetDo, TelnetBinary),
     Cmd(TelnetWont, TelnetBinary), TelnetBinary, true, kOff},
    {"WillBinaryAfterTwoTogglesRefused", false, kToggledTwice[1], Cmd(TelnetWill, TelnetBinary),
     Cmd(TelnetDont, TelnetBinary), TelnetBinary, false, kOff},
    {"DoNawsIsNotOursToDo", true, "", Cmd(TelnetDo, TelnetNaws), Cmd(TelnetWont, TelnetNaws),
     TelnetNaws, true, kOff},
    {"DontUnsupported", false, "", Cmd(TelnetDont, kStatus), "", kStatus, true, kOff},
    {"WillNawsAnswersOurDo", true, "", Cmd(TelnetWill, TelnetNaws), "", TelnetNaws, false, kOn},
    {"WillNawsUnasked", false, "", Cmd(TelnetWill, TelnetNaws), Cmd(TelnetDo, TelnetNaws),
     TelnetNaws, false, kOn},
    {"WillTtypeAnswersOurDo", true, "", Cmd(TelnetWill, TelnetTtype), SendTerminalType, TelnetTtype,
     false, kOn},
    {"WillTtypeUnasked", false, "", Cmd(TelnetWill, TelnetTtype),
     Cmd(TelnetDo, TelnetTtype) + SendTerminalType, TelnetTtype, false, kOn},
    {"WillTtypeAgainAfterWont", true, Cmd(TelnetWill, TelnetTtype) + Cmd(TelnetWont, TelnetTtype),
     Cmd(TelnetWill, TelnetTtype), Cmd(TelnetDo, TelnetTtype) + SendTerminalType, TelnetTtype,
     false, kOn},
    {"WillEchoFromClientRefused", true, "", Cmd(TelnetWill, TelnetEcho),
     Cmd(TelnetDont, TelnetEcho), TelnetEcho, false, kOff},
    {"WillSgaFromClientAccepted", true, "", Cmd(TelnetWill, TelnetSga), Cmd(TelnetDo, TelnetSga),
     TelnetSga, false, kOn},
    {"WillUnknownRefused", false, "", Cmd(TelnetWill, 200), Cmd(TelnetDont, 200), 200, false, kOff},
    {"WontNawsRefusesOurDo", true, "", Cmd(TelnetWont, TelnetNaws), "", TelnetNaws, false, kOff},
    {"WontNawsWhenOn", false, Cmd(TelnetWill, TelnetNaws), Cmd(TelnetWont, TelnetNaws),
     Cmd(TelnetDont, TelnetNaws), TelnetNaws, false, kOff},
    {"WontWhenOff", false, "", Cmd(TelnetWont, kStatus), "", kStatus, false, kOff},
    {"BothSidesOfAnOptionKeptApart", false, Cmd(TelnetDo, TelnetEcho), Cmd(TelnetWill, TelnetEcho),
     Cmd(TelnetDont, TelnetEcho), TelnetEcho, true, kOn},
};

INSTANTIATE_TEST_SUITE_P(Telnet, NegotiationCases, testing::ValuesIn(kNegotiationCases),
                         [](const auto& p) { return std::string(p.param.name); });

// What goes to the client for the module's bytes: put in pieces, settled
// where a flush or a command would settle them.
TEST(Telnet, PutDoublesEvery255AndEndsABareCrWithNulOutsideBinary) {
    // The CR goes out at once and just its NUL waits, until the next byte or a settle decides. In
    // CR CR LF the first CR is followed by something other than LF and gets a NUL, while the
    // second forms a line end and stays as it is: "\r\0\r\n".
    const struct {
        const char* name;
        bool binary; // our side sends in binary mode
        // Each piece is a separate TelnetPut call, so a CR at the end of one must be remembered
        // for the next.
        std::vector<std::string> pieces;
        // False stops before the settle, to show that an open CR has no NUL yet.
        bool settled;
        std::string out;
    } cases[] = {
        {"Nothing", false, {""}, true, ""},
        {"PlainAndCrLf", false, {"plain\r\n"}, true, "plain\r\n"},
        {"Every255Doubled", false, {"a\xFF\xFFz"}, true, "a\xFF\xFF\xFF\xFFz"},
        {"NulAnd255", false, {"\xFE\0\xFF"s}, true, "\xFE\0\xFF\xFF"s},
        {"BareCrBeforeAByte", false, {"\rx"}, true, "\r\0x"s},
        {"CrCrLf", false, {"\r\r\n"}, true, "\r\0\r\n"s},
        {"CrBefore255", false, {"\r\xFF"}, true, "\r\0\xFF\xFF"s},
        {"CrLfAcrossPieces", false, {"\r", "\n"}, true, "\r\n"},
        {"CrThenByteAcrossPieces", false, {"\r", "x"}, true, "\r\0x"s},
        {"CrLeftOpenUntilSettled", false, {"a\r"}, false, "a\r"},
        {"CrAtTheEndSettled", false, {"a\r"}, true, "a\r\0"s},
        {"BinaryBareCr", true, {"\rx\r"}, true, "\rx\r"},
        {"Binary255StillDoubled", true, {"\xFF"}, true, "\xFF\xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TelnetState state;
        // Set by hand to skip the negotiation; our own side is the one that governs what we send.
        if (c.binary) state.options[TelnetBinary].us = TelnetSwitch::On;
        std::string out;
        for (const std::string& piece : c.pieces)
            TelnetPut(state, piece, out);
        if (c.settled) {
            TelnetSettle(state, out);
            TelnetSettle(state, out); // a second settle adds nothing
        }
        EXPECT_EQ(out, c.out);
    }
}

// Sends all byte values twice, so that a 255 is also followed by a 0, and ends on a CR with
// nothing after it. The receiver stays out of binary in both rounds and would drop an LF or NUL
// after a CR; the binary round still matches because here a CR is followed by 14 or by the end.
TEST(Telnet, PutBytesComeBackAsSent) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    for (bool binary : {false, true}) {
        TelnetState sender;
        if (binary) sender.options[TelnetBinary].us = TelnetSwitch::On;
        std::string sent;
        TelnetPut(sender, all + all + "\r", sent);
        TelnetSettle(sender, sent);
        TelnetState state;
        std::string replies;
        EXPECT_EQ(TelnetReceive(state, sent, replies), all + all + "\r") << binary;
        // An undoubled 255 would be read as the start of a command and could bring a reply.
        EXPECT_EQ(replies, "");
    }
}

// The wait at the start of a call ends when both questions are answered.
TEST(Telnet, AnsweredOnceSizeAndTypeHaveComeOrBeenRefused) {
    const std::string willNaws = Cmd(TelnetWill, TelnetNaws),
                      willType = Cmd(TelnetWill, TelnetTtype);
    const std::string isAnsi = Sb + Byte(TelnetTtype) + "\0ANSI"s + Se;
    // Agreeing to tell is not telling: WILL alone keeps the wait open, while WONT closes that
    // question. A report of 0 by 0 counts as an answer although it leaves the sizes at 0, so the
    // sizes cannot show whether one came.
    const struct {
        const char* name;
        std::string answers;
        bool answered;
    } cases[] = {
        {"Nothing yet", "", false},
        {"Size agreed, nothing sent", willNaws + willType + isAnsi, false},
        {"Type agreed, not sent", willNaws + Naws(0, 80, 0, 25) + willType, false},
        {"Both came", willNaws + Naws(0, 80, 0, 25) + willType + isAnsi, true},
        {"Both refused", Cmd(TelnetWont, TelnetNaws) + Cmd(TelnetWont, TelnetTtype), true},
        {"Size refused, type came", Cmd(TelnetWont, TelnetNaws) + willType + isAnsi, true},
        {"Size of nothing counts", willNaws + Naws(0, 0, 0, 0) + Cmd(TelnetWont, TelnetTtype),
         true},
        {"Only the size refused", Cmd(TelnetWont, TelnetNaws), false},
    };
    for (const auto& c : cases) {
        TelnetState state;
        // Needed even for the empty case: a state that has asked nothing counts as answered, as
        // the last check shows.
        TelnetStart(state);
        std::string replies;
        TelnetReceive(state, c.answers, replies);
        EXPECT_EQ(TelnetAnswered(state), c.answered) << c.name;
    }
    EXPECT_TRUE(TelnetAnswered(TelnetState{})) << "nothing asked, nothing to wait for";
}

} // namespace
