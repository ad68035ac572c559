#pragma once
// The sysop's terminal: the console mirror, direct screen writes and the local
// keyboard. There may be none (a BBS that starts the module without one).
#include <string>

struct LocalConsole {
    int out = -1;
    bool utf8 = false; // CP437 bytes become their UTF-8 glyphs
    std::string pending;

    int keyboard = -1;
    bool keyboardIsTty = false;
    bool keyboardEnded = false;
    bool afterCarriageReturn = false;
    std::string keyBytes;
};

// Standard output as console when it is a terminal, standard input as keyboard.
void LocalConsoleOpen(LocalConsole& console);
// The caller's line takes the standard streams: the console becomes /dev/tty
// when that is another terminal than the line, else there is none. What was
// written but not yet shown goes to the new console, never to the caller.
void LocalConsoleLeaveStdio(LocalConsole& console);
void LocalConsoleWrite(LocalConsole& console, const std::string& bytes);
void LocalConsoleFlush(LocalConsole& console);
// Reads what the keyboard has, waiting at most timeoutMs; notes when it never can again.
void LocalConsoleRead(LocalConsole& console, int timeoutMs);
// One key: "", one byte, or 0 and a scan code.
std::string LocalConsoleKey(LocalConsole& console);
