#pragma once
// The telnet side of a caller's socket line. The module echoes and suppresses
// go-ahead itself, takes the client's go-ahead suppression, sends and takes
// 8-bit data in binary mode when the client asks for it (the screens are
// CP437), and asks the client for its window size and terminal type for the
// sysop's status row. On a socket it did not start telnet on, it offers the
// same character mode once the other end shows it speaks telnet, whatever it
// asked first. Options are negotiated by the rules of RFC 1143; each
// option is turned down at most once and turned on at the client's request at
// most twice, so no client, however confused, can keep an exchange going. A
// subnegotiation that never ends is given up at a bound, so that it cannot
// swallow the caller's keys for good.
#include <array>
#include <string>
#include <string_view>

inline constexpr unsigned char TelnetIac = 255;
inline constexpr unsigned char TelnetDont = 254;
inline constexpr unsigned char TelnetDo = 253;
inline constexpr unsigned char TelnetWont = 252;
inline constexpr unsigned char TelnetWill = 251;
inline constexpr unsigned char TelnetSb = 250;
inline constexpr unsigned char TelnetSe = 240;

inline constexpr unsigned char TelnetBinary = 0;
inline constexpr unsigned char TelnetEcho = 1;
inline constexpr unsigned char TelnetSga = 3;
inline constexpr unsigned char TelnetTtype = 24;
inline constexpr unsigned char TelnetNaws = 31;

// Asked: we sent WILL or DO and the answer has not come yet.
enum class TelnetSwitch : unsigned char { Off, On, Asked };

struct TelnetOption {
    TelnetSwitch us = TelnetSwitch::Off;  // we perform it (the client's DO and DONT)
    TelnetSwitch him = TelnetSwitch::Off; // the client performs it (its WILL and WONT)
    bool refusedUs = false;               // a DO already got our WONT
    bool refusedHim = false;              // a WILL already got our DONT
    // Times the client's DO or WILL turned it on; a client that keeps turning
    // an option off and on again is refused at the limit.
    unsigned char agreedUs = 0;
    unsigned char agreedHim = 0;
};

enum class TelnetParse : unsigned char { Data, Command, Option, Sub, SubCommand };

struct TelnetState {
    TelnetParse parse = TelnetParse::Data;
    unsigned char verb = 0; // the WILL, WONT, DO or DONT awaiting its option byte
    bool afterCr = false;   // a CR came; a NUL or LF right after it belongs to it
    bool crSent = false;    // a CR went to the client, whether an LF or a NUL follows still open
    std::string sub;        // the subnegotiation so far, its option byte first
    std::array<TelnetOption, 256> options{};

    // What the client reported; 0 and "" until it does.
    int width = 0;
    int height = 0;
    std::string terminalType;
    bool sizeCame = false;
    bool typeCame = false;

    // The other end is known to speak telnet. A socket the module did not
    // negotiate on may be a BBS's plain relay: until the other end sends an
    // option command, bytes go out as they are and an IAC that starts none is
    // the caller's byte. Its first command brings the offers of character
    // mode, once.
    bool peerSpeaksTelnet = true;
};

// The bytes the module sends at the start of a telnet line: IAC WILL ECHO,
// IAC WILL SGA, IAC DO NAWS, IAC DO TTYPE. Marks them asked, so the client's
// answers need no reply.
std::string TelnetStart(TelnetState& state);

// Takes bytes received from the client, split anywhere, and returns the data
// bytes only: the caller's keys. Replies the protocol needs are appended to
// `replies`. CR NUL and CR LF give one CR, which comes out at once rather than
// when the byte after it arrives. A subnegotiation cut short by any IAC other
// than IAC SE or IAC IAC is dropped and that command taken as it stands.
// Before the other end is known to speak telnet, only IAC WILL, WONT, DO, DONT
// or SB is a command (and shows that it does, so WILL ECHO and WILL SGA go
// into `replies` as TelnetStart sends them); any other IAC, or one that ends
// the bytes, is data. A subnegotiation longer than any the module takes
// (64 bytes) ends there, the rest of its bytes data.
std::string TelnetReceive(TelnetState& state, std::string_view bytes, std::string& replies);

// True once the client has answered the questions of TelnetStart: its window
// size and terminal type have come, or it has said it will not send them.
bool TelnetAnswered(const TelnetState& state);

// Appends data bytes for the client to `out`: every 0xFF doubled and, unless
// our side sends in binary mode, a CR that no LF follows as CR NUL. Whether an
// LF follows the last CR is left open until the next byte or TelnetSettle.
// To another end not known to speak telnet, the bytes as they are.
void TelnetPut(TelnetState& state, std::string_view bytes, std::string& out);
// Closes what TelnetPut left open (the NUL after a CR), before the bytes go
// out or a command joins them.
void TelnetSettle(TelnetState& state, std::string& out);
