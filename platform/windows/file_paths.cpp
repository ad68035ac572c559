// Paths on Windows: UTF-8 in the module, UTF-16 for the system, '/' and '\'
// both separators. Windows finds a name without regard to case itself, so a
// listing is only looked at where the spelling on the disk matters (a peer's
// marker in another case), and two spellings of a path are the same path.
#include "platform/files.h"

#include <algorithm>
#include <cctype>

#include "platform/windows/file_calls.h"

FileCalls& SystemCalls() {
    static FileCalls calls = RealSystemCalls();
    return calls;
}

const FileCalls& RealSystemCalls() {
    static const FileCalls real = {
        ::CreateFileW,
        ::CloseHandle,
        ::ReadFile,
        ::WriteFile,
        ::FlushFileBuffers,
        ::SetFilePointerEx,
        ::SetEndOfFile,
        ::GetFileSizeEx,
        ::GetFileType,
        ::GetFileAttributesW,
        ::GetFileAttributesExW,
        ::GetFileInformationByHandle,
        ::GetFileInformationByHandleEx,
        ::DeleteFileW,
        ::RemoveDirectoryW,
        ::MoveFileExW,
        ::ReplaceFileW,
        ::FindFirstFileExW,
        ::FindNextFileW,
        ::FindClose,
        ::LockFileEx,
        ::UnlockFileEx,
        ::GetOverlappedResult,
    };
    return real;
}

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// The whole form of a path, as the system makes it; "" when it makes none.
std::wstring FullForm(const std::wstring& wide) {
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return {};
    std::wstring full(size, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (got == 0 || got >= size) return {};
    full.resize(got);
    return full;
}

} // namespace

std::wstring SystemPath(const std::string& path) {
    const std::wstring wide = Wide(path);
    // Already in the system's own form (\\?\, \\.\): as it is.
    if (wide.size() >= 4 && wide[0] == L'\\' && wide[1] == L'\\' &&
        (wide[2] == L'?' || wide[2] == L'.') && wide[3] == L'\\')
        return wide;
    if (!IsAbsolutePath(path)) return wide;
    // The prefix turns off the system's own clean-up of the path ('/', ".",
    // ".."): the full form is made first.
    const std::wstring full = FullForm(wide);
    if (full.empty()) return wide;
    if (full.size() >= 2 && full[0] == L'\\' && full[1] == L'\\')
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

[[noreturn]] void FileFail(const std::string& what, const std::string& path, DWORD error) {
    throw Failure(what + " " + path + ": " + ErrorText(error));
}

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::string SplitDir(const std::string& path, std::string& leaf) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        leaf = path;
        return ".";
    }
    leaf = path.substr(slash + 1);
    // "C:\" and "\" keep their separator: without it they name another place.
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

bool SameLetters(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

OVERLAPPED At(int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    return at;
}

std::vector<std::string> DirectoryNames(const std::string& dir) {
    FileCalls& sys = SystemCalls();
    std::vector<std::string> names;
    std::wstring pattern = SystemPath(dir);
    if (!pattern.empty() && pattern.back() != L'/' && pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    HANDLE search = sys.FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (IsMissing(error) || error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME)
            return names;
        FileFail("cannot open", dir, error);
    }
    DWORD error = ERROR_NO_MORE_FILES;
    do {
        const std::string name = Narrow(found.cFileName);
        if (name != "." && name != "..") names.push_back(name);
    } while (sys.FindNextFileW(search, &found) || (error = GetLastError(), false));
    sys.FindClose(search);
    // A listing cut short must never pass for the whole directory.
    if (error != ERROR_NO_MORE_FILES) FileFail("cannot read", dir, error);
    std::sort(names.begin(), names.end());
    return names;
}

std::string ResolvePath(const std::string& path) {
    // The system finds a name in any case itself; the spelling on the disk
    // is what the run names the file by, as on Linux, and one look gives it.
    std::string leaf;
    const std::string dir = SplitDir(path, leaf);
    if (leaf.empty() || leaf.find_first_of("*?") != std::string::npos) return path;
    FileCalls& sys = SystemCalls();
    WIN32_FIND_DATAW found{};
    HANDLE search = sys.FindFirstFileExW(SystemPath(path).c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
        sys.FindClose(search);
        const std::string name = Narrow(found.cFileName);
        if (SameLetters(name, leaf)) return path.substr(0, path.size() - leaf.size()) + name;
        return path;
    }
    if (sys.GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return path;
    for (const std::string& name : DirectoryNames(dir))
        if (SameLetters(name, leaf)) return path.substr(0, path.size() - leaf.size()) + name;
    return path;
}

bool SamePath(const std::string& a, const std::string& b) {
    return SameLetters(a, b);
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return path.size() == 2 && path[1] == ':' ? path : ".\\";
    return path.substr(0, slash + 1);
}

bool IsAbsolutePath(const std::string& path) {
    // C:\DOORS, \\server\share and \DOORS (the current drive's) alike.
    return (!path.empty() && IsSeparator(path[0])) ||
           (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]));
}

std::string RealPath(const std::string& path) {
    const std::wstring full = FullForm(Wide(path));
    return full.empty() ? path : Narrow(full);
}
