#pragma once
// The sysop's terminal on Linux: standard output and input when they are a
// terminal this node may take, /dev/tty once the line has the standard
// streams, or none.
#include "platform/console.h"

struct LocalConsole {
    int out = -1;
    bool utf8 = false;  // CP437 bytes become their UTF-8 glyphs
    bool plain = false; // standard output, not a terminal
    PlainLines plainLines;
    std::string pending;

    int keyboard = -1;
    bool keyboardIsTty = false;
    bool keyboardEnded = false;
    bool afterCarriageReturn = false;
    std::string keyBytes;
};

// Reads what the keyboard has, waiting at most timeoutMs; notes when it never can again.
void LocalConsoleRead(LocalConsole& console, int timeoutMs);
