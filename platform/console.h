#pragma once
// The sysop's terminal: the console mirror, direct screen writes and the local
// keyboard. There may be none (a BBS that starts the module without one).
#include <string>
#include <string_view>

// Screen bytes read as the plain lines a script or a log file wants: no
// escape sequence, a cleared screen or a cursor move ends the line begun,
// trailing blanks go.
struct PlainLines {
    std::string line;       // the current line, not yet gone out
    bool lineBegun = false; // part of the current line has gone out
    enum { Text, Escape, Sequence } at = Text;
};
void PlainAppend(PlainLines& plain, std::string_view bytes, std::string& out);
// What the current line holds goes out, so a question stands before its answer.
void PlainFlush(PlainLines& plain, std::string& out);
// The line begun, ended.
void PlainEnd(PlainLines& plain, std::string& out);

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

// Standard output as console when it is a terminal, standard input as
// keyboard; neither a terminal another process holds as its console.
void LocalConsoleOpen(LocalConsole& console);
// A sysop's run (help, INSTALL, UNINSTALL) with no terminal as console: its
// texts go to standard output as plain lines, its answers come from standard
// input as they are.
void LocalConsoleForSysop(LocalConsole& console);
// The last line ended and everything written gone out.
void LocalConsoleClose(LocalConsole& console);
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
