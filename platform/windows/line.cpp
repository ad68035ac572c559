// The caller's line on Windows. A socket handed on by the BBS is never used
// as it is: WSADuplicateSocket to this process and WSASocket on the protocol
// information give the module a socket of its own on the same connection,
// which it may close, and on which every call works (wine lets an inherited
// handle recv and select but fails its send). Nothing of the BBS's socket
// is changed: no blocking mode is set (it would be shared), readiness is
// asked of select before each recv and send. A serial port gets 8N1 and
// timeouts that make every read and write return at once; its settings
// before are given back. A port whose status calls fail (a virtual or
// bridged port gone) has hung up: ClearCommError's always, the modem
// status's where the port told it at the start (a pty behind wine never
// does, and is watched by its reads). One duplex pipe as standard input and
// output is asked what it holds (PeekNamedPipe) rather than read on a
// thread: a blocking read of a handle holds up every write of the same
// handle. The BBS's handles are never closed.
#include "platform/windows/line.h"

#include <algorithm>
#include <limits>

#include "platform/clock.h"
#include "platform/inherited.h"
#include "platform/signals.h"

namespace {

// No wait takes a socket, a serial port and the console at once: the line is
// looked at this often while the console's keys are waited for, and every
// wait ends within the longer one of an ending request.
constexpr double KeyboardSlice = 0.01;
constexpr double EndSlice = 0.05;
constexpr size_t SendChunk = 4096;

std::string SocketError(int error) {
    return ErrorText(static_cast<DWORD>(error));
}

// The module's own socket on the connection `given` names; the error when
// `given` is no socket.
int AdoptSocket(Line& line, SOCKET given) {
    if (!line.winsock) {
        WSADATA data{};
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return WSASYSNOTREADY;
        line.winsock = true;
    }
    WSAPROTOCOL_INFOW info{};
    if (WSADuplicateSocketW(given, GetCurrentProcessId(), &info) != 0) return WSAGetLastError();
    const SOCKET own = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info,
                                  0, WSA_FLAG_OVERLAPPED);
    if (own == INVALID_SOCKET) return WSAGetLastError();
    // Not to be handed on to anything this process might start.
    SetHandleInformation(reinterpret_cast<HANDLE>(own), HANDLE_FLAG_INHERIT, 0);
    line.kind = Line::Socket;
    line.socket = own;
    return 0;
}

// 8N1 and reads that return what has come at once; the speed as the BBS left
// it unless the drop file's is asked for.
bool AdoptSerial(Line& line, HANDLE port, const LineSetting& setting, int32_t dropSpeed) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    COMMTIMEOUTS timeouts{};
    if (!GetCommState(port, &dcb) || !GetCommTimeouts(port, &timeouts)) return false;
    line.kind = Line::Serial;
    line.in = line.out = port;
    DWORD status = 0;
    line.modemLines = GetCommModemStatus(port, &status) != 0;
    line.dcbBefore = dcb;
    line.timeoutsBefore = timeouts;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (setting.speed == LineSpeed::Drop && dropSpeed > 0)
        dcb.BaudRate = static_cast<DWORD>(dropSpeed);
    COMMTIMEOUTS now{};
    now.ReadIntervalTimeout = MAXDWORD;
    now.WriteTotalTimeoutConstant = 100;
    line.serialChanged = true;
    SetCommState(port, &dcb);
    SetCommTimeouts(port, &now);
    return true;
}

// A read or write of a serial port, whether the BBS opened it overlapped or
// not; the bytes it moved, or -1.
long SerialTransfer(HANDLE port, char* data, DWORD size, bool write) {
    OVERLAPPED at{};
    OwnHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    at.hEvent = done.handle;
    DWORD moved = 0;
    const BOOL ok =
        write ? WriteFile(port, data, size, &moved, &at) : ReadFile(port, data, size, &moved, &at);
    if (!ok) {
        if (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(port, &at, &moved, TRUE))
            return -1;
    }
    return static_cast<long>(moved);
}

bool SocketReady(SOCKET s, bool write, double seconds) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval wait{};
    const long us = static_cast<long>(std::max(0.0, seconds) * 1e6);
    wait.tv_sec = us / 1000000;
    wait.tv_usec = us % 1000000;
    const int n =
        write ? select(0, nullptr, &set, nullptr, &wait) : select(0, &set, nullptr, nullptr, &wait);
    return n > 0;
}

// Bytes waiting on the line, or a hang-up to be read; false when neither.
bool Readable(Line& line) {
    switch (line.kind) {
    case Line::Socket:
        return SocketReady(line.socket, false, 0);
    case Line::Serial: {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(line.in, &errors, &status)) line.lost = true;
        return line.lost || status.cbInQue > 0;
    }
    case Line::Pipe: {
        if (line.pipe) return WaitForSingleObject(line.pipe->ready, 0) == WAIT_OBJECT_0;
        DWORD waiting = 0;
        if (!PeekNamedPipe(line.in, nullptr, 0, nullptr, &waiting, nullptr)) line.lost = true;
        return line.lost || waiting > 0;
    }
    }
    return false;
}

void OpenHandle(Line& line, int port, const LineSetting& setting, int64_t number,
                bool socketExpected, int32_t dropSpeed) {
    const std::string of = setting.door32.file.empty() ? "handle " + std::to_string(number) + ": "
                                                       : "handle " + std::to_string(number) +
                                                             " of " + setting.door32.file + ": ";
    if (number < 0) LineFail(port, setting, of + "not a handle number");
    // A 32-bit program's handles are 32 bits: one cut short would be another.
    if (static_cast<uint64_t>(number) > std::numeric_limits<uintptr_t>::max())
        LineFail(port, setting, of + "beyond what a handle of a 32-bit program holds");
    if (!InheritedHandle(number)) LineFail(port, setting, of + NotInherited);
    const auto value = static_cast<uintptr_t>(number);
    const int socketError = AdoptSocket(line, static_cast<SOCKET>(value));
    if (socketError == 0) return;
    const auto handle = reinterpret_cast<HANDLE>(value);
    if (!socketExpected && AdoptSerial(line, handle, setting, dropSpeed)) return;
    LineFail(port, setting,
             of + (socketExpected ? "not the caller's socket: " + SocketError(socketError)
                                  : "neither a socket nor a serial port"));
}

void OpenDevice(Line& line, int port, const LineSetting& setting, const std::string& device,
                int32_t dropSpeed) {
    LineSetting named = setting;
    named.device = device;
    // COM10 and up are only found under the device namespace's name.
    const std::string path = device.rfind("\\\\.\\", 0) == 0 ? device : "\\\\.\\" + device;
    HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) LineFail(port, named, ErrorText(GetLastError()));
    if (!AdoptSerial(line, handle, setting, dropSpeed)) {
        CloseHandle(handle);
        LineFail(port, named, "not a serial port");
    }
    line.ownsHandle = true;
}

void OpenStandardStreams(Line& line, int port, const LineSetting& setting) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (in == INVALID_HANDLE_VALUE || in == nullptr || out == INVALID_HANDLE_VALUE ||
        out == nullptr)
        LineFail(port, setting, "a standard handle is closed");
    if (AdoptSocket(line, reinterpret_cast<SOCKET>(in)) == 0) return;
    if (GetFileType(in) != FILE_TYPE_PIPE || GetFileType(out) != FILE_TYPE_PIPE)
        LineFail(port, setting, "the standard handles are neither a socket nor pipes");
    line.kind = Line::Pipe;
    line.in = in;
    line.out = out;
    DWORD waiting = 0;
    if (in != out || !PeekNamedPipe(in, nullptr, 0, nullptr, &waiting, nullptr))
        line.pipe = StartReading(in);
}

} // namespace

std::string DefaultPortDevice(int port) {
    return "COM" + std::to_string(port);
}

Line LineOpen(int port, const LineSetting& setting, int32_t dropSpeed) {
    Line line;
    const LineChoice choice = ChooseLine(port, setting);
    try {
        switch (choice.kind) {
        case LineKind::StandardStreams:
            OpenStandardStreams(line, port, setting);
            break;
        case LineKind::Door32:
            if (setting.door32.comm == Door32Comm::Local)
                LineFail(port, setting,
                         setting.door32.file + " says the call is local, without a line");
            OpenHandle(line, port, setting, setting.door32.handle,
                       setting.door32.comm == Door32Comm::Telnet, dropSpeed);
            break;
        case LineKind::Descriptor:
            OpenHandle(line, port, setting, choice.descriptor, false, dropSpeed);
            break;
        case LineKind::Device:
            OpenDevice(line, port, setting, choice.device, dropSpeed);
            break;
        }
    } catch (...) {
        LineClose(line);
        throw;
    }
    ChooseTelnet(line, choice, setting, line.kind == Line::Socket);
    return line;
}

void LineClose(Line& line) {
    if (line.serialChanged) {
        SetCommState(line.in, &line.dcbBefore);
        SetCommTimeouts(line.in, &line.timeoutsBefore);
        line.serialChanged = false;
    }
    if (line.ownsHandle) CloseHandle(line.in);
    line.ownsHandle = false;
    if (line.socket != INVALID_SOCKET) closesocket(line.socket);
    line.socket = INVALID_SOCKET;
    if (line.winsock) WSACleanup();
    line.winsock = false;
    line.in = line.out = INVALID_HANDLE_VALUE;
}

size_t LineWriteSome(Line& line, const char* data, size_t size, double seconds) {
    char* from = const_cast<char*>(data);
    const auto chunk = static_cast<DWORD>(std::min(size, SendChunk));
    long n = 0;
    if (line.kind == Line::Socket) {
        // A full window holds the send off; the wait is cut short so an
        // ending request is looked at.
        if (!SocketReady(line.socket, true, std::min(seconds, EndSlice))) return 0;
        n = send(line.socket, from, static_cast<int>(chunk), 0);
    } else if (line.kind == Line::Serial) {
        n = SerialTransfer(line.out, from, chunk, true);
        if (n == 0) LineProbeCarrier(line);
    } else {
        DWORD written = 0;
        n = WriteFile(line.out, from, chunk, &written, nullptr) ? static_cast<long>(written) : -1;
    }
    if (n < 0) line.lost = true; // reset, a broken pipe, a port gone: the caller hung up
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void LineReceive(Line& line) {
    if (line.lost) return;
    char buffer[4096];
    long n = 0;
    switch (line.kind) {
    case Line::Socket:
        if (!SocketReady(line.socket, false, 0)) return;
        n = recv(line.socket, buffer, sizeof buffer, 0);
        if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) return;
        break;
    case Line::Serial: {
        n = SerialTransfer(line.in, buffer, sizeof buffer, false);
        if (n == 0) return;
        break;
    }
    case Line::Pipe: {
        if (!line.pipe) {
            DWORD waiting = 0, got = 0;
            if (!PeekNamedPipe(line.in, nullptr, 0, nullptr, &waiting, nullptr)) break;
            if (waiting == 0) return;
            // No more than the pipe holds: the read returns at once.
            n = ReadFile(line.in, buffer, std::min<DWORD>(waiting, sizeof buffer), &got, nullptr)
                    ? static_cast<long>(got)
                    : -1;
            break;
        }
        bool ended = false;
        const std::string arrived = TakeBytes(*line.pipe, ended);
        if (!arrived.empty()) DecodeArrived(line, arrived);
        if (ended) line.lost = true;
        return;
    }
    }
    if (n > 0) {
        DecodeArrived(line, std::string_view(buffer, static_cast<size_t>(n)));
        return;
    }
    line.lost = true;
}

void LineWaitReadable(Line& line, double seconds) {
    LineWait(&line, true, nullptr, seconds);
}

void LineProbeCarrier(Line& line) {
    if (line.lost) return;
    if (line.kind == Line::Socket) {
        // A readable socket with nothing to read has been closed by the caller.
        if (!SocketReady(line.socket, false, 0)) return;
        char byte = 0;
        const int n = recv(line.socket, &byte, 1, MSG_PEEK);
        if (n == 0 || (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK)) line.lost = true;
    } else if (line.kind == Line::Serial) {
        DWORD errors = 0, status = 0;
        COMSTAT queued{};
        if (!ClearCommError(line.in, &errors, &queued)) line.lost = true;
        if (line.modemLines && (!GetCommModemStatus(line.in, &status) || !(status & MS_RLSD_ON)))
            line.lost = true;
    } else if (!line.pipe) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(line.in, nullptr, 0, nullptr, &waiting, nullptr)) line.lost = true;
    } else {
        // The caller's end of a pipe shows only once what came before is read.
        std::lock_guard<std::mutex> hold(line.pipe->lock);
        if (line.pipe->ended && line.pipe->bytes.empty()) line.lost = true;
    }
}

LineProtocol& ProtocolOf(Line& line) {
    return line;
}

void LineDelete::operator()(Line* line) const {
    delete line;
}

OwnedLine LineOpenOwned(int port, const LineSetting& setting, int32_t dropSpeed) {
    return OwnedLine(new Line(LineOpen(port, setting, dropSpeed)));
}

void LineWait(Line* line, bool forRead, HANDLE keyboard, double seconds) {
    HANDLE waits[2] = {EndEvent(), keyboard};
    const DWORD count = keyboard ? 2 : 1;
    const double deadline = MonotonicSeconds() + seconds;
    const bool watchLine = line && forRead && !line->lost;
    for (;;) {
        const double left = deadline - MonotonicSeconds();
        if (watchLine && Readable(*line)) return;
        if (left <= 0) return;
        const double slice = watchLine ? std::min(left, keyboard ? KeyboardSlice : EndSlice) : left;
        if (watchLine && line->kind == Line::Pipe && line->pipe) {
            HANDLE all[3] = {EndEvent(), line->pipe->ready, keyboard};
            WaitForMultipleObjects(keyboard ? 3 : 2, all, FALSE,
                                   static_cast<DWORD>(PollMilliseconds(left)));
            return;
        }
        if (watchLine && line->kind == Line::Socket) {
            if (WaitForMultipleObjects(count, waits, FALSE, 0) != WAIT_TIMEOUT) return;
            if (SocketReady(line->socket, false, slice)) return;
            continue;
        }
        const DWORD ms = static_cast<DWORD>(PollMilliseconds(slice));
        if (WaitForMultipleObjects(count, waits, FALSE, ms) != WAIT_TIMEOUT) return;
    }
}
