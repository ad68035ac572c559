// The caller's line on Windows. A socket handed on by the BBS is never used
// as it is: WSADuplicateSocket to this process and WSASocket on the protocol
// information give the module a socket of its own on the same connection,
// which it may close, and on which every call works (wine lets an inherited
// handle recv and select but fails its send). Nothing of the BBS's socket
// is changed: no blocking mode is set (it would be shared), readiness is
// asked of select before each recv and send. A serial port gets 8N1 and
// timeouts that make every read and write return at once; its settings
// before are given back. The BBS's handles are never closed.
#include "platform/windows/line.h"

#include <algorithm>
#include <limits>

#include "platform/clock.h"
#include "platform/inherited.h"
#include "platform/line_choice.h"
#include "platform/line_keys.h"
#include "platform/signals.h"

namespace {

// A slow link's answer to the encoding question may come this long after it.
constexpr double LateAnswerSeconds = 10;
// No wait takes a socket, a serial port and the console at once: the line is
// looked at this often while the console's keys are waited for, and every
// wait ends within the longer one of an ending request.
constexpr double KeyboardSlice = 0.01;
constexpr double EndSlice = 0.05;
constexpr size_t SendChunk = 4096;

[[noreturn]] void Fail(int port, const LineSetting& setting, const std::string& reason) {
    throw Failure("Port" + std::to_string(port) + " = " + setting.device + ": " + reason);
}

std::string SocketError(int error) {
    return ErrorText(static_cast<DWORD>(error));
}

// The module's own socket on the connection `given` names; the error when
// `given` is no socket.
int AdoptSocket(WinLine& line, SOCKET given) {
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
    line.kind = WinLine::Socket;
    line.socket = own;
    return 0;
}

// 8N1 and reads that return what has come at once; the speed as the BBS left
// it unless the drop file's is asked for.
bool AdoptSerial(WinLine& line, HANDLE port, const LineSetting& setting, int32_t dropSpeed) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    COMMTIMEOUTS timeouts{};
    if (!GetCommState(port, &dcb) || !GetCommTimeouts(port, &timeouts)) return false;
    line.kind = WinLine::Serial;
    line.in = line.out = port;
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
bool Readable(WinLine& line) {
    switch (line.kind) {
    case WinLine::Socket:
        return SocketReady(line.socket, false, 0);
    case WinLine::Serial: {
        DWORD errors = 0;
        COMSTAT status{};
        return !ClearCommError(line.in, &errors, &status) || status.cbInQue > 0;
    }
    case WinLine::Pipe:
        return WaitForSingleObject(line.pipe->ready, 0) == WAIT_OBJECT_0;
    }
    return false;
}

void Queue(WinLine& line, std::string_view bytes) {
    if (line.telnet) {
        TelnetPut(line.telnetState, bytes, line.outBytes);
    } else {
        line.outBytes += bytes;
    }
}

void OpenHandle(WinLine& line, int port, const LineSetting& setting, int64_t number,
                bool socketExpected, int32_t dropSpeed) {
    const std::string of = setting.door32.file.empty() ? "handle " + std::to_string(number) + ": "
                                                       : "handle " + std::to_string(number) +
                                                             " of " + setting.door32.file + ": ";
    if (number < 0) Fail(port, setting, of + "not a handle number");
    // A 32-bit program's handles are 32 bits: one cut short would be another.
    if (static_cast<uint64_t>(number) > std::numeric_limits<uintptr_t>::max())
        Fail(port, setting, of + "beyond what a handle of a 32-bit program holds");
    if (!InheritedHandle(number)) Fail(port, setting, of + NotInherited);
    const auto value = static_cast<uintptr_t>(number);
    const int socketError = AdoptSocket(line, static_cast<SOCKET>(value));
    if (socketError == 0) return;
    const auto handle = reinterpret_cast<HANDLE>(value);
    if (!socketExpected && AdoptSerial(line, handle, setting, dropSpeed)) return;
    Fail(port, setting,
         of + (socketExpected ? "not the caller's socket: " + SocketError(socketError)
                              : "neither a socket nor a serial port"));
}

void OpenDevice(WinLine& line, int port, const LineSetting& setting, const std::string& device,
                int32_t dropSpeed) {
    LineSetting named = setting;
    named.device = device;
    // COM10 and up are only found under the device namespace's name.
    const std::string path = device.rfind("\\\\.\\", 0) == 0 ? device : "\\\\.\\" + device;
    HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) Fail(port, named, ErrorText(GetLastError()));
    if (!AdoptSerial(line, handle, setting, dropSpeed)) {
        CloseHandle(handle);
        Fail(port, named, "not a serial port");
    }
    line.ownsHandle = true;
}

void OpenStandardStreams(WinLine& line, int port, const LineSetting& setting) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (in == INVALID_HANDLE_VALUE || in == nullptr || out == INVALID_HANDLE_VALUE ||
        out == nullptr)
        Fail(port, setting, "a standard handle is closed");
    if (AdoptSocket(line, reinterpret_cast<SOCKET>(in)) == 0) return;
    if (GetFileType(in) != FILE_TYPE_PIPE || GetFileType(out) != FILE_TYPE_PIPE)
        Fail(port, setting, "the standard handles are neither a socket nor pipes");
    line.kind = WinLine::Pipe;
    line.in = in;
    line.out = out;
    line.pipe = StartReading(in);
}

} // namespace

std::string DefaultPortDevice(int port) {
    return "COM" + std::to_string(port);
}

WinLine WinLineOpen(int port, const LineSetting& setting, int32_t dropSpeed) {
    WinLine line;
    const LineChoice choice = ChooseLine(port, setting);
    try {
        switch (choice.kind) {
        case LineKind::StandardStreams:
            OpenStandardStreams(line, port, setting);
            break;
        case LineKind::Door32:
            if (setting.door32.comm == Door32Comm::Local)
                Fail(port, setting,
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
        WinLineClose(line);
        throw;
    }
    const bool callersTelnet =
        choice.kind == LineKind::Door32 && setting.door32.comm == Door32Comm::Telnet;
    const bool socket = line.kind == WinLine::Socket;
    line.telnet = setting.telnet == TelnetMode::Yes ||
                  (setting.telnet == TelnetMode::Auto && (socket || callersTelnet));
    line.telnetState.peerSpeaksTelnet = setting.telnet == TelnetMode::Yes || callersTelnet;
    return line;
}

void WinLineClose(WinLine& line) {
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

void WinLineSend(WinLine& line, unsigned char byte) {
    if (line.standIns) byte = Cp437StandIn(byte);
    const char c = static_cast<char>(byte);
    const std::string_view cp437(&c, 1);
    Queue(line, line.utf8 ? std::string_view(Cp437ToUtf8(cp437)) : cp437);
}

bool WinLineFlush(WinLine& line, double giveUpSeconds) {
    if (line.telnet) TelnetSettle(line.telnetState, line.outBytes);
    double lastProgress = MonotonicSeconds();
    size_t done = 0;
    while (done < line.outBytes.size()) {
        if (line.lost || line.stalled || EndSignalled()) break;
        const double left = giveUpSeconds - (MonotonicSeconds() - lastProgress);
        if (left <= 0) {
            line.stalled = true;
            break;
        }
        char* from = line.outBytes.data() + done;
        const size_t size = std::min(line.outBytes.size() - done, SendChunk);
        long n = 0;
        if (line.kind == WinLine::Socket) {
            // The caller not taking bytes (a full window) holds the send off,
            // never past a hang-up, an ending request or the give-up.
            if (!SocketReady(line.socket, true, std::min(left, EndSlice))) continue;
            n = send(line.socket, from, static_cast<int>(size), 0);
        } else if (line.kind == WinLine::Serial) {
            n = SerialTransfer(line.out, from, static_cast<DWORD>(size), true);
        } else {
            DWORD written = 0;
            n = WriteFile(line.out, from, static_cast<DWORD>(size), &written, nullptr)
                    ? static_cast<long>(written)
                    : -1;
        }
        if (n > 0) {
            done += static_cast<size_t>(n);
            lastProgress = MonotonicSeconds();
        } else if (n < 0) {
            line.lost = true; // reset, a broken pipe, a port gone: the caller hung up
        } else if (line.kind == WinLine::Serial) {
            WinLineProbeCarrier(line);
        }
    }
    const bool complete = done == line.outBytes.size();
    line.outBytes.clear();
    return complete;
}

void WinLineReceive(WinLine& line) {
    if (line.lost) return;
    char buffer[4096];
    long n = 0;
    switch (line.kind) {
    case WinLine::Socket:
        if (!SocketReady(line.socket, false, 0)) return;
        n = recv(line.socket, buffer, sizeof buffer, 0);
        if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) return;
        break;
    case WinLine::Serial: {
        n = SerialTransfer(line.in, buffer, sizeof buffer, false);
        if (n == 0) return;
        break;
    }
    case WinLine::Pipe: {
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

bool WinLineAwaitKeys(WinLine& line, double seconds) {
    const size_t before = line.keys.size();
    const double deadline = MonotonicSeconds() + seconds;
    while (line.keys.size() == before && !line.lost && !EndSignalled()) {
        const double left = deadline - MonotonicSeconds();
        if (left <= 0) break;
        WinLineWait(&line, true, nullptr, left);
        WinLineReceive(line);
    }
    return line.keys.size() > before;
}

void WinLineProbeCarrier(WinLine& line) {
    if (line.lost) return;
    if (line.kind == WinLine::Socket) {
        // A readable socket with nothing to read has been closed by the caller.
        if (!SocketReady(line.socket, false, 0)) return;
        char byte = 0;
        const int n = recv(line.socket, &byte, 1, MSG_PEEK);
        if (n == 0 || (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK)) line.lost = true;
    } else if (line.kind == WinLine::Serial) {
        DWORD status = 0;
        if (GetCommModemStatus(line.in, &status) && !(status & MS_RLSD_ON)) line.lost = true;
    } else {
        // The caller's end of a pipe shows only once what came before is read.
        std::lock_guard<std::mutex> hold(line.pipe->lock);
        if (line.pipe->ended && line.pipe->bytes.empty()) line.lost = true;
    }
}

WinTerminalLook WinLineAskTerminal(WinLine& line, double seconds) {
    // An e acute is one column on a UTF-8 terminal and two glyphs elsewhere;
    // the face 0x02 after it one more column only where it is drawn.
    Queue(line, "\r\xC3\xA9\x02\x1b[6n");
    if (!WinLineFlush(line, seconds)) return {};
    const double deadline = MonotonicSeconds() + seconds;
    int column = 0;
    while (column == 0 && !line.lost && !EndSignalled()) {
        WinLineReceive(line);
        if (!line.outBytes.empty()) WinLineFlush(line, seconds);
        column = TakeCursorReport(line.keys);
        const double left = deadline - MonotonicSeconds();
        if (column != 0 || left <= 0) break;
        WinLineWait(&line, true, nullptr, left);
    }
    Queue(line, "\r   \r");
    if (column == 0) line.lateAnswerUntil = MonotonicSeconds() + LateAnswerSeconds;
    return {column == 2, column != 3};
}

void WinLineAwaitTelnetAnswers(WinLine& line, double seconds) {
    if (!WinLineFlush(line, seconds)) return;
    const double deadline = MonotonicSeconds() + seconds;
    while (!TelnetAnswered(line.telnetState) && !line.lost && !EndSignalled()) {
        const double left = deadline - MonotonicSeconds();
        if (left <= 0) break;
        WinLineWait(&line, true, nullptr, left);
        WinLineReceive(line);
        if (!line.outBytes.empty() && !WinLineFlush(line, seconds)) break;
    }
}

void WinLineWait(WinLine* line, bool forRead, HANDLE keyboard, double seconds) {
    HANDLE waits[2] = {EndEvent(), keyboard};
    const DWORD count = keyboard ? 2 : 1;
    const double deadline = MonotonicSeconds() + seconds;
    const bool watchLine = line && forRead && !line->lost;
    for (;;) {
        const double left = deadline - MonotonicSeconds();
        if (watchLine && Readable(*line)) return;
        if (left <= 0) return;
        const double slice = watchLine ? std::min(left, keyboard ? KeyboardSlice : EndSlice) : left;
        if (watchLine && line->kind == WinLine::Pipe) {
            HANDLE all[3] = {EndEvent(), line->pipe->ready, keyboard};
            WaitForMultipleObjects(keyboard ? 3 : 2, all, FALSE,
                                   static_cast<DWORD>(PollMilliseconds(left)));
            return;
        }
        if (watchLine && line->kind == WinLine::Socket) {
            if (WaitForMultipleObjects(count, waits, FALSE, 0) != WAIT_TIMEOUT) return;
            if (SocketReady(line->socket, false, slice)) return;
            continue;
        }
        const DWORD ms = static_cast<DWORD>(PollMilliseconds(slice));
        if (WaitForMultipleObjects(count, waits, FALSE, ms) != WAIT_TIMEOUT) return;
    }
}
