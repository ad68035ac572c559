#pragma once
// What each system gives the native platform (native_platform.cpp, written
// once over these): the console's set-up and give-back on every way out, the
// one wait for a key, the line or an ending request, and the standard
// streams. platform/<system>/native_platform.cpp defines them.
#include <cstdint>
#include <string>

struct Line;
struct LineChoice;
struct LocalConsole;

// The console opened; what the process's end must give back is arranged.
void SystemStart(LocalConsole& console);
// The console closed and every mode given back.
void SystemEnd(LocalConsole& console);
// Whether the line chosen takes the standard streams from the console.
bool TakesStandardStreams(const LineChoice& choice);
// Waits up to `seconds` for a key at the console (when `forKeys`), bytes on
// the line (none: null), a hang-up or an ending request.
void SystemWait(LocalConsole& console, Line* line, bool forKeys, double seconds);
// Bytes to standard output, whatever it is; nothing owed to a reader gone.
void WriteStandardOutput(const std::string& bytes);
// A sysop's notice on standard error, unless that may be the caller's line.
void NoticeOnStandardError(const std::string& text, bool stdioTaken, Line* line);
// The environment's value of `name`, "" when unset.
std::string EnvironmentValue(const char* name);
uint32_t SystemProcessId();
