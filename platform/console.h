#pragma once
// The sysop's terminal: the console mirror, direct screen writes and the local
// keyboard. There may be none (a BBS that starts the module without one).
#include <cstddef>
#include <memory>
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

// The bytes a terminal's screen takes: a form feed becomes a cleared screen.
std::string ScreenBytes(std::string_view bytes);
// How much of `bytes` may go to the screen now without cutting an escape
// sequence (ESC [ ... its final byte) in two: a console that gets the halves
// in two writes may show the first as text. The rest waits for what follows.
size_t WholeSequencesLength(std::string_view bytes);

// Each system's console (platform/<system>/console.h).
struct LocalConsole;
struct LocalConsoleDelete {
    void operator()(LocalConsole* console) const;
};
using OwnedConsole = std::unique_ptr<LocalConsole, LocalConsoleDelete>;
OwnedConsole LocalConsoleNew();

// Standard output as console when it is a terminal, standard input as
// keyboard; neither a terminal another process holds as its console.
void LocalConsoleOpen(LocalConsole& console);
// A sysop's run (help, INSTALL, UNINSTALL) with no terminal as console: its
// texts go to standard output as plain lines, its answers come from standard
// input as they are.
void LocalConsoleForSysop(LocalConsole& console);
// The last line ended and everything written gone out.
void LocalConsoleClose(LocalConsole& console);
// The caller's line takes the standard streams: the console becomes another
// terminal than the line (/dev/tty, the process's own console window) when
// there is one, else there is none. What was written but not yet shown goes
// to the new console, never to the caller.
void LocalConsoleLeaveStdio(LocalConsole& console);
void LocalConsoleWrite(LocalConsole& console, const std::string& bytes);
void LocalConsoleFlush(LocalConsole& console);
// One key: "", one byte, or 0 and a scan code.
std::string LocalConsoleKey(LocalConsole& console);
// Keys read and not yet taken.
bool LocalConsoleHasKeys(const LocalConsole& console);
// No key can come any more, and none waits.
bool LocalConsoleInputEnded(const LocalConsole& console);
// There is a screen the sysop sees.
bool LocalConsoleShown(const LocalConsole& console);
