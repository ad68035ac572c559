// The file services on Windows, in the shape the Linux ones have. Paths are
// UTF-8 here and UTF-16 for the system; '/' and '\' both separate. Windows
// finds a name without regard to case itself, so a listing is only looked at
// where the spelling on the disk matters (a peer's marker in another case).
// Every file is opened sharing read, write and delete, as the host and the
// other nodes have the same files open at once; byte-range locks are binding
// on Windows, so the queue's byte lies where no read or write ever goes.
#include "platform/files.h"
#include "platform/file_facts.h"
#include "platform/file_queue.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <utility>

#include "platform/windows/api.h"

namespace {

// The queues this process holds or waits in, by path, each with the handle
// that holds its lock (none: no queue there).
struct FileService {
    std::map<std::string, HANDLE> queues;
};
FileService Service;

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

[[noreturn]] void Fail(const std::string& what, const std::string& path, DWORD error) {
    throw Failure(what + " " + path + ": " + ErrorText(error));
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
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

bool Missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool SameLetters(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

[[noreturn]] void Refuse(const std::string& path, const std::string& what) {
    throw Failure(NotAFile(path, what));
}

// Opens what must be a regular file; INVALID_HANDLE_VALUE with the error
// kept when the open fails. A directory, a device or a link for a write is
// refused, as on Linux.
HANDLE OpenFile(const std::string& real, DWORD access, DWORD disposition) {
    const std::wstring wide = Wide(real);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    const bool writes = (access & (GENERIC_WRITE | FILE_APPEND_DATA)) != 0;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) Refuse(real, KindName(PathKind::Directory));
        if (writes && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) Refuse(real, LinkName);
    }
    HANDLE file = CreateFileW(wide.c_str(), access, ShareAll, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        Refuse(real, KindName(PathKind::Device));
    }
    return file;
}

OVERLAPPED At(int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    return at;
}

// 0 once every byte is written at `offset` (below 0: the end of the file),
// else the error.
DWORD WriteAt(HANDLE file, const std::string& data, int64_t offset) {
    size_t done = 0;
    while (done < data.size()) {
        OVERLAPPED at = offset < 0 ? OVERLAPPED{} : At(offset + static_cast<int64_t>(done));
        if (offset < 0) at.Offset = at.OffsetHigh = 0xFFFFFFFF;
        const DWORD count = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(file, data.data() + done, count, &written, &at)) return GetLastError();
        done += written;
    }
    return 0;
}

// The bytes read at `offset`, fewer than `count` only at the end of the file;
// false on an error.
bool ReadAt(HANDLE file, char* buffer, size_t count, int64_t offset, size_t& done) {
    done = 0;
    while (done < count) {
        OVERLAPPED at = At(offset + static_cast<int64_t>(done));
        DWORD got = 0;
        const DWORD ask = static_cast<DWORD>(std::min<size_t>(count - done, 1 << 20));
        if (!ReadFile(file, buffer + done, ask, &got, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return false;
        }
        if (got == 0) break;
        done += got;
    }
    return true;
}

void ReadOnTo(HANDLE file, std::string& content, const std::string& path, int64_t most = -1) {
    static char buffer[65536];
    for (;;) {
        size_t n = 0;
        if (!ReadAt(file, buffer, sizeof buffer, static_cast<int64_t>(content.size()), n))
            Fail("cannot read", path, GetLastError());
        content.append(buffer, n);
        if (most >= 0 && static_cast<int64_t>(content.size()) > most)
            throw Failure(path + " is over " + std::to_string(most) +
                          " bytes, far more than such a file holds: put the right file there");
        if (n < sizeof buffer) return;
    }
}

// A name beside `path` that no other process uses at the same time: the
// machine's name and the process id set it apart from every process running
// now, here or on another machine sharing the directory; the counter's low
// bits from an earlier process with the same id. CREATE_NEW sees to the rest.
std::string UniqueName(const std::string& path) {
    wchar_t machine[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(machine, &size)) size = 0;
    std::string kept;
    for (const char c : Narrow(std::wstring(machine, size)))
        if (kept.size() < 24 && (std::isalnum(static_cast<unsigned char>(c)) || c == '-'))
            kept += c;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    char stamp[20];
    std::snprintf(stamp, sizeof stamp, "%08lx",
                  static_cast<unsigned long>(static_cast<uint64_t>(now.QuadPart) & 0xFFFFFFFFu));
    return path + "." + (kept.empty() ? std::string("host") : kept) + "-" +
           std::to_string(GetCurrentProcessId()) + "-" + stamp + ".new";
}

HANDLE CreateNew(const std::string& path, DWORD extraFlags = 0) {
    return CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr,
                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL | extraFlags, nullptr);
}

int64_t Nanoseconds(const FILETIME& time) {
    const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<int64_t>(ticks) * 100;
}

FileStamp Stamp(const std::string& real) {
    const std::wstring wide = Wide(real);
    // No access asked for: the look never meets a sharing conflict.
    OwnHandle entry(
        CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FileStamp stamp;
    BY_HANDLE_FILE_INFORMATION info{};
    if (entry.Valid() && GetFileInformationByHandle(entry.handle, &info)) {
        stamp.present = true;
        stamp.regular =
            !(info.dwFileAttributes &
              (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
        stamp.size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) |
                                          info.nFileSizeLow);
        stamp.device = info.dwVolumeSerialNumber;
        stamp.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        stamp.modified = Nanoseconds(info.ftLastWriteTime);
        return stamp;
    }
    const DWORD error = GetLastError();
    if (Missing(error)) return stamp;
    // A file on its way out (deleted while another has it open) still stands.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        if (Missing(GetLastError())) return stamp;
        Fail("cannot examine", real, error);
    }
    stamp.present = true;
    stamp.regular = !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    stamp.size =
        static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    stamp.modified = Nanoseconds(data.ftLastWriteTime);
    return stamp;
}

bool Exists(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

std::vector<std::string> DirectoryNames(const std::string& dir) {
    std::vector<std::string> names;
    std::wstring pattern = Wide(dir);
    if (!pattern.empty() && pattern.back() != L'/' && pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (Missing(error) || error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME) return names;
        Fail("cannot open", dir, error);
    }
    DWORD error = 0;
    do {
        const std::string name = Narrow(found.cFileName);
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(search, &found) || (error = GetLastError()) != ERROR_NO_MORE_FILES);
    FindClose(search);
    (void)error;
    std::sort(names.begin(), names.end());
    return names;
}

std::string ResolvePath(const std::string& path) {
    // The system finds a name in any case itself; the spelling on the disk
    // is what the run names the file by, as on Linux, and one look gives it.
    std::string leaf;
    const std::string dir = SplitDir(path, leaf);
    if (leaf.empty() || leaf.find_first_of("*?") != std::string::npos) return path;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(Wide(path).c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        const std::string name = Narrow(found.cFileName);
        if (SameLetters(name, leaf)) return path.substr(0, path.size() - leaf.size()) + name;
        return path;
    }
    if (Exists(path)) return path;
    for (const std::string& name : DirectoryNames(dir))
        if (SameLetters(name, leaf)) return path.substr(0, path.size() - leaf.size()) + name;
    return path;
}

void ResetFileService() {
    // The queues are the run's too, and go with their own reset.
    auto queues = std::move(Service.queues);
    Service = FileService{};
    Service.queues = std::move(queues);
}

int64_t FileSize(const std::string& path) {
    const std::string real = ResolvePath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(Wide(real).c_str(), GetFileExInfoStandard, &data))
        return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                                    data.nFileSizeLow);
    const DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) Fail("cannot examine", DirectoryOf(real), error);
    if (error != ERROR_FILE_NOT_FOUND) Fail("cannot examine", real, error);
    std::string leaf;
    const std::string dir = SplitDir(real, leaf);
    const DWORD dirAttributes = GetFileAttributesW(Wide(dir).c_str());
    if (dirAttributes == INVALID_FILE_ATTRIBUTES) Fail("cannot examine", dir, GetLastError());
    if (!(dirAttributes & FILE_ATTRIBUTE_DIRECTORY)) Fail("cannot examine", dir, ERROR_DIRECTORY);
    return -1;
}

void RemoveFile(const std::string& path) {
    const std::string real = ResolvePath(path);
    if (!DeleteFileW(Wide(real).c_str()) && !Missing(GetLastError()))
        Fail("cannot delete", real, GetLastError());
}

void TruncateFile(const std::string& path, int64_t size) {
    const std::string real = ResolvePath(path);
    OwnHandle file(OpenFile(real, GENERIC_WRITE, OPEN_EXISTING));
    LARGE_INTEGER at{};
    at.QuadPart = size;
    if (!file.Valid() || !SetFilePointerEx(file.handle, at, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(file.handle))
        Fail("cannot cut back", real, GetLastError());
}

std::string ReadWholeFile(const std::string& path, int64_t most) {
    const std::string real = ResolvePath(path);
    OwnHandle file(OpenFile(real, GENERIC_READ, OPEN_EXISTING));
    if (!file.Valid()) Fail("cannot open", real, GetLastError());
    std::string content;
    ReadOnTo(file.handle, content, real, most);
    return content;
}

std::string ReadFresh(const std::string& path) {
    const std::string real = ResolvePath(path);
    OwnHandle file(OpenFile(real, GENERIC_READ, OPEN_EXISTING));
    std::string content;
    if (!file.Valid()) {
        if (!Missing(GetLastError())) Fail("cannot open", real, GetLastError());
        return content;
    }
    ReadOnTo(file.handle, content, real);
    return content;
}

void AppendToFile(const std::string& path, const std::string& text) {
    const std::string real = ResolvePath(path);
    // Created here, the file goes again on a failure: an empty mail file or
    // log is as much a trace of a half-done write as half a line.
    bool created = false;
    OwnHandle file(OpenFile(real, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING));
    if (!file.Valid() && GetLastError() == ERROR_FILE_NOT_FOUND) {
        file.handle = OpenFile(real, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
        created = file.Valid();
    }
    if (!file.Valid()) Fail("cannot open", real, GetLastError());
    LARGE_INTEGER before{};
    const bool sized = GetFileSizeEx(file.handle, &before) != 0;
    DWORD error = WriteAt(file.handle, text, -1);
    if (error == 0 && !FlushFileBuffers(file.handle)) error = GetLastError();
    if (error != 0) {
        // A full disk must not leave half a line for the host to read.
        if (sized && SetFilePointerEx(file.handle, before, nullptr, FILE_BEGIN))
            SetEndOfFile(file.handle);
        CloseHandle(std::exchange(file.handle, INVALID_HANDLE_VALUE));
        if (created) DeleteFileW(Wide(real).c_str());
        Fail("cannot append to", real, error);
    }
    if (!CloseHandle(std::exchange(file.handle, INVALID_HANDLE_VALUE)))
        Fail("cannot close", real, GetLastError());
}

void ReplaceFile(const std::string& path, const std::string& content) {
    const std::string real = ResolvePath(path);
    std::string temp;
    OwnHandle file;
    for (int attempt = 1; !file.Valid(); ++attempt) {
        temp = UniqueName(real);
        file.handle = CreateNew(temp);
        if (!file.Valid() && (GetLastError() != ERROR_FILE_EXISTS || attempt == 10))
            Fail("cannot create", temp, GetLastError());
    }
    DWORD error = WriteAt(file.handle, content, 0);
    if (error == 0 && !FlushFileBuffers(file.handle)) error = GetLastError();
    if (!CloseHandle(std::exchange(file.handle, INVALID_HANDLE_VALUE)) && error == 0)
        error = GetLastError();
    const std::wstring from = Wide(temp), to = Wide(real);
    if (error != 0) {
        DeleteFileW(from.c_str());
        Fail("cannot write", temp, error);
    }
    // A rename cannot land on a file that is open, even where every opener
    // shares its deletion (the nodes in the file's queue hold it so):
    // ReplaceFileW can, moving the old file aside, given whole paths. A
    // reader that shares no deletion (the host reading the file that moment)
    // holds either off for a moment.
    const std::wstring fullFrom = Wide(RealPath(temp)), fullTo = Wide(RealPath(real));
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return;
        error = GetLastError();
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
            if (ReplaceFileW(fullTo.c_str(), fullFrom.c_str(), nullptr,
                             REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
                return;
            if (GetLastError() != ERROR_UNABLE_TO_REMOVE_REPLACED &&
                GetLastError() != ERROR_SHARING_VIOLATION)
                error = GetLastError();
        }
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 40)
            break;
        if (WaitForSingleObject(EndEvent(), 50) == WAIT_OBJECT_0) break;
    }
    DeleteFileW(from.c_str());
    Fail("cannot replace", real, error);
}

FileStamp StampOf(const std::string& path) {
    return Stamp(ResolvePath(path));
}

Creation CreateExclusive(const std::string& path, const std::string& content) {
    OwnHandle file(CreateNew(path));
    if (!file.Valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || Exists(path))
            return Creation::Exists;
        // A file deleted while another process still has it open refuses a
        // new one of its name until that process lets go.
        if (error == ERROR_ACCESS_DENIED) return Creation::Busy;
        Fail("cannot create", path, error);
    }
    DWORD error = WriteAt(file.handle, content, 0);
    if (!CloseHandle(std::exchange(file.handle, INVALID_HANDLE_VALUE)) && error == 0)
        error = GetLastError();
    if (error != 0) {
        // An empty or part-written file would stand for a marker nobody holds.
        DeleteFileW(Wide(path).c_str());
        Fail("cannot write", path, error);
    }
    return Creation::Made;
}

bool OtherSpellingStands(const std::string& path) {
    std::string leaf;
    const std::string dir = SplitDir(path, leaf);
    for (const std::string& name : DirectoryNames(dir))
        if (name != leaf && SameLetters(name, leaf)) return true;
    return false;
}

bool RemoveIfUnchanged(const std::string& path, const FileStamp& seen) {
    const std::string real = ResolvePath(path);
    if (!seen.present || Stamp(real) != seen) return false;
    const std::wstring wide = Wide(real);
    // A directory in a marker's place goes as an entry too, when empty.
    if (DeleteFileW(wide.c_str()) || RemoveDirectoryW(wide.c_str())) return true;
    const DWORD error = GetLastError();
    if (!Missing(error)) Fail("cannot delete", real, error);
    return false;
}

std::string ExclusiveCreateFails(const std::string& dir) {
    const std::string probe =
        UniqueName((dir.empty() || IsSeparator(dir.back()) ? dir : dir + "\\") + "KESTRO.CHK");
    HANDLE file = CreateNew(probe);
    if (file == INVALID_HANDLE_VALUE) return ErrorText(GetLastError());
    CloseHandle(file);
    DeleteFileW(Wide(probe).c_str());
    return "";
}

namespace {

// The queue's byte: far past the end of any host file, where no reader or
// writer of the file ever looks, and within the 31 bits an old server takes.
constexpr int64_t QueueByte = 0x7FFFFFFE;

// The handle for the queue of `real`, opened at the run's first lock of the
// file, overlapped so a wait for the lock can end; none when the file takes
// no such lock.
HANDLE QueueHandle(const std::string& real) {
    auto known = Service.queues.find(real);
    if (known != Service.queues.end()) return known->second;
    HANDLE file = INVALID_HANDLE_VALUE;
    const std::wstring wide = Wide(real);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (file != INVALID_HANDLE_VALUE && GetFileType(file) != FILE_TYPE_DISK) {
            CloseHandle(file);
            file = INVALID_HANDLE_VALUE;
        }
    }
    Service.queues[real] = file;
    return file;
}

void NoQueue(const std::string& real) {
    auto known = Service.queues.find(real);
    if (known == Service.queues.end()) return;
    if (known->second != INVALID_HANDLE_VALUE) CloseHandle(known->second);
    known->second = INVALID_HANDLE_VALUE;
}

bool Refused(DWORD error) {
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
}

} // namespace

bool WaitInQueue(const std::string& path, double seconds) {
    const std::string real = ResolvePath(path);
    HANDLE file = QueueHandle(real);
    if (file == INVALID_HANDLE_VALUE) return true;
    OwnHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED at = At(QueueByte);
    at.hEvent = done.handle;
    const DWORD immediately = seconds <= 0 ? LOCKFILE_FAIL_IMMEDIATELY : 0;
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | immediately, 0, 1, 0, &at)) return true;
    DWORD error = GetLastError();
    if (!Refused(error)) {
        // No such lock here (a share without it): the marker alone decides.
        NoQueue(real);
        return true;
    }
    if (error != ERROR_IO_PENDING) return false;
    // The system's own queue; the wait ends for the time, or an ending request.
    HANDLE waits[2] = {done.handle, EndEvent()};
    const DWORD ms = static_cast<DWORD>(std::min(seconds, 3600.0) * 1000 + 0.5);
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, ms);
    if (woke != WAIT_OBJECT_0) CancelIoEx(file, &at);
    DWORD ignored = 0;
    if (GetOverlappedResult(file, &at, &ignored, TRUE)) return true;
    error = GetLastError();
    if (error != ERROR_OPERATION_ABORTED && !Refused(error)) NoQueue(real);
    return error != ERROR_OPERATION_ABORTED && !Refused(error);
}

void LeaveQueue(const std::string& path) {
    auto known = Service.queues.find(ResolvePath(path));
    if (known == Service.queues.end() || known->second == INVALID_HANDLE_VALUE) return;
    // Kept open for the run's next lock of the file: on a share an open and
    // a close are a round trip each.
    OVERLAPPED at = At(QueueByte);
    if (!UnlockFileEx(known->second, 0, 1, 0, &at) && GetLastError() != ERROR_NOT_LOCKED) {
        CloseHandle(known->second);
        Service.queues.erase(known);
    }
}

void LeaveQueues() {
    for (const auto& [real, file] : Service.queues)
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    Service.queues.clear();
}

std::string QueueFails(const std::string& path) {
    OwnHandle file(CreateFileW(Wide(ResolvePath(path)).c_str(), GENERIC_READ | GENERIC_WRITE,
                               ShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.Valid()) return ErrorText(GetLastError());
    OVERLAPPED at = At(QueueByte);
    if (LockFileEx(file.handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return "";
    const DWORD error = GetLastError();
    return Refused(error) ? "" : ErrorText(error); // refused: a node holds it now
}

std::string ReadRecord(const std::string& path, int recordSize, int64_t number) {
    std::string record(static_cast<size_t>(recordSize), '\0');
    const std::string real = ResolvePath(path);
    OwnHandle file(OpenFile(real, GENERIC_READ, OPEN_EXISTING));
    if (!file.Valid()) {
        if (!Missing(GetLastError())) Fail("cannot open", real, GetLastError());
        return record;
    }
    if (number < 1) return record;
    size_t got = 0;
    if (!ReadAt(file.handle, record.data(), record.size(), (number - 1) * recordSize, got))
        Fail("cannot read", real, GetLastError());
    return record;
}

void WriteRecord(const std::string& path, int recordSize, int64_t number,
                 const std::string& bytes) {
    const std::string real = ResolvePath(path);
    OwnHandle file(OpenFile(real, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING));
    if (!file.Valid() && GetLastError() == ERROR_FILE_NOT_FOUND)
        file.handle = OpenFile(real, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (!file.Valid()) Fail("cannot open", real, GetLastError());
    std::string record = bytes;
    record.resize(static_cast<size_t>(recordSize), '\0');
    if (number < 1) Fail("cannot write", real, ERROR_INVALID_PARAMETER);
    if (DWORD error = WriteAt(file.handle, record, (number - 1) * recordSize))
        Fail("cannot write", real, error);
    // On the disk before anything it guards, such as a prize mailed after the
    // caller's day, even across a crash.
    if (!FlushFileBuffers(file.handle)) Fail("cannot flush", real, GetLastError());
    if (!CloseHandle(std::exchange(file.handle, INVALID_HANDLE_VALUE)))
        Fail("cannot close", real, GetLastError());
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
    const std::wstring wide = Wide(path);
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (got == 0 || got >= size) return path;
    full.resize(got);
    return Narrow(full);
}
