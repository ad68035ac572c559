/*
 * Builds telnet sequences by joining single bytes into strings. The constants rely on their order
 * here: Iac comes before Sb and Se, and those before SendTerminalType, because each is initialised
 * from earlier ones.
 */
#pragma once
// Telnet bytes as the tests write them: commands, subnegotiations, and the
// names of an option's states in a failure's message.
#include <ostream>
#include <string>

#include "platform/telnet.h"

inline std::string Byte(unsigned char c) {
    // The count form keeps a zero byte, which a C string would drop.
    return std::string(1, static_cast<char>(c));
}

inline std::string Cmd(unsigned char verb, unsigned char option) {
    return Byte(TelnetIac) + Byte(verb) + Byte(option);
}

inline const std::string Iac = Byte(TelnetIac);
inline const std::string Sb = Iac + Byte(TelnetSb);
inline const std::string Se = Iac + Byte(TelnetSe);
inline const std::string Nop = Iac + Byte(241);

// High byte first: 80 by 25 is Naws(0, 80, 0, 25).
inline std::string Naws(unsigned char w1, unsigned char w0, unsigned char h1, unsigned char h0) {
    return Sb + Byte(TelnetNaws) + Byte(w1) + Byte(w0) + Byte(h1) + Byte(h0) + Se;
}

inline const std::string SendTerminalType = Sb + Byte(TelnetTtype) + Byte(1) + Se;

inline const char* Name(TelnetSwitch s) {
    switch (s) {
    case TelnetSwitch::Off:
        return "Off";
    case TelnetSwitch::On:
        return "On";
    default:
        return "Asked";
    }
}

// GoogleTest picks this up to show a state by name.
inline void PrintTo(TelnetSwitch s, std::ostream* os) {
    *os << Name(s);
}

inline constexpr unsigned char kStatus = 5;
inline constexpr TelnetSwitch kOn = TelnetSwitch::On;
inline constexpr TelnetSwitch kOff = TelnetSwitch::Off;
