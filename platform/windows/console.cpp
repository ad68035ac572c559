// The local console on Windows. The screen gets the same ANSI byte stream as
// the line, written as UTF-16 through WriteConsoleW with the console's
// virtual-terminal processing on, so CP437 glyphs show whatever the console's
// code page. Keys come as input events: characters as their CP437 bytes,
// cursor and function keys as 0 and the PC scan code. Standard input that is
// a pipe or a file (a script answering the install) is read on a thread of its
// own (windows/reader.h); its end ends the keyboard.
#include "platform/windows/console.h"

#include "platform/cp437.h"

namespace {

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

bool IsStream(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
    const DWORD type = GetFileType(handle);
    return type == FILE_TYPE_PIPE || type == FILE_TYPE_DISK || type == FILE_TYPE_CHAR;
}

void TakeScreen(LocalConsole& console, HANDLE out, bool owns) {
    console.out = out;
    console.ownsOut = owns;
    DWORD mode = 0;
    if (!GetConsoleMode(out, &mode)) return;
    console.outModeBefore = mode;
    // Where the console cannot take escape sequences (before Windows 10),
    // they show as they are: the program goes on all the same.
    if (SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        console.outModeChanged = true;
}

// Keys one at a time with no echo; Ctrl-C still reaches the handler.
void TakeKeyboard(LocalConsole& console, HANDLE in, bool owns) {
    console.in = in;
    console.ownsIn = owns;
    console.inIsConsole = IsConsole(in);
    if (!console.inIsConsole) return;
    DWORD mode = 0;
    GetConsoleMode(in, &mode);
    console.inModeBefore = mode;
    const DWORD raw = (mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                  ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT)) |
                      ENABLE_PROCESSED_INPUT;
    if (SetConsoleMode(in, raw)) console.inModeChanged = true;
}

void GiveBack(LocalConsole& console) {
    if (console.outModeChanged) SetConsoleMode(console.out, console.outModeBefore);
    if (console.inModeChanged) SetConsoleMode(console.in, console.inModeBefore);
    console.outModeChanged = console.inModeChanged = false;
    if (console.ownsOut) CloseHandle(console.out);
    if (console.ownsIn) CloseHandle(console.in);
    console.ownsOut = console.ownsIn = false;
}

void StartStream(LocalConsole& console) {
    if (!console.stream && console.in != INVALID_HANDLE_VALUE)
        console.stream = StartReading(console.in);
}

void ReadStream(LocalConsole& console) {
    StartStream(console);
    if (!console.stream) return;
    bool ended = false;
    console.keyBytes += TakeBytes(*console.stream, ended);
    if (ended) console.keyboardEnded = true;
}

// The PC scan code of a key that has no character.
int ScanCode(WORD key) {
    switch (key) {
    case VK_UP:
        return 0x48;
    case VK_DOWN:
        return 0x50;
    case VK_LEFT:
        return 0x4B;
    case VK_RIGHT:
        return 0x4D;
    case VK_HOME:
        return 0x47;
    case VK_END:
        return 0x4F;
    case VK_PRIOR:
        return 0x49;
    case VK_NEXT:
        return 0x51;
    case VK_INSERT:
        return 0x52;
    case VK_DELETE:
        return 0x53;
    default:
        if (key >= VK_F1 && key <= VK_F10) return 0x3B + (key - VK_F1);
        return 0;
    }
}

// One key from the console's events, or "" when none waits.
std::string ConsoleKey(LocalConsole& console) {
    for (;;) {
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(console.in, &waiting) || waiting == 0) return "";
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!ReadConsoleInputW(console.in, &record, 1, &got) || got == 0) return "";
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        const wchar_t c = key.uChar.UnicodeChar;
        if (c != 0) {
            const int byte = Cp437FromUnicode(static_cast<char32_t>(c));
            if (byte >= 0) return std::string(1, static_cast<char>(byte));
            continue;
        }
        const int scan = ScanCode(key.wVirtualKeyCode);
        if (scan != 0) return std::string(1, '\0') + static_cast<char>(scan);
    }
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
    return console.keyBytes.empty() &&
           (console.in == INVALID_HANDLE_VALUE || console.keyboardEnded);
}

bool LocalConsoleShown(const LocalConsole& console) {
    return console.out != INVALID_HANDLE_VALUE;
}

void LocalConsoleOpen(LocalConsole& console) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (IsConsole(out)) TakeScreen(console, out, false);
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (IsConsole(in) || IsStream(in)) {
        TakeKeyboard(console, in, false);
    } else {
        console.keyboardEnded = true;
    }
}

void LocalConsoleForSysop(LocalConsole& console) {
    if (console.out != INVALID_HANDLE_VALUE) return;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!IsStream(out)) return;
    console.out = out;
    console.plain = true;
}

void LocalConsoleClose(LocalConsole& console) {
    if (console.plain) {
        std::string text;
        PlainEnd(console.plainLines, text);
        console.pending += Cp437ToUtf8(text);
    }
    LocalConsoleFlush(console);
    GiveBack(console);
}

void LocalConsoleLeaveStdio(LocalConsole& console) {
    LocalConsoleFlush(console);
    GiveBack(console);
    console = LocalConsole{};
    // The console window of its own, when the program has one besides the
    // line: CONOUT$ and CONIN$ name it whatever the standard handles are.
    HANDLE out =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (IsConsole(out) && IsConsole(in)) {
        TakeScreen(console, out, true);
        TakeKeyboard(console, in, true);
        return;
    }
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    console.keyboardEnded = true;
}

namespace {

// The first `length` bytes of what is pending go out; the rest waits.
void WritePending(LocalConsole& console, size_t length) {
    if (console.out == INVALID_HANDLE_VALUE || console.pending.empty()) {
        console.pending.clear();
        return;
    }
    bool written = true;
    if (console.plain) {
        size_t done = 0;
        while (done < length) {
            DWORD n = 0;
            if (!WriteFile(console.out, console.pending.data() + done,
                           static_cast<DWORD>(length - done), &n, nullptr) ||
                n == 0) {
                written = false;
                break;
            }
            done += n;
        }
    } else {
        const std::wstring wide = Wide(console.pending.substr(0, length));
        size_t done = 0;
        while (done < wide.size()) {
            DWORD n = 0;
            if (!WriteConsoleW(console.out, wide.data() + done,
                               static_cast<DWORD>(wide.size() - done), &n, nullptr) ||
                n == 0) {
                written = false;
                break;
            }
            done += n;
        }
    }
    console.pending.erase(0, length);
    // The sysop's window is gone; the call goes on.
    if (!written) {
        console.out = INVALID_HANDLE_VALUE;
        console.pending.clear();
    }
}

} // namespace

void LocalConsoleFlush(LocalConsole& console) {
    if (console.plain) {
        std::string text;
        PlainFlush(console.plainLines, text);
        console.pending += Cp437ToUtf8(text);
    }
    WritePending(console, console.pending.size());
}

void LocalConsoleWrite(LocalConsole& console, const std::string& bytes) {
    if (console.out == INVALID_HANDLE_VALUE) return;
    std::string text;
    if (console.plain) {
        PlainAppend(console.plainLines, bytes, text);
    } else {
        text = ScreenBytes(bytes);
    }
    console.pending += Cp437ToUtf8(text);
    // Never inside an escape sequence: the console would show the half
    // written first as text.
    if (console.pending.size() < 4096) return;
    if (console.plain) {
        LocalConsoleFlush(console);
    } else {
        WritePending(console, WholeSequencesLength(console.pending));
    }
}

std::string LocalConsoleKey(LocalConsole& console) {
    if (console.in == INVALID_HANDLE_VALUE) return "";
    if (console.inIsConsole) return ConsoleKey(console);
    if (console.keyBytes.empty()) ReadStream(console);
    if (console.keyBytes.empty()) return "";
    // A script's lines: the line end is Enter, a CR LF pair one Enter.
    const char c = console.keyBytes.front();
    console.keyBytes.erase(0, 1);
    const bool pairedLineFeed = c == '\n' && console.afterCarriageReturn;
    console.afterCarriageReturn = c == '\r';
    if (pairedLineFeed) return LocalConsoleKey(console);
    return std::string(1, c == '\n' ? '\r' : c);
}

HANDLE LocalConsoleWaitable(LocalConsole& console) {
    if (console.in == INVALID_HANDLE_VALUE || console.keyboardEnded) return nullptr;
    if (console.inIsConsole) return console.in;
    StartStream(console);
    return console.stream ? console.stream->ready : nullptr;
}
