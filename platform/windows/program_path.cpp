// Where the running program lies on Windows: the system knows its file, so
// argv[0] (which may be a bare name or relative) is never needed.
#include <vector>

#include "platform/files.h"
#include "platform/program_path.h"
#include "platform/windows/file_calls.h"

namespace {

bool IsFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

std::string FoundOnPath(const std::string& name, const std::string& searchPath) {
    if (name.empty()) return "";
    if (name.find_first_of("/\\:") != std::string::npos) return IsFile(name) ? name : "";
    size_t start = 0;
    for (;;) {
        const size_t semicolon = searchPath.find(';', start);
        const std::string dir = searchPath.substr(start, semicolon - start);
        const std::string candidate = dir.empty() ? name : dir + "\\" + name;
        if (IsFile(candidate)) return candidate;
        if (semicolon == std::string::npos) return "";
        start = semicolon + 1;
    }
}

std::string AbsoluteKeepingName(const std::string& path) {
    // GetFullPathNameW follows no link: the files' own RealPath is this.
    return RealPath(path);
}

std::string StartedProgramPath(const std::string& startedAs) {
    // A path past MAX_PATH needs a longer buffer: it is doubled until it fits.
    for (DWORD size = MAX_PATH;; size *= 2) {
        std::vector<wchar_t> buffer(size);
        const DWORD got = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (got == 0) break;
        if (got < size) return Narrow(std::wstring(buffer.data(), got));
        if (size >= 32768) break;
    }
    return AbsoluteKeepingName(startedAs.empty() ? "KESTRO.EXE" : startedAs);
}
