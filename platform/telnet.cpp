#include "platform/telnet.h"

namespace {

constexpr unsigned char kIs = 0;
constexpr unsigned char kSend = 1;

// A window size takes 5 bytes, a terminal type with its name of at most 40
// characters 42, and every other subnegotiation is one the module turned
// down. A longer one is a client that lost its IAC SE: past this bound it is
// dropped and what follows is the caller's keys again, not swallowed for good.
constexpr size_t kLongestSub = 64;

// A client may turn an option off and on again once; beyond that it is
// looping with itself or with us.
constexpr unsigned char kMostAgreements = 2;

void Send(std::string& out, unsigned char verb, unsigned char option) {
    out += static_cast<char>(TelnetIac);
    out += static_cast<char>(verb);
    out += static_cast<char>(option);
}

bool WeSupport(unsigned char option) {
    return option == TelnetEcho || option == TelnetSga || option == TelnetBinary;
}

// Never the client's echo: the module shows every key itself, where it belongs.
bool TheySupport(unsigned char option) {
    return option == TelnetNaws || option == TelnetTtype || option == TelnetSga ||
           option == TelnetBinary;
}

// The client's terminal type comes only when asked for, once the option is on.
void TheyTurnedOn(unsigned char option, std::string& replies) {
    if (option != TelnetTtype) return;
    const unsigned char ask[] = {TelnetIac, TelnetSb, TelnetTtype, kSend, TelnetIac, TelnetSe};
    replies.append(reinterpret_cast<const char*>(ask), sizeof ask);
}

// A DO for an option already on gets no reply, and one that answers our WILL only settles the
// switch; replying to either could start an endless exchange.
void ReceiveDo(TelnetOption& o, unsigned char option, std::string& replies) {
    switch (o.us) {
    case TelnetSwitch::On:
        return;
    case TelnetSwitch::Asked:
        o.us = TelnetSwitch::On;
        return;
    case TelnetSwitch::Off:
        // For a supported option that starts off, DO, DONT, DO, DONT, DO gets WILL, WONT, WILL,
        // WONT, WONT: the count reaches 2 at the second DO, and refusedUs silences later refusals.
        // An option settled through Asked doesn't use up the count.
        if (WeSupport(option) && o.agreedUs < kMostAgreements) {
            o.us = TelnetSwitch::On;
            ++o.agreedUs;
            Send(replies, TelnetWill, option);
        } else if (!o.refusedUs) {
            o.refusedUs = true;
            Send(replies, TelnetWont, option);
        }
        return;
    }
}

// A DONT while Asked is the client turning our offer down, which needs no reply; only leaving On
// is confirmed.
void ReceiveDont(TelnetOption& o, unsigned char option, std::string& replies) {
    if (o.us == TelnetSwitch::On) Send(replies, TelnetWont, option);
    o.us = TelnetSwitch::Off;
}

// The mirror of ReceiveDo for the client's side. Both ways of reaching On call TheyTurnedOn, so
// the terminal type is requested whether we or the client opened the option.
void ReceiveWill(TelnetOption& o, unsigned char option, std::string& replies) {
    switch (o.him) {
    case TelnetSwitch::On:
        return;
    case TelnetSwitch::Asked:
        o.him = TelnetSwitch::On;
        TheyTurnedOn(option, replies);
        return;
    case TelnetSwitch::Off:
        if (TheySupport(option) && o.agreedHim < kMostAgreements) {
            o.him = TelnetSwitch::On;
            ++o.agreedHim;
            Send(replies, TelnetDo, option);
            TheyTurnedOn(option, replies);
        } else if (!o.refusedHim) {
            o.refusedHim = true;
            Send(replies, TelnetDont, option);
        }
        return;
    }
}

// Going from Asked to Off also counts as an answer in TelnetAnswered, so a refusal ends the wait
// for that option.
void ReceiveWont(TelnetOption& o, unsigned char option, std::string& replies) {
    if (o.him == TelnetSwitch::On) Send(replies, TelnetDont, option);
    o.him = TelnetSwitch::Off;
}

void Negotiate(TelnetState& s, unsigned char option, std::string& replies) {
    // The option is an unsigned char and the array has 256 entries, so every value is a valid
    // index.
    TelnetOption& o = s.options[option];
    switch (s.verb) {
    case TelnetDo:
        ReceiveDo(o, option, replies);
        break;
    case TelnetDont:
        ReceiveDont(o, option, replies);
        break;
    case TelnetWill:
        ReceiveWill(o, option, replies);
        break;
    // Only WONT is left here, because Command stores just the four verbs before entering the
    // Option state.
    default:
        ReceiveWont(o, option, replies);
        break;
    }
}

void Data(TelnetState& s, unsigned char c, std::string& out) {
    // The CR has already gone out, so only the one byte after it is swallowed: CR LF LF yields CR
    // LF. The flag lives in the state, so the pair may be split between two calls.
    if (s.afterCr) {
        s.afterCr = false;
        if (c == '\0' || c == '\n') return;
    }
    out += static_cast<char>(c);
    s.afterCr = c == '\r';
}

void AddSub(TelnetState& s, unsigned char c, std::string& out) {
    if (s.sub.size() < kLongestSub) {
        s.sub += static_cast<char>(c);
        return;
    }
    s.sub.clear();
    s.parse = TelnetParse::Data;
    Data(s, c, out);
}

void EndSub(TelnetState& s) {
    const std::string_view sub = s.sub;
    const auto at = [&](size_t i) { return static_cast<unsigned char>(sub[i]); };
    if (!sub.empty()) {
        if (at(0) == TelnetNaws && sub.size() == 5) {
            s.width = at(1) << 8 | at(2);
            s.height = at(3) << 8 | at(4);
            s.sizeCame = true;
        } else if (at(0) == TelnetTtype && sub.size() >= 2 && at(1) == kIs) {
            s.terminalType = sub.substr(2);
            s.typeCame = true;
        }
    }
    s.sub.clear();
}

// The byte after an IAC.
void Command(TelnetState& s, unsigned char c, std::string& out) {
    switch (c) {
    case TelnetIac:
        s.parse = TelnetParse::Data;
        Data(s, c, out);
        break;
    case TelnetWill:
    case TelnetWont:
    case TelnetDo:
    case TelnetDont:
        s.verb = c;
        s.parse = TelnetParse::Option;
        break;
    case TelnetSb:
        s.sub.clear();
        s.parse = TelnetParse::Sub;
        break;
    default:
        // NOP, GA, AYT, BRK, IP, AO, EL, EC, DM, EOR and the like: nothing for a door to do.
        s.parse = TelnetParse::Data;
        break;
    }
}

// Character mode: our echo and go-ahead suppression, each offered unless
// already on or asked, so a client's answer to it needs no reply.
void OfferCharacterMode(TelnetState& s, std::string& out) {
    for (unsigned char option : {TelnetEcho, TelnetSga}) {
        TelnetOption& o = s.options[option];
        if (o.us != TelnetSwitch::Off) continue;
        o.us = TelnetSwitch::Asked;
        Send(out, TelnetWill, option);
    }
}

} // namespace

std::string TelnetStart(TelnetState& state) {
    std::string out;
    OfferCharacterMode(state, out);
    for (unsigned char option : {TelnetNaws, TelnetTtype}) {
        TelnetOption& o = state.options[option];
        if (o.him != TelnetSwitch::Off) continue;
        o.him = TelnetSwitch::Asked;
        Send(out, TelnetDo, option);
    }
    return out;
}

std::string TelnetReceive(TelnetState& state, std::string_view bytes, std::string& replies) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        switch (state.parse) {
        case TelnetParse::Data:
            if (c == TelnetIac) {
                state.parse = TelnetParse::Command;
            } else {
                Data(state, c, out);
            }
            break;
        case TelnetParse::Command:
            if (!state.peerSpeaksTelnet && (c < TelnetSb || c == TelnetIac)) {
                // A plain relay's 0xFF: the caller's byte, and the next one read afresh.
                Data(state, TelnetIac, out);
                if (c != TelnetIac) {
                    state.parse = TelnetParse::Data;
                    Data(state, c, out);
                }
                break;
            }
            if (!state.peerSpeaksTelnet) {
                // Spoken to in telnet at last: a client that asks for less (only
                // go-ahead suppression, or only offers its own options) would
                // otherwise keep its local echo and show every key twice.
                state.peerSpeaksTelnet = true;
                OfferCharacterMode(state, replies);
            }
            Command(state, c, out);
            break;
        case TelnetParse::Option:
            state.parse = TelnetParse::Data;
            Negotiate(state, c, replies);
            break;
        case TelnetParse::Sub:
            if (c == TelnetIac) {
                state.parse = TelnetParse::SubCommand;
            } else {
                AddSub(state, c, out);
            }
            break;
        case TelnetParse::SubCommand:
            if (c == TelnetIac) {
                state.parse = TelnetParse::Sub;
                AddSub(state, c, out);
            } else if (c == TelnetSe) {
                EndSub(state);
                state.parse = TelnetParse::Data;
            } else {
                // An IAC that neither ends the subnegotiation nor escapes a byte in
                // it: the client lost track. Drop what we have and take the command.
                state.sub.clear();
                Command(state, c, out);
            }
            break;
        }
    }
    // A relay's key is never held back for the byte after it; a telnet
    // command comes whole.
    if (!state.peerSpeaksTelnet && state.parse == TelnetParse::Command) {
        state.parse = TelnetParse::Data;
        Data(state, TelnetIac, out);
    }
    return out;
}

// Off means refused only after TelnetStart has marked both options Asked; before that, this
// returns true at once.
bool TelnetAnswered(const TelnetState& state) {
    const auto answered = [&](unsigned char option, bool came) {
        const TelnetSwitch him = state.options[option].him;
        return him == TelnetSwitch::Off || (him == TelnetSwitch::On && came);
    };
    return answered(TelnetNaws, state.sizeCame) && answered(TelnetTtype, state.typeCame);
}

void TelnetPut(TelnetState& state, std::string_view bytes, std::string& out) {
    if (!state.peerSpeaksTelnet) {
        out += bytes;
        return;
    }
    const bool binary = state.options[TelnetBinary].us == TelnetSwitch::On;
    for (char c : bytes) {
        if (state.crSent && c != '\n') out += '\0';
        out += c;
        if (static_cast<unsigned char>(c) == TelnetIac) out += c;
        state.crSent = c == '\r' && !binary;
    }
}

// The decision is final: an LF put after this follows CR NUL as a separate byte.
void TelnetSettle(TelnetState& state, std::string& out) {
    if (state.crSent) out += '\0';
    state.crSent = false;
}
