#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

std::string Byte(unsigned char c) {
    return std::string(1, static_cast<char>(c));
}

std::string Cmd(unsigned char verb, unsigned char option) {
    return Byte(TelnetIac) + Byte(verb) + Byte(option);
}

const std::string Iac = Byte(TelnetIac);
const std::string Sb = Iac + Byte(TelnetSb);
const std::string Se = Iac + Byte(TelnetSe);
const std::string Nop = Iac + Byte(241);

std::string Naws(unsigned char w1, unsigned char w0, unsigned char h1, unsigned char h0) {
    return Sb + Byte(TelnetNaws) + Byte(w1) + Byte(w0) + Byte(h1) + Byte(h0) + Se;
}

const std::string SendTerminalType = Sb + Byte(TelnetTtype) + "\x01"s + Se;

const char* Name(TelnetSwitch s) {
    switch (s) {
    case TelnetSwitch::Off:
        return "Off";
    case TelnetSwitch::On:
        return "On";
    default:
        return "Asked";
    }
}

} // namespace

void PrintTo(TelnetSwitch s, std::ostream* os) {
    *os << Name(s);
}

namespace {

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
    int width = 0;
    int height = 0;
    std::string terminalType;
    bool operator==(const Outcome&) const = default;
};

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

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

Outcome Receive(const StreamCase& c, const std::vector<size_t>& cuts) {
    TelnetState state;
    if (c.started) TelnetStart(state);
    Outcome o;
    size_t from = 0;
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

TEST_P(StreamCases, SplitInTwoAnywhere) {
    for (size_t cut = 0; cut <= GetParam().bytes.size(); ++cut) {
        EXPECT_EQ(Receive(GetParam(), {cut}), GetParam().outcome) << "cut at " << cut;
    }
}

TEST_P(StreamCases, ByteByByte) {
    std::vector<size_t> cuts;
    for (size_t i = 1; i < GetParam().bytes.size(); ++i)
        cuts.push_back(i);
    EXPECT_EQ(Receive(GetParam(), cuts), GetParam().outcome);
}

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
    {"OverlongSubnegotiationDropped",
     true,
     Sb + Byte(TelnetTtype) + "\0"s + std::string(200, 'A') + Se + "ok",
     {"ok", "", 0, 0, ""}},
    {"EmptySubnegotiation", true, Sb + Se + "k", {"k", "", 0, 0, ""}},
    {"UnknownSubnegotiation",
     true,
     Sb + "\xC8\x01\x02"s + Iac + Iac + Se + "k",
     {"k", "", 0, 0, ""}},
    {"UnendedSubnegotiationSwallowsKeys",
     true,
     Sb + Byte(TelnetNaws) + "\0\x50 hello"s,
     {"", "", 0, 0, ""}},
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

INSTANTIATE_TEST_SUITE_P(Telnet, StreamCases, testing::ValuesIn(kStreamCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The keys must come out as soon as their bytes are in, a CR included.
TEST(Telnet, EachChunkGivesItsKeysAtOnce) {
    const struct {
        std::vector<std::string> chunks;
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
    std::string request;
    std::string replies;
    unsigned char option;
    bool ours; // our side of the option, or the client's
    TelnetSwitch after;
};

void PrintTo(const NegotiationCase& c, std::ostream* os) {
    *os << c.name;
}

TelnetSwitch Side(const TelnetState& state, const NegotiationCase& c) {
    return c.ours ? state.options[c.option].us : state.options[c.option].him;
}

class NegotiationCases : public testing::TestWithParam<NegotiationCase> {};

TEST_P(NegotiationCases, RepliesOnceAndNeverToTheSameRequestAgain) {
    const NegotiationCase& c = GetParam();
    TelnetState state;
    if (c.started) TelnetStart(state);
    std::string ignored;
    TelnetReceive(state, c.before, ignored);
    std::string replies;
    EXPECT_EQ(TelnetReceive(state, c.request, replies), "");
    EXPECT_EQ(replies, c.replies);
    EXPECT_EQ(Side(state, c), c.after);
    for (int i = 0; i < 100; ++i) {
        replies.clear();
        TelnetReceive(state, c.request, replies);
        ASSERT_EQ(replies, "") << "repeat " << i;
        ASSERT_EQ(Side(state, c), c.after) << "repeat " << i;
    }
}

constexpr unsigned char kStatus = 5;
constexpr TelnetSwitch kOn = TelnetSwitch::On;
constexpr TelnetSwitch kOff = TelnetSwitch::Off;

// The client turned binary on and off twice, our side and its own.
const std::string kToggledTwice[2] = {
    Cmd(TelnetDo, TelnetBinary) + Cmd(TelnetDont, TelnetBinary) + Cmd(TelnetDo, TelnetBinary) +
        Cmd(TelnetDont, TelnetBinary),
    Cmd(TelnetWill, TelnetBinary) + Cmd(TelnetWont, TelnetBinary) + Cmd(TelnetWill, TelnetBinary) +
        Cmd(TelnetWont, TelnetBinary)};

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

// A client answering each of our WILL, WONT, DO and DONT by a fixed rule, or
// sending our bytes straight back. 0: no answer.
struct Peer {
    bool mirror;
    unsigned char onWill, onWont, onDo, onDont;
};

std::string PeerAnswer(const Peer& peer, std::string_view ours) {
    if (peer.mirror) return std::string(ours);
    std::string out;
    for (size_t i = 0; i + 2 < ours.size(); ++i) {
        if (static_cast<unsigned char>(ours[i]) != TelnetIac) continue;
        const auto verb = static_cast<unsigned char>(ours[i + 1]);
        const auto option = static_cast<unsigned char>(ours[i + 2]);
        const unsigned char answer = verb == TelnetWill   ? peer.onWill
                                     : verb == TelnetWont ? peer.onWont
                                     : verb == TelnetDo   ? peer.onDo
                                     : verb == TelnetDont ? peer.onDont
                                                          : 0;
        if (answer != 0) out += Cmd(answer, option);
        if (verb == TelnetSb) {
            i = ours.find(Se, i);
            if (i == std::string_view::npos) {
                ADD_FAILURE() << "unended subnegotiation";
                break;
            }
        } else {
            i += 2;
        }
    }
    return out;
}

// Where the options come to rest: ours, then the client's.
struct Sides {
    TelnetSwitch echo, sga, binary;
    TelnetSwitch naws, ttype, clientSga, clientBinary;
    bool operator==(const Sides&) const = default;
};

void PrintTo(const Sides& s, std::ostream* os) {
    *os << "ours: echo " << Name(s.echo) << ", sga " << Name(s.sga) << ", binary " << Name(s.binary)
        << "; the client's: naws " << Name(s.naws) << ", ttype " << Name(s.ttype) << ", sga "
        << Name(s.clientSga) << ", binary " << Name(s.clientBinary);
}

Sides SidesOf(const TelnetState& state) {
    const auto& o = state.options;
    return {o[TelnetEcho].us,   o[TelnetSga].us,  o[TelnetBinary].us, o[TelnetNaws].him,
            o[TelnetTtype].him, o[TelnetSga].him, o[TelnetBinary].him};
}

struct ExchangeCase {
    const char* name;
    Peer peer;
    std::string opening; // the client's own requests
    Sides rest;
};

void PrintTo(const ExchangeCase& c, std::ostream* os) {
    *os << c.name;
}

class ExchangeCases : public testing::TestWithParam<ExchangeCase> {};

TEST_P(ExchangeCases, ComesToRest) {
    const ExchangeCase& c = GetParam();
    TelnetState state;
    std::string toClient = TelnetStart(state);
    std::string fromClient = c.opening + PeerAnswer(c.peer, toClient);
    int rounds = 0;
    while (!fromClient.empty() && rounds < 50) {
        ++rounds;
        std::string replies;
        EXPECT_EQ(TelnetReceive(state, fromClient, replies), "");
        fromClient = PeerAnswer(c.peer, replies);
    }
    // A contrary client turns binary off after each agreement, and on again
    // after each refusal, until the limit: still a handful of rounds.
    EXPECT_LE(rounds, 6);
    EXPECT_EQ(SidesOf(state), c.rest);
}

// Acknowledges everything, as clients that loop with each other do.
constexpr Peer kAgreeing = {false, TelnetDo, TelnetDont, TelnetWill, TelnetWont};
// Turns down what we offer and asks again for what we turn down.
constexpr Peer kContrary = {false, TelnetDont, TelnetDo, TelnetWont, TelnetWill};
// Takes what we offer and asks again for what we turn down.
constexpr Peer kInsisting = {false, TelnetDo, TelnetDo, TelnetWill, TelnetWill};
constexpr Peer kMirror = {true, 0, 0, 0, 0};

const std::string kRequests = Cmd(TelnetDo, TelnetBinary) + Cmd(TelnetWill, TelnetBinary) +
                              Cmd(TelnetWill, TelnetEcho) + Cmd(TelnetDo, TelnetNaws);

// Our echo and go-ahead, the client's size and type agreed; binary when asked.
const Sides kAgreed = {kOn, kOn, kOff, kOn, kOn, kOff, kOff};
const Sides kAgreedBinary = {kOn, kOn, kOn, kOn, kOn, kOff, kOn};
// A mirror turns down what we offer as its own, and offers what we ask of it:
// only go-ahead suppression is on, both ways.
const Sides kMirrored = {kOff, kOn, kOff, kOff, kOff, kOn, kOff};
const Sides kMirroredBinary = {kOff, kOn, kOn, kOff, kOff, kOn, kOn};
const Sides kAllOff = {kOff, kOff, kOff, kOff, kOff, kOff, kOff};

const ExchangeCase kExchangeCases[] = {
    {"AgreeingClient", kAgreeing, "", kAgreed},
    {"AgreeingClientWithRequests", kAgreeing, kRequests, kAgreedBinary},
    {"AgreeingClientOfferingSga",
     kAgreeing,
     Cmd(TelnetWill, TelnetSga),
     {kOn, kOn, kOff, kOn, kOn, kOn, kOff}},
    {"MirrorClient", kMirror, "", kMirrored},
    {"MirrorClientWithRequests", kMirror, kRequests, kMirroredBinary},
    {"ContraryClient", kContrary, kRequests, kAllOff},
    {"InsistingClient", kInsisting, kRequests, kAgreedBinary},
};

INSTANTIATE_TEST_SUITE_P(Telnet, ExchangeCases, testing::ValuesIn(kExchangeCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A socket the module did not negotiate on may be a BBS's plain relay: its
// 0xFF bytes are the caller's, and the module's go out single, until the
// other end sends an option command; from then on it is telnet.
TEST(Telnet, UntilSpokenToInTelnetBytesPassAsTheyAre) {
    const struct {
        const char* name;
        std::vector<std::string> chunks;
        std::string data;
        std::string replies;
        bool spoken;
    } cases[] = {
        {"RelaysA255", {"a\xFFq"}, "a\xFFq", "", false},
        {"RelaysTwo255s", {"\xFF\xFFz"}, "\xFF\xFFz", "", false},
        {"A255EndingTheBytesIsAKeyAtOnce",
         {"a\xFF", Cmd(TelnetDo, TelnetEcho).substr(1)},
         "a\xFF\xFD\x01",
         "",
         false},
        {"TwoByteCommandsAreData", {Nop + "k"}, Nop + "k", "", false},
        {"AnOptionCommandShowsTelnet",
         {"a" + Cmd(TelnetWill, TelnetNaws) + Iac + Iac + "b", Iac, Byte(241)},
         "a\xFF"s + "b",
         Cmd(TelnetDo, TelnetNaws),
         true},
        {"ASubnegotiationShowsTelnet", {Naws(0, 80, 0, 25) + Iac + Iac}, "\xFF", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TelnetState state;
        state.peerSpeaksTelnet = false;
        std::string data, replies;
        for (const std::string& chunk : c.chunks)
            data += TelnetReceive(state, chunk, replies);
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(replies, c.replies);
        EXPECT_EQ(state.peerSpeaksTelnet, c.spoken);
        std::string out;
        TelnetPut(state, "\xFF\rx", out);
        TelnetSettle(state, out);
        EXPECT_EQ(out, c.spoken ? "\xFF\xFF\r\0x"s : "\xFF\rx"s);
    }
}

// What goes to the client for the module's bytes: put in pieces, settled
// where a flush or a command would settle them.
TEST(Telnet, PutDoublesEvery255AndEndsABareCrWithNulOutsideBinary) {
    const struct {
        const char* name;
        bool binary; // our side sends in binary mode
        std::vector<std::string> pieces;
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
        EXPECT_EQ(replies, "");
    }
}

// The wait at the start of a call ends when both questions are answered.
TEST(Telnet, AnsweredOnceSizeAndTypeHaveComeOrBeenRefused) {
    const std::string willNaws = Cmd(TelnetWill, TelnetNaws),
                      willType = Cmd(TelnetWill, TelnetTtype);
    const std::string isAnsi = Sb + Byte(TelnetTtype) + "\0ANSI"s + Se;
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
        TelnetStart(state);
        std::string replies;
        TelnetReceive(state, c.answers, replies);
        EXPECT_EQ(TelnetAnswered(state), c.answered) << c.name;
    }
    EXPECT_TRUE(TelnetAnswered(TelnetState{})) << "nothing asked, nothing to wait for";
}

} // namespace
