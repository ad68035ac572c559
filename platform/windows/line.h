#pragma once
// The caller's line on Windows: a socket or a serial port handed on by the
// BBS (DOOR32.SYS), a COM port by name, or the standard handles when they are
// a pipe or a socket. Once open, each is read and written without ever
// blocking past the give-up, like the Linux line.
#include <memory>

#include "platform/line.h"
#include "platform/windows/api.h"
#include "platform/windows/reader.h"

struct Line : LineProtocol {
    enum Kind { Socket, Serial, Pipe } kind = Socket;
    SOCKET socket = INVALID_SOCKET; // the module's own duplicate of the BBS's
    HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE;
    // What a pipe has brought, read on a thread; none where the pipe is
    // asked what it holds instead (one duplex pipe as input and output).
    std::shared_ptr<ByteStream> pipe;
    bool ownsHandle = false; // a COM port this run opened itself
    bool winsock = false;    // WSAStartup was called
    // A serial port's settings before this run changed them.
    bool serialChanged = false;
    DCB dcbBefore{};
    COMMTIMEOUTS timeoutsBefore{};
    bool modemLines = false; // the port told its carrier at the start
};

// Waits up to `seconds` for bytes on the line (when `forRead`; may be null),
// a key at `keyboard` (may be null) or an ending request.
void LineWait(Line* line, bool forRead, HANDLE keyboard, double seconds);
