#pragma once
// What the Windows files of the OS layer share: the Win32 headers with
// nothing more than they need, and the bridge between the module's UTF-8
// strings and the system's UTF-16, so a game directory with any name works.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winsock2.h>
// The file services have a ReplaceFile of their own; the system's is ReplaceFileW.
#undef ReplaceFile

#include <string>

std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);
// The system's own words for an error number, on one line.
std::string ErrorText(DWORD error);
// A handle closed on every way out of the scope that opened it.
struct OwnHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    OwnHandle() = default;
    explicit OwnHandle(HANDLE opened) : handle(opened) {}
    ~OwnHandle() {
        if (Valid()) CloseHandle(handle);
    }
    OwnHandle(const OwnHandle&) = delete;
    OwnHandle& operator=(const OwnHandle&) = delete;
    bool Valid() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
};
// Signalled from the first ending request (Ctrl-C, Ctrl-Break, the console's
// close, a shut-down) on, so every wait wakes for it.
HANDLE EndEvent();
