// The module in a whole exchange with a client: with clients that answer by
// a rule or mirror its bytes, and with whatever a client says first on a
// socket where the module waited to be spoken to in telnet.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/telnet.h"
#include "tests/harness/telnet_bytes.h"

namespace {

using namespace std::string_literals;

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

// What the module offers, once, as soon as the other end speaks telnet.
const std::string kCharacterMode = Cmd(TelnetWill, TelnetEcho) + Cmd(TelnetWill, TelnetSga);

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
         kCharacterMode + Cmd(TelnetDo, TelnetNaws),
         true},
        {"ASubnegotiationShowsTelnet",
         {Naws(0, 80, 0, 25) + Iac + Iac},
         "\xFF",
         kCharacterMode,
         true},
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

// Whatever a client says first, once it has spoken telnet the module offers
// character mode, one WILL ECHO and one WILL SGA in all; it answers the
// client's own requests, never an answer to its offers; and to a plain relay
// it sends nothing. The client acknowledges every request it gets.
TEST(Telnet, CharacterModeOfferedOnceWhateverTheClientSaysFirst) {
    constexpr unsigned char kEncrypt = 38, kSpeed = 32, kFlow = 33, kLinemode = 34, kEnviron = 39;
    const std::string inetutils = Cmd(TelnetDo, kEncrypt) + Cmd(TelnetWill, kEncrypt) +
                                  Cmd(TelnetDo, TelnetSga) + Cmd(TelnetWill, TelnetTtype) +
                                  Cmd(TelnetWill, TelnetNaws) + Cmd(TelnetWill, kSpeed) +
                                  Cmd(TelnetWill, kFlow) + Cmd(TelnetWill, kLinemode) +
                                  Cmd(TelnetWill, kEnviron) + Cmd(TelnetDo, kStatus);
    const std::string sizeAndType = Cmd(TelnetDo, TelnetNaws) + Cmd(TelnetDo, TelnetTtype);
    const struct {
        const char* name;
        bool yes; // Telnet = yes: TelnetStart went out at the start
        std::string opening;
        std::string sent; // everything the module sent, in order
        bool characterMode;
    } cases[] = {
        {"PuttyAsksEchoAndSga", false, Cmd(TelnetDo, TelnetEcho) + Cmd(TelnetDo, TelnetSga) + "k",
         kCharacterMode, true},
        {"AsksOnlySga", false, Cmd(TelnetDo, TelnetSga) + "k", kCharacterMode, true},
        {"OffersOnlyItsOwn", false,
         Cmd(TelnetWill, TelnetNaws) + Cmd(TelnetWill, TelnetTtype) + "k",
         kCharacterMode + sizeAndType + SendTerminalType, true},
        {"OpensWithASubnegotiation", false, Naws(0, 80, 0, 25) + "k", kCharacterMode, true},
        // As inetutils telnet opens, given a port of "-2323".
        {"InetutilsOpening", false, inetutils + "k",
         kCharacterMode + Cmd(TelnetWont, kEncrypt) + Cmd(TelnetDont, kEncrypt) +
             Cmd(TelnetDo, TelnetTtype) + SendTerminalType + Cmd(TelnetDo, TelnetNaws) +
             Cmd(TelnetDont, kSpeed) + Cmd(TelnetDont, kFlow) + Cmd(TelnetDont, kLinemode) +
             Cmd(TelnetDont, kEnviron) + Cmd(TelnetWont, kStatus),
         true},
        {"PlainRelay", false, "k\xFF\x01"s + Nop, "", false},
        {"YesPuttyAsksEchoAndSga", true, Cmd(TelnetDo, TelnetEcho) + Cmd(TelnetDo, TelnetSga) + "k",
         kCharacterMode + sizeAndType + SendTerminalType, true},
        {"YesSilentClient", true, "k", kCharacterMode + sizeAndType + SendTerminalType, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TelnetState state;
        state.peerSpeaksTelnet = c.yes;
        std::string sent = c.yes ? TelnetStart(state) : "";
        std::string fromClient = c.opening + PeerAnswer(kAgreeing, sent);
        std::string keys;
        for (int round = 0; !fromClient.empty(); ++round) {
            ASSERT_LT(round, 5) << "still negotiating";
            std::string replies;
            keys += TelnetReceive(state, fromClient, replies);
            sent += replies;
            fromClient = PeerAnswer(kAgreeing, replies);
        }
        EXPECT_EQ(keys, c.characterMode ? "k" : c.opening);
        EXPECT_EQ(sent, c.sent);
        const bool on = state.options[TelnetEcho].us == TelnetSwitch::On &&
                        state.options[TelnetSga].us == TelnetSwitch::On;
        EXPECT_EQ(on, c.characterMode);
    }
}

} // namespace
