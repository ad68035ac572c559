#pragma once
// The caller's line on Windows: a socket or a serial port handed on by the
// BBS (DOOR32.SYS), a COM port by name, or the standard handles when they are
// a pipe or a socket. Once open, each is read and written without ever
// blocking past the give-up, like the Linux line.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/cp437.h"
#include "platform/line.h"
#include "platform/platform.h"
#include "platform/telnet.h"
#include "platform/windows/api.h"
#include "platform/windows/reader.h"

struct WinLine {
    enum Kind { Socket, Serial, Pipe } kind = Socket;
    SOCKET socket = INVALID_SOCKET; // the module's own duplicate of the BBS's
    HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE;
    std::shared_ptr<ByteStream> pipe; // what a pipe has brought, read on a thread
    bool ownsHandle = false;          // a COM port this run opened itself
    bool winsock = false;             // WSAStartup was called
    // A serial port's settings before this run changed them.
    bool serialChanged = false;
    DCB dcbBefore{};
    COMMTIMEOUTS timeoutsBefore{};

    bool telnet = false;
    TelnetState telnetState;
    bool utf8 = false;
    bool standIns = false;
    Utf8Reader utf8Reader;
    double lateAnswerUntil = 0;

    bool lost = false;
    bool stalled = false;
    std::string outBytes;
    std::string keys;
};

WinLine WinLineOpen(int port, const LineSetting& setting, int32_t dropSpeed);
void WinLineClose(WinLine& line);
void WinLineSend(WinLine& line, unsigned char byte);
bool WinLineFlush(WinLine& line, double giveUpSeconds);
void WinLineReceive(WinLine& line);
bool WinLineAwaitKeys(WinLine& line, double seconds);
void WinLineProbeCarrier(WinLine& line);
struct WinTerminalLook {
    bool utf8 = false;
    bool lowGlyphs = true;
};
WinTerminalLook WinLineAskTerminal(WinLine& line, double seconds);
void WinLineAwaitTelnetAnswers(WinLine& line, double seconds);
// Waits up to `seconds` for bytes on the line (when `forRead`), a key at
// `keyboard` (may be null) or an ending request.
void WinLineWait(WinLine* line, bool forRead, HANDLE keyboard, double seconds);
