// A daemon (socat, xinetd, systemd) starts the door on a fresh TCP
// connection, as its standard streams or as an inherited descriptor; told
// `Telnet = yes`, the door speaks telnet on it: the client goes to character
// mode, negotiation is never taken for keys. In auto, on a BBS's relay socket,
// the door starts no negotiation of its own, and offers character mode once
// the other end speaks telnet, whatever it asks first.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/harness/game_player.h"
#include "tests/harness/real_program.h"

namespace {

std::string SocketName(const testing::TestParamInfo<SocketAs>& info) {
    return info.param == SocketAs::Stdio ? "Stdio" : "Descriptor";
}

// A caller at a raw telnet client, connected through a listener that starts
// the program with the accepted socket.
struct TelnetCall {
    RealHost real;
    Listener listener;
    TelnetLine client;
    Program program;
    explicit TelnetCall(SocketAs as = SocketAs::Descriptor)
        : real({PortSettingFor(as), "Telnet = yes"}), client(ConnectTo(listener.port)) {
        const int accepted = listener.Accept(5);
        if (accepted < 0) return;
        program = Program(SpawnOnSocket(real, accepted, as));
        close(accepted);
    }
};

// A caller at inetutils telnet on a pty, connected through a listener that
// starts the program with the accepted socket. No escape character and an
// 8-bit path: CP437 reaches the terminal whole. Given the port as "-2323",
// the client speaks telnet first, as it does on port 23.
struct InetutilsCall {
    RealHost real;
    Listener listener;
    PtyChild telnet;
    Program client;
    Program program;
    bool accepted = false;
    InetutilsCall(SocketAs as, const std::vector<std::string>& settings, bool speaksFirst)
        : real(settings) {
        if (listener.port <= 0) return;
        const std::string port = std::to_string(listener.port);
        std::vector<std::string> argv = {"/usr/bin/telnet", "-c", "-E", "-8", "127.0.0.1"};
        if (speaksFirst) {
            argv.insert(argv.end(), {"--", "-" + port});
        } else {
            argv.push_back(port);
        }
        telnet = SpawnOnPty(real.Dir(), argv);
        if (telnet.pid < 0) return;
        client = Program(telnet.pid);
        const int socket = listener.Accept(5);
        if (socket < 0) return;
        accepted = true;
        program = Program(SpawnOnSocket(real, socket, as));
        close(socket);
    }
};

class RealTelnetClient : public testing::TestWithParam<SocketAs> {};

TEST_P(RealTelnetClient, PlaysAWholeGameWithSingleKeys) {
    InetutilsCall call(GetParam(), {PortSettingFor(GetParam()), "Telnet = yes"}, false);
    ASSERT_GT(call.listener.port, 0);
    ASSERT_GE(call.telnet.pid, 0);
    ASSERT_TRUE(call.accepted);
    RealHost& real = call.real;
    Program& program = call.program;
    const PtyChild& telnet = call.telnet;

    // The caller's terminal is the telnet client's pty: keys go without Enter.
    LineEnd terminal(telnet.master, telnet.master);
    GamePlayer player(terminal);
    ASSERT_TRUE(player.PlayToSolved()) << player.failure;
    EXPECT_TRUE(player.solved);
    EXPECT_EQ(program.Finish(10), 0);
    EXPECT_NE(terminal.ReadUntil({"Connection closed by foreign host."}, 5), "");
    EXPECT_TRUE(real.PrizeMailed());
    EXPECT_TRUE(real.PlayedTodayRecorded());
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
}

INSTANTIATE_TEST_SUITE_P(Socket, RealTelnetClient,
                         testing::Values(SocketAs::Descriptor, SocketAs::Stdio), SocketName);

// A daemon that starts the door with the defaults on a socket, and inetutils
// telnet speaking first (as on port 23, or given the port as "-2323"): it
// asks only for go-ahead suppression and offers its own options. Told WILL
// ECHO once it has spoken telnet, it leaves its local echo off, so a key the
// door does not take never shows, and it sends each key as it is pressed.
class TelnetClientSpeakingFirst : public testing::TestWithParam<SocketAs> {};

TEST_P(TelnetClientSpeakingFirst, IsToldTheDoorEchoesAndPlaysInCharacterMode) {
    InetutilsCall call(GetParam(), {PortSettingFor(GetParam())}, true);
    ASSERT_GT(call.listener.port, 0);
    ASSERT_GE(call.telnet.pid, 0);
    ASSERT_TRUE(call.accepted);
    RealHost& real = call.real;
    Program& program = call.program;
    const PtyChild& telnet = call.telnet;

    LineEnd terminal(telnet.master, telnet.master);
    GamePlayer player(terminal);
    ASSERT_TRUE(player.AcceptInvitation()) << player.failure;
    // The S went without Enter; the answers to the client came before this.
    ASSERT_NE(terminal.ReadUntil({"Pick one, "}, 10), "") << player.ScreenDump();
    const size_t asked = terminal.seen.find("Pick one, ");
    ASSERT_TRUE(terminal.Type("~")); // no card: the door neither takes nor shows it
    // The card taken without Enter clears the screen for the next part; the
    // whole game with single keys is the Telnet = yes test's.
    ASSERT_TRUE(player.PickCard('L')) << player.failure;
    ASSERT_NE(terminal.ReadUntil({"\x1b[2J"}, 10, asked), "") << player.ScreenDump();
    EXPECT_EQ(terminal.seen.find('~', asked), std::string::npos)
        << "the client echoed the key itself: "
        << testing::PrintToString(terminal.seen.substr(asked, 200));
    kill(telnet.pid, SIGTERM);
    EXPECT_EQ(program.Finish(10), 2) << "a hang-up";
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
}

INSTANTIATE_TEST_SUITE_P(Socket, TelnetClientSpeakingFirst,
                         testing::Values(SocketAs::Descriptor, SocketAs::Stdio), SocketName);

TEST(TelnetNegotiation, OffersEchoAndSgaAndAsksSizeAndTypeBeforeTheTitle) {
    TelnetCall call;
    ASSERT_GT(call.program.pid, 0);
    ASSERT_NE(call.client.ReadUntil({Invitation}, 10), "") << call.client.seen;
    const std::string& raw = call.client.raw;
    const size_t title = raw.find("\x1b[2J");
    ASSERT_NE(title, std::string::npos);
    for (const std::string& offer :
         {Iac(WILL, OptEcho), Iac(WILL, OptSga), Iac(DO, OptNaws), Iac(DO, OptTtype)}) {
        const size_t at = raw.find(offer);
        EXPECT_LT(at, title) << "option " << static_cast<int>(offer[2]);
    }
    EXPECT_EQ(call.client.seen.find('\xFF'), std::string::npos) << "no command left in the data";
}

TEST(TelnetNegotiation, EndsWhateverTheClientAgreesTo) {
    for (bool naive : {false, true}) {
        SCOPED_TRACE(naive ? "a client that agrees to every request again" : "a careful client");
        TelnetCall call;
        ASSERT_GT(call.program.pid, 0);
        call.client.naive = naive;
        ASSERT_NE(call.client.ReadUntil({"How's about it, "}, 10), "");
        call.client.Drain(0.5, 3);
        // Four offers, a request for the terminal type and an answer or two
        // to what the client offers: a loop would bring hundreds.
        EXPECT_LE(call.client.commands.size(), 12U);
        const size_t settled = call.client.commands.size();
        call.client.Drain(0.5, 1);
        EXPECT_EQ(call.client.commands.size(), settled) << "still negotiating";
        call.client.Close();
        EXPECT_EQ(call.program.Finish(5), 2) << "a hang-up";
    }
}

// The sysop watches the call on the program's terminal while the caller's
// socket is an inherited descriptor: the client's window size and terminal
// type are on the status row from the first title on.
TEST(TelnetNegotiation, ClientsSizeAndTypeShowOnTheSysopsStatusRow) {
    RealHost real({PortSettingFor(SocketAs::Descriptor), "Telnet = yes"});
    Listener listener;
    TelnetLine client(ConnectTo(listener.port));
    client.columns = 100;
    client.rows = 30;
    client.terminalType = "VT220";
    const int accepted = listener.Accept(5);
    ASSERT_GE(accepted, 0);
    PtyChild console =
        SpawnOnPty(real.Dir(), real.VisitArgs(), false, {{accepted, SocketDescriptor}});
    close(accepted);
    ASSERT_GE(console.pid, 0);
    Program program(console.pid);
    LineEnd sysop(console.master, console.master);
    const std::string shown = "  VT220 100x30";
    while (sysop.seen.find(shown) == std::string::npos && !sysop.closed &&
           SecondsSince(program.started) < 10) {
        client.Receive(0.02); // answers the negotiation
        sysop.Receive(0.02);
    }
    ASSERT_NE(sysop.seen.find("on port 1 at 38400" + shown), std::string::npos)
        << testing::PrintToString(sysop.seen);
    EXPECT_LT(sysop.seen.find(shown), sysop.seen.find(Invitation)) << "shown from the title on";
    client.Close();
    EXPECT_EQ(program.Finish(5), 2) << "a hang-up";
}

// What a client may send at any moment; none of it is a key. The window of
// 80 columns is the byte 'P', a consonant; the type "ANSI" holds a vowel.
void NegotiateMidGame(TelnetLine& client, int index) {
    const std::string size = client.WindowSize(80, 25);
    client.SendRaw(size.substr(0, 4)); // a subnegotiation split over two writes
    client.SendRaw(size.substr(4));
    client.SendRaw(std::string{static_cast<char>(IAC), static_cast<char>(NOP)});
    client.SendRaw(
        std::string{static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(OptTtype), 0} +
        "ANSI" + std::string{static_cast<char>(IAC), static_cast<char>(SE)});
    client.SendRaw(Iac(index % 2 ? WILL : WONT, 0)); // binary, unasked
    client.SendRaw(client.WindowSize(0xFF, 0x4B));   // IAC doubled inside, 'K' rows
}

TEST(TelnetNegotiation, WindowReportsAndOptionsMidGameAreNeverKeys) {
    TelnetCall call;
    ASSERT_GT(call.program.pid, 0);
    GamePlayer player(call.client);
    player.beforeKey = [&](Phase, int index) { NegotiateMidGame(call.client, index); };
    // Enter as a telnet client sends it: the stream's own table has every
    // form; this one shows the line decodes through it.
    player.moreKey = std::string("\r\0", 2);
    ASSERT_TRUE(player.PlayToSolved()) << player.failure;
    EXPECT_TRUE(player.solved) << "a stray byte answered a tile";
    EXPECT_EQ(call.program.Finish(10), 0);
    EXPECT_TRUE(call.real.PrizeMailed());
}

// A client that opens a subnegotiation and never closes it: the door gives
// it up after a few dozen bytes, and the caller's keys come through again.
TEST(TelnetNegotiation, ASubnegotiationNeverClosedSwallowsNoKeysForGood) {
    TelnetCall call;
    ASSERT_GT(call.program.pid, 0);
    ASSERT_NE(call.client.ReadUntil({"How's about it, "}, 10), "") << call.client.seen;
    const size_t asked = call.client.seen.size();
    const std::string unended = {
        static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(OptNaws), 0, 80, 0, 25};
    ASSERT_TRUE(call.client.SendRaw(unended));
    // Keys the invitation does not take, as a caller presses whatever comes
    // to hand when nothing happens; then the S.
    ASSERT_TRUE(call.client.Type(std::string(64, 'x') + "s"));
    EXPECT_NE(call.client.ReadUntil({"Pick one, "}, 5, asked), "")
        << "the S was swallowed: " << testing::PrintToString(call.client.seen.substr(asked));
    call.client.Close();
    EXPECT_EQ(call.program.Finish(5), 2) << "a hang-up at the cards";
}

// Keys as the caller's terminal sends them, one tile each: 0xFF comes back
// doubled; a key with no glyph is a blank tile and never reaches the screen
// as it came; an arrow or a lone ESC is one key, so the <MORE> after the last
// tile still waits.
TEST(TelnetKeys, KeysTypedOnTilesAreShownNeverObeyed) {
    TelnetCall call;
    ASSERT_GT(call.program.pid, 0);
    GamePlayer player(call.client);
    player.keepTilesHidden = true; // so some phrase never leaves no tile to type on
    ASSERT_TRUE(player.AcceptInvitation() && player.PickCard('R') && player.ChooseLetters() &&
                player.ReachSolving())
        << player.failure;
    ASSERT_FALSE(player.asks.empty()) << "every tile turned";
    const Ask& tile = player.asks[0];
    const size_t before = call.client.raw.size();
    // Sent as IAC IAC, taken as the key 0xFF and printed on the tile.
    ASSERT_TRUE(player.Answer(0, "\xFF", "\u00A0")) << player.failure;
    const std::string placed =
        "\x1b[" + std::to_string(tile.row) + ";" + std::to_string(tile.col) + "H";
    EXPECT_NE(call.client.raw.find(placed + "\xFF\xFF", before), std::string::npos)
        << "the tile's bytes: " << testing::PrintToString(call.client.raw.substr(before, 40));
    // The last tile gets an arrow, whatever comes before it.
    const std::string keys[] = {"\x1b[A", "\x1b", "\x0c", "\x1bOB", "\x07"};
    for (size_t i = 1; i < player.asks.size(); ++i) {
        const std::string& key = i + 1 == player.asks.size() ? keys[0] : keys[(i - 1) % 5];
        ASSERT_TRUE(player.Answer(i, key, " ")) << testing::PrintToString(key) << player.failure;
    }
    if (player.asks.size() == 1) {
        ASSERT_TRUE(call.client.Type("\x1b[A"));
    }
    ASSERT_TRUE(player.WaitForText("<MORE>", 20)) << player.failure;
    player.Watch(0.7);
    EXPECT_EQ(call.client.seen.find(Farewell), std::string::npos) << "a byte of the arrow went on";
    const std::string after = call.client.raw.substr(before);
    EXPECT_EQ(after.find_first_of("\x07\x0c"), std::string::npos) << "a key obeyed";
    EXPECT_EQ(after.find("\x1bOB"), std::string::npos) << "a key sent back as it came";
    ASSERT_TRUE(call.client.Type(" "));
    ASSERT_TRUE(player.WaitForText(Farewell, 10)) << player.failure;
    EXPECT_EQ(call.program.Finish(10), 0);
}

// ESC and then S pressed quickly reach the program in one read: the ESC is a
// key the invitation does not take, and the S that follows accepts it.
TEST(TelnetKeys, EscThenALetterInOneWriteAreTwoKeys) {
    TelnetCall call;
    ASSERT_GT(call.program.pid, 0);
    ASSERT_NE(call.client.ReadUntil({"How's about it, "}, 10), "") << call.client.seen;
    const size_t asked = call.client.seen.size();
    ASSERT_TRUE(call.client.Type("\x1bs"));
    EXPECT_NE(call.client.ReadUntil({"Pick one, "}, 5, asked), "")
        << "the S was not taken: " << testing::PrintToString(call.client.seen.substr(asked));
    call.client.Close();
    EXPECT_EQ(call.program.Finish(5), 2) << "a hang-up at the cards";
}

// A BBS's socket relay: the BBS gives the door a port to connect back to and
// relays the caller's bytes, after its own telnet with the caller. The door
// is started as a sysop would write it, with the defaults. Whether the relay
// speaks telnet itself or not, the door starts no negotiation and the
// invitation comes at once; the relay's 0xFF is a key as it stands, and 0xFF
// goes out doubled (and character mode is offered) only once the relay has
// spoken telnet.
struct RelaySocket : testing::TestWithParam<bool> {};

TEST_P(RelaySocket, AutoWaitsToBeSpokenToInTelnet) {
    const bool speaksTelnet = GetParam();
    RealHost real({"Port1 = fd:3"});
    Listener listener;
    const std::string launcher =
        "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(listener.port) + " && exec ./KESTRO.EXE 1";
    Program program(SpawnDetached(real.Dir(), {"/bin/bash", "-c", launcher}, {}));
    const int accepted = listener.Accept(5);
    ASSERT_GE(accepted, 0);
    const auto connected = Clock::now();
    TelnetLine* telnet = speaksTelnet ? new TelnetLine(accepted) : nullptr;
    std::unique_ptr<LineEnd> relay(telnet ? telnet : new LineEnd(accepted, accepted));
    if (telnet) telnet->SendRaw(Iac(WILL, OptNaws) + telnet->WindowSize(80, 25));
    const std::string& raw = telnet ? telnet->raw : relay->seen;
    ASSERT_TRUE(relay->Receive(5));
    EXPECT_LT(SecondsSince(connected), 0.8) << "waited for a telnet answer";

    GamePlayer player(*relay);
    player.keepTilesHidden = true;
    ASSERT_TRUE(player.AcceptInvitation() && player.PickCard('O') && player.ChooseLetters() &&
                player.ReachSolving())
        << player.failure;
    ASSERT_FALSE(player.asks.empty()) << "every tile turned";
    const size_t before = raw.size();
    if (!telnet) {
        EXPECT_EQ(raw.find('\xFF'), std::string::npos) << "no command and no 0xFF yet";
    }
    ASSERT_TRUE(player.Answer(0, "\xFF", "\u00A0")) << player.failure;
    const Ask& tile = player.asks[0];
    const std::string placed =
        "\x1b[" + std::to_string(tile.row) + ";" + std::to_string(tile.col) + "H";
    const size_t echo = raw.find(placed + "\xFF", before);
    ASSERT_NE(echo, std::string::npos) << testing::PrintToString(raw.substr(before));
    EXPECT_EQ(raw.substr(echo + placed.size(), 2) == "\xFF\xFF", speaksTelnet)
        << testing::PrintToString(raw.substr(echo, 20));
    ASSERT_TRUE(player.AnswerAll(1) && player.FinishVisit()) << player.failure;
    EXPECT_EQ(program.Finish(10), 0);
    if (telnet) {
        // Its answer, and character mode offered once, as to any client.
        EXPECT_EQ(telnet->commands, (std::vector<std::string>{Iac(WILL, OptEcho), Iac(WILL, OptSga),
                                                              Iac(DO, OptNaws)}));
    }
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
}

// The two relays are two visits: each its own test, so they run at once.
std::string RelayName(const testing::TestParamInfo<bool>& relay) {
    return relay.param ? "SpeaksTelnet" : "Plain";
}
INSTANTIATE_TEST_SUITE_P(Relays, RelaySocket, testing::Bool(), RelayName);

} // namespace
