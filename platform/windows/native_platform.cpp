// What the native platform stands on under Windows: one wait for the
// ending event, the console's keys and the line; the console given back at
// the process's end, however it ends; standard error never the caller's.
#include "platform/native_parts.h"

#include <cstdlib>

#include "platform/line_choice.h"
#include "platform/signals.h"
#include "platform/windows/console.h"
#include "platform/windows/line.h"

namespace {

// The console as it was, for every way out, a failure's included.
LocalConsole* ConsoleToRestore = nullptr;
void RestoreConsoleAtExit() {
    if (ConsoleToRestore) LocalConsoleClose(*ConsoleToRestore);
    ConsoleToRestore = nullptr;
}

} // namespace

void SystemStart(LocalConsole& console) {
    ConsoleToRestore = &console;
    std::atexit(RestoreConsoleAtExit);
}

void SystemEnd(LocalConsole&) {
    RestoreConsoleAtExit();
}

bool TakesStandardStreams(const LineChoice& choice) {
    return choice.kind == LineKind::StandardStreams;
}

void SystemWait(LocalConsole& console, Line* line, bool forKeys, double seconds) {
    LineWait(line, forKeys, forKeys ? LocalConsoleWaitable(console) : nullptr, seconds);
}

void WriteStandardOutput(const std::string& bytes) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr) return;
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode)) {
        const std::wstring wide = Wide(bytes);
        DWORD n = 0;
        WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &n, nullptr);
        return;
    }
    size_t done = 0;
    while (done < bytes.size() && !EndSignalled()) {
        DWORD n = 0;
        if (!WriteFile(out, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n,
                       nullptr) ||
            n == 0)
            return; // a closed pipe: the reader has gone, nothing is owed
        done += n;
    }
}

void NoticeOnStandardError(const std::string& text, bool stdioTaken, Line*) {
    // Standard error may be the caller's socket or pipe, never the sysop's.
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == INVALID_HANDLE_VALUE || err == nullptr || stdioTaken) return;
    const std::string notice = text + "\r\n";
    DWORD n = 0;
    WriteFile(err, notice.data(), static_cast<DWORD>(notice.size()), &n, nullptr);
}

std::string EnvironmentValue(const char* name) {
    const wchar_t* value = _wgetenv(Wide(name).c_str());
    return value ? Narrow(value) : "";
}

uint32_t SystemProcessId() {
    return static_cast<uint32_t>(GetCurrentProcessId());
}
