// Facts about a path on Windows. What this user may do is asked of the
// system by opening for that access alone, which changes nothing; a COM
// port is looked up by name and never opened, since an open raises its
// modem's lines and the BBS may hold it.
#include "platform/file_facts.h"

#include <cctype>

#include "platform/windows/file_calls.h"

namespace {

std::string Denied(const std::wstring& path, DWORD access, DWORD flags) {
    HANDLE opened =
        CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, flags, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Another program holding the file shut is no lack of rights.
        return error == ERROR_SHARING_VIOLATION ? "" : ErrorText(error);
    }
    CloseHandle(opened);
    return "";
}

// COM1, \\.\COM12 and the like: the name the system has for a serial port.
std::wstring DeviceName(const std::string& path) {
    std::string name = path.rfind("\\\\.\\", 0) == 0 ? path.substr(4) : path;
    if (name.size() < 4) return {};
    for (size_t i = 3; i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return {};
    const std::string head = name.substr(0, 3);
    if (head != "COM" && head != "com" && head != "Com") return {};
    return Wide(name);
}

} // namespace

PathFacts ExaminePath(const std::string& path) {
    PathFacts facts;
    facts.path = path;
    const std::wstring device = DeviceName(path);
    if (!device.empty()) {
        wchar_t target[512];
        if (QueryDosDeviceW(device.c_str(), target, 512) != 0) facts.kind = PathKind::Device;
        return facts;
    }
    const std::wstring wide = SystemPath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            facts.notReadable = ErrorText(error);
        return facts;
    }
    facts.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    facts.size =
        static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        facts.kind = PathKind::Directory;
        facts.notReadable = Denied(wide, FILE_LIST_DIRECTORY, FILE_FLAG_BACKUP_SEMANTICS);
        facts.notWritable = Denied(wide, FILE_ADD_FILE, FILE_FLAG_BACKUP_SEMANTICS);
        return facts;
    }
    facts.kind = PathKind::File;
    facts.notReadable = Denied(wide, GENERIC_READ, 0);
    facts.notWritable = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                            ? "the file is read-only"
                            : Denied(wide, GENERIC_WRITE, 0);
    return facts;
}

bool IsServiceDirectory(const std::string& dir) {
    std::string folded;
    for (const char c : dir)
        folded += c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (folded.empty() || folded.back() != '\\') folded += '\\';
    if (folded == "\\" || (folded.size() == 3 && folded[1] == ':')) return true;
    wchar_t system[MAX_PATH];
    const UINT size = GetSystemDirectoryW(system, MAX_PATH);
    if (size == 0 || size >= MAX_PATH) return false;
    std::string systemDir;
    for (const char c : Narrow(std::wstring(system, size)))
        systemDir += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded == systemDir + "\\";
}

std::string CurrentDirectory() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return ".\\";
    std::wstring dir(size, L'\0');
    const DWORD got = GetCurrentDirectoryW(size, dir.data());
    if (got == 0 || got >= size) return ".\\";
    dir.resize(got);
    std::string here = Narrow(dir);
    return here.back() == '\\' || here.back() == '/' ? here : here + "\\";
}
