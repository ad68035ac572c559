#include "platform/linux/console.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>

#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/linux/terminal_claim.h"
#include "platform/linux/terminal_modes.h"

namespace {

// Keys one at a time with no echo, but Ctrl-C and Ctrl-\ still raise their
// signals, which end the run cleanly.
void KeyboardRaw(int fd) {
    if (!SaveTerminalMode(fd)) return;
    termios mode;
    if (tcgetattr(fd, &mode) != 0) return;
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    mode.c_iflag &= static_cast<tcflag_t>(~(ICRNL | IXON | INLCR));
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &mode);
}

// True when fd is this process's controlling terminal, which /dev/tty names.
bool IsControllingTerminal(int fd) {
    return isatty(fd) && tcgetsid(fd) == getsid(0);
}

void SetConsole(LocalConsole& console, int out) {
    console.out = out;
    SetRestoreConsole(out);
}

bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) >= 0;
}

// Not one another process holds, nor one whose foreground is another job: a
// shell's job control would stop this process at its first change of it.
bool TerminalToTake(int fd) {
    if (!isatty(fd)) return false;
    const pid_t foreground = tcgetpgrp(fd);
    if (foreground >= 0 && foreground != getpgrp()) return false;
    return ClaimTerminal(fd);
}

// The plain text the console holds, in the console's character set.
void TakePlain(LocalConsole& console, void (*take)(PlainLines&, std::string&)) {
    std::string text;
    take(console.plainLines, text);
    console.pending += console.utf8 ? Cp437ToUtf8(text) : text;
}

} // namespace

void LocalConsoleDelete::operator()(LocalConsole* console) const {
    delete console;
}

OwnedConsole LocalConsoleNew() {
    return OwnedConsole(new LocalConsole);
}

bool LocalConsoleHasKeys(const LocalConsole& console) {
    return !console.keyBytes.empty();
}

bool LocalConsoleInputEnded(const LocalConsole& console) {
    return console.keyBytes.empty() && (console.keyboard < 0 || console.keyboardEnded);
}

bool LocalConsoleShown(const LocalConsole& console) {
    return console.out >= 0;
}

void LocalConsoleOpen(LocalConsole& console) {
    std::setlocale(LC_CTYPE, "");
    console.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    if (TerminalToTake(STDOUT_FILENO)) SetConsole(console, STDOUT_FILENO);
    // Keys typed at another node's console are that node's.
    if (!IsOpen(STDIN_FILENO) || (isatty(STDIN_FILENO) && !TerminalToTake(STDIN_FILENO))) {
        console.keyboardEnded = true;
        return;
    }
    console.keyboard = STDIN_FILENO;
    console.keyboardIsTty = isatty(STDIN_FILENO);
    if (console.keyboardIsTty) KeyboardRaw(STDIN_FILENO);
}

void LocalConsoleForSysop(LocalConsole& console) {
    if (console.out >= 0 || !IsOpen(STDOUT_FILENO)) return;
    console.out = STDOUT_FILENO;
    console.plain = true;
}

void LocalConsoleClose(LocalConsole& console) {
    if (console.plain) TakePlain(console, PlainEnd);
    LocalConsoleFlush(console);
}

void LocalConsoleLeaveStdio(LocalConsole& console) {
    RestoreTerminalMode(STDIN_FILENO);
    // The standard streams are the caller's now, no longer anyone's console.
    ReleaseTerminal(STDIN_FILENO);
    ReleaseTerminal(STDOUT_FILENO);
    // Under forkpty the controlling terminal is the caller's own pty: /dev/tty
    // then reaches the caller, so there is no console at all.
    int tty = -1;
    if (!IsControllingTerminal(STDIN_FILENO) && !IsControllingTerminal(STDOUT_FILENO))
        tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0 && !TerminalToTake(tty)) {
        close(tty);
        tty = -1;
    }
    SetConsole(console, tty);
    console.keyboard = tty;
    console.keyboardIsTty = tty >= 0;
    console.keyboardEnded = tty < 0;
    console.keyBytes.clear();
    if (tty >= 0) {
        KeyboardRaw(tty);
    } else {
        console.pending.clear();
    }
}

void LocalConsoleFlush(LocalConsole& console) {
    if (console.plain) TakePlain(console, PlainFlush);
    size_t done = 0;
    while (console.out >= 0 && done < console.pending.size()) {
        ssize_t n =
            write(console.out, console.pending.data() + done, console.pending.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{console.out, POLLOUT, 0};
            if (poll(&p, 1, 100) <= 0) break; // a stuck sysop terminal never holds up the call
            continue;
        }
        if (n <= 0) {
            SetConsole(console, -1); // the sysop's terminal is gone; the call goes on
            break;
        }
        done += static_cast<size_t>(n);
    }
    console.pending.clear();
}

void LocalConsoleWrite(LocalConsole& console, const std::string& bytes) {
    if (console.out < 0) return;
    if (console.plain) {
        std::string text;
        PlainAppend(console.plainLines, bytes, text);
        console.pending += console.utf8 ? Cp437ToUtf8(text) : text;
        if (console.pending.size() >= 4096) LocalConsoleFlush(console);
        return;
    }
    const std::string text = ScreenBytes(bytes);
    console.pending += console.utf8 ? Cp437ToUtf8(text) : text;
    if (console.pending.size() >= 4096) LocalConsoleFlush(console);
}

void LocalConsoleRead(LocalConsole& console, int timeoutMs) {
    if (console.keyboard < 0 || console.keyboardEnded) return;
    pollfd p{console.keyboard, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return;
    char buffer[256];
    ssize_t n = read(console.keyboard, buffer, sizeof buffer);
    if (n > 0) {
        console.keyBytes.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        console.keyboardEnded = true;
    }
}

std::string LocalConsoleKey(LocalConsole& console) {
    if (console.keyBytes.empty()) LocalConsoleRead(console, 0);
    if (console.keyBytes.empty()) return "";
    if (!console.keyboardIsTty) {
        // A script's lines: the line end is Enter, a CR LF pair one Enter.
        char c = console.keyBytes.front();
        console.keyBytes.erase(0, 1);
        bool pairedLineFeed = c == '\n' && console.afterCarriageReturn;
        console.afterCarriageReturn = c == '\r';
        if (pairedLineFeed) return LocalConsoleKey(console);
        return std::string(1, c == '\n' ? '\r' : c);
    }
    for (;;) {
        DecodedKey decoded = DecodeKey(console.keyBytes, false);
        if (decoded.consumed == 0) {
            // The rest of an escape sequence is on its way from the terminal.
            LocalConsoleRead(console, 25);
            decoded = DecodeKey(console.keyBytes, true);
        }
        console.keyBytes.erase(0, decoded.consumed > 0 ? decoded.consumed : 1);
        if (!decoded.key.empty() || console.keyBytes.empty()) return decoded.key;
    }
}
