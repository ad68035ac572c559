// The file services on Windows, in the shape the Linux ones have. Every
// file is opened sharing read, write and delete, as the host and the other
// nodes have the same files open at once. Every call goes through the
// table of file_calls.h, which tests replace.
//
// Hard cases:
// - A link (a symbolic link or a junction) is judged on the handle the open
//   gave, the entry itself opened (FILE_FLAG_OPEN_REPARSE_POINT): a look
//   before the open would follow a link planted in between. No write goes
//   through one; a read goes where it leads. Other reparse points (a cloud
//   service's placeholders) are files, opened again as the system opens any
//   file, which fetches their content, and only when still the same entry.
// - A rename cannot land on a file that is open: ReplaceFileW can. When it
//   fails part way it may have taken the old file away already (1176, 1177):
//   the new content, under its own name, is then moved into the free place,
//   or kept and named, never deleted.
// - The running program's own file cannot be deleted, only renamed.
#include "platform/files.h"
#include "platform/file_facts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "platform/windows/file_calls.h"

namespace {

FileCalls& Sys() {
    return SystemCalls();
}

[[noreturn]] void Refuse(const std::string& path, const std::string& what) {
    throw Failure(NotAFile(path, what));
}

FILE_ATTRIBUTE_TAG_INFO TagOf(HANDLE file) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!Sys().GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag))
        tag = FILE_ATTRIBUTE_TAG_INFO{};
    return tag;
}

bool IsLink(const FILE_ATTRIBUTE_TAG_INFO& tag) {
    return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK ||
            tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

bool SameEntry(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION one{}, other{};
    return Sys().GetFileInformationByHandle(a, &one) &&
           Sys().GetFileInformationByHandle(b, &other) &&
           one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

void Close(HANDLE& file) {
    Sys().CloseHandle(std::exchange(file, INVALID_HANDLE_VALUE));
}

// Opens what must be a regular file; INVALID_HANDLE_VALUE with the error
// kept when the open fails. A directory, a device or a link for a write is
// refused, as on Linux.
HANDLE OpenFile(const std::string& real, DWORD access, DWORD disposition) {
    const std::wstring wide = SystemPath(real);
    const bool writes = (access & (GENERIC_WRITE | FILE_APPEND_DATA)) != 0;
    HANDLE file = Sys().CreateFileW(wide.c_str(), access, ShareAll, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // A directory refuses to be opened as a file.
        const DWORD error = GetLastError();
        const DWORD attributes = Sys().GetFileAttributesW(wide.c_str());
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY))
            Refuse(real, KindName(PathKind::Directory));
        SetLastError(error);
        return file;
    }
    FILE_ATTRIBUTE_TAG_INFO tag = TagOf(file);
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        const bool link = IsLink(tag);
        if (link && writes) {
            Close(file);
            Refuse(real, LinkName);
        }
        HANDLE opened = Sys().CreateFileW(wide.c_str(), access, ShareAll, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        if (opened != INVALID_HANDLE_VALUE && !link && !SameEntry(file, opened)) {
            Close(opened);
            Close(file);
            Refuse(real, "replaced while opened");
        }
        Close(file);
        file = opened;
        if (file == INVALID_HANDLE_VALUE) {
            SetLastError(error);
            return file;
        }
        tag = TagOf(file);
    }
    if (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        Close(file);
        Refuse(real, KindName(PathKind::Directory));
    }
    if (Sys().GetFileType(file) != FILE_TYPE_DISK) {
        Close(file);
        Refuse(real, KindName(PathKind::Device));
    }
    return file;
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
        if (!Sys().WriteFile(file, data.data() + done, count, &written, &at)) return GetLastError();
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
        if (!Sys().ReadFile(file, buffer + done, ask, &got, &at)) {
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
            FileFail("cannot read", path, GetLastError());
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

HANDLE CreateNew(const std::string& path) {
    return Sys().CreateFileW(SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll,
                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int64_t Nanoseconds(const FILETIME& time) {
    const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<int64_t>(ticks) * 100;
}

FileStamp Stamp(const std::string& real) {
    const std::wstring wide = SystemPath(real);
    // No access asked for: the look never meets a sharing conflict.
    OwnHandle entry(
        Sys().CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FileStamp stamp;
    BY_HANDLE_FILE_INFORMATION info{};
    if (entry.Valid() && Sys().GetFileInformationByHandle(entry.handle, &info)) {
        stamp.present = true;
        stamp.regular =
            !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) &&
            !IsLink(TagOf(entry.handle));
        stamp.size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) |
                                          info.nFileSizeLow);
        stamp.device = info.dwVolumeSerialNumber;
        stamp.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        stamp.modified = Nanoseconds(info.ftLastWriteTime);
        return stamp;
    }
    const DWORD error = GetLastError();
    if (IsMissing(error)) return stamp;
    // A file on its way out (deleted while another has it open) still stands.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!Sys().GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        if (IsMissing(GetLastError())) return stamp;
        FileFail("cannot examine", real, error);
    }
    stamp.present = true;
    stamp.regular = !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    stamp.size =
        static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    stamp.modified = Nanoseconds(data.ftLastWriteTime);
    return stamp;
}

bool Exists(const std::string& path) {
    return Sys().GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Whether a listing shows an entry of exactly this name: one deleted while
// another process has it open still does, though every open of it fails.
bool Listed(const std::string& path) {
    WIN32_FIND_DATAW found{};
    HANDLE search = Sys().FindFirstFileExW(SystemPath(path).c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return false;
    Sys().FindClose(search);
    return true;
}

} // namespace

void ResetFileService() {
    // Nothing found is kept on Windows: the system finds a name in any case
    // itself. The queues are the run's too, and go with their own reset.
}

int64_t FileSize(const std::string& path) {
    const std::string real = ResolvePath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (Sys().GetFileAttributesExW(SystemPath(real).c_str(), GetFileExInfoStandard, &data))
        return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                                    data.nFileSizeLow);
    const DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) FileFail("cannot examine", DirectoryOf(real), error);
    if (error != ERROR_FILE_NOT_FOUND) FileFail("cannot examine", real, error);
    std::string leaf;
    const std::string dir = SplitDir(real, leaf);
    const DWORD dirAttributes = Sys().GetFileAttributesW(SystemPath(dir).c_str());
    if (dirAttributes == INVALID_FILE_ATTRIBUTES) FileFail("cannot examine", dir, GetLastError());
    if (!(dirAttributes & FILE_ATTRIBUTE_DIRECTORY))
        FileFail("cannot examine", dir, ERROR_DIRECTORY);
    return -1;
}

void RemoveFile(const std::string& path) {
    const std::string real = ResolvePath(path);
    if (!Sys().DeleteFileW(SystemPath(real).c_str()) && !IsMissing(GetLastError()))
        FileFail("cannot delete", real, GetLastError());
}

void TruncateFile(const std::string& path, int64_t size) {
    const std::string real = ResolvePath(path);
    OwnHandle file(OpenFile(real, GENERIC_WRITE, OPEN_EXISTING));
    LARGE_INTEGER at{};
    at.QuadPart = size;
    if (!file.Valid() || !Sys().SetFilePointerEx(file.handle, at, nullptr, FILE_BEGIN) ||
        !Sys().SetEndOfFile(file.handle))
        FileFail("cannot cut back", real, GetLastError());
}

std::string ReadWholeFile(const std::string& path, int64_t most) {
    const std::string real = ResolvePath(path);
    OwnHandle file(OpenFile(real, GENERIC_READ, OPEN_EXISTING));
    if (!file.Valid()) FileFail("cannot open", real, GetLastError());
    std::string content;
    ReadOnTo(file.handle, content, real, most);
    return content;
}

std::string ReadFilePart(const std::string& path, int64_t from, int64_t most) {
    const std::string real = ResolvePath(path);
    OwnHandle file(OpenFile(real, GENERIC_READ, OPEN_EXISTING));
    if (!file.Valid()) {
        if (!IsMissing(GetLastError())) FileFail("cannot open", real, GetLastError());
        return "";
    }
    LARGE_INTEGER size{};
    if (from < 0 && !Sys().GetFileSizeEx(file.handle, &size))
        FileFail("cannot examine", real, GetLastError());
    if (from < 0) from = std::max<int64_t>(size.QuadPart - most, 0);
    std::string part(static_cast<size_t>(std::max<int64_t>(most, 0)), '\0');
    size_t got = 0;
    if (!ReadAt(file.handle, part.data(), part.size(), from, got))
        FileFail("cannot read", real, GetLastError());
    part.resize(got);
    return part;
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
    if (!file.Valid()) FileFail("cannot open", real, GetLastError());
    LARGE_INTEGER before{};
    const bool sized = Sys().GetFileSizeEx(file.handle, &before) != 0;
    DWORD error = WriteAt(file.handle, text, -1);
    if (error == 0 && !Sys().FlushFileBuffers(file.handle)) error = GetLastError();
    if (error != 0) {
        // A full disk must not leave half a line for the host to read.
        if (sized && Sys().SetFilePointerEx(file.handle, before, nullptr, FILE_BEGIN))
            Sys().SetEndOfFile(file.handle);
        Sys().CloseHandle(std::exchange(file.handle, INVALID_HANDLE_VALUE));
        if (created) Sys().DeleteFileW(SystemPath(real).c_str());
        FileFail("cannot append to", real, error);
    }
    if (!Sys().CloseHandle(std::exchange(file.handle, INVALID_HANDLE_VALUE)))
        FileFail("cannot close", real, GetLastError());
}

void ReplaceFile(const std::string& path, const std::string& content) {
    const std::string real = ResolvePath(path);
    std::string temp;
    OwnHandle file;
    for (int attempt = 1; !file.Valid(); ++attempt) {
        temp = UniqueName(real);
        file.handle = CreateNew(temp);
        if (!file.Valid() && (GetLastError() != ERROR_FILE_EXISTS || attempt == 10))
            FileFail("cannot create", temp, GetLastError());
    }
    DWORD error = WriteAt(file.handle, content, 0);
    if (error == 0 && !Sys().FlushFileBuffers(file.handle)) error = GetLastError();
    if (!Sys().CloseHandle(std::exchange(file.handle, INVALID_HANDLE_VALUE)) && error == 0)
        error = GetLastError();
    const std::wstring from = SystemPath(temp), to = SystemPath(real);
    if (error != 0) {
        Sys().DeleteFileW(from.c_str());
        FileFail("cannot write", temp, error);
    }
    // A rename cannot land on a file that is open, even where every opener
    // shares its deletion (the nodes in the file's queue hold it so):
    // ReplaceFileW can, moving the old file aside. A reader that shares no
    // deletion (the host reading the file that moment) holds either off for
    // a moment.
    constexpr DWORD Move = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    for (int attempt = 0;; ++attempt) {
        if (Sys().MoveFileExW(from.c_str(), to.c_str(), Move)) return;
        error = GetLastError();
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
            if (Sys().ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                                   REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
                return;
            const DWORD replaceError = GetLastError();
            if (replaceError == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
                replaceError == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
                // The old file taken away, or moved to a name of the
                // system's, and the new one left under its own: the place
                // is free, so one move fills it; refused, the new content
                // is all there is, and is kept.
                if (Sys().MoveFileExW(from.c_str(), to.c_str(), Move)) return;
                throw Failure("cannot replace " + real + ": " + ErrorText(GetLastError()) +
                              "; its new content is in " + temp + ": rename that file to " + real);
            }
            if (replaceError != ERROR_UNABLE_TO_REMOVE_REPLACED &&
                replaceError != ERROR_SHARING_VIOLATION)
                error = replaceError;
        }
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 40)
            break;
        if (WaitForSingleObject(EndEvent(), 50) == WAIT_OBJECT_0) break;
    }
    Sys().DeleteFileW(from.c_str());
    FileFail("cannot replace", real, error);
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
        // new one of its name until that process lets go; with no entry
        // there, the refusal is the directory's.
        if (error == ERROR_ACCESS_DENIED && Listed(path)) return Creation::Busy;
        FileFail("cannot create", path, error);
    }
    DWORD error = WriteAt(file.handle, content, 0);
    if (!Sys().CloseHandle(std::exchange(file.handle, INVALID_HANDLE_VALUE)) && error == 0)
        error = GetLastError();
    if (error != 0) {
        // An empty or part-written file would stand for a marker nobody holds.
        Sys().DeleteFileW(SystemPath(path).c_str());
        FileFail("cannot write", path, error);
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
    const std::wstring wide = SystemPath(real);
    // A directory in a marker's place goes as an entry too, when empty.
    if (Sys().DeleteFileW(wide.c_str()) || Sys().RemoveDirectoryW(wide.c_str())) return true;
    const DWORD error = GetLastError();
    if (!IsMissing(error)) FileFail("cannot delete", real, error);
    return false;
}

std::string ExclusiveCreateFails(const std::string& dir) {
    const bool separated = !dir.empty() && (dir.back() == '/' || dir.back() == '\\');
    const std::string probe =
        UniqueName((separated || dir.empty() ? dir : dir + "\\") + "KESTRO.CHK");
    HANDLE file = CreateNew(probe);
    if (file == INVALID_HANDLE_VALUE) return ErrorText(GetLastError());
    Sys().CloseHandle(file);
    Sys().DeleteFileW(SystemPath(probe).c_str());
    return "";
}

bool RemoveProgramFile(const std::string& path, const std::string& aside) {
    const std::string real = ResolvePath(path);
    const std::wstring wide = SystemPath(real);
    if (Sys().DeleteFileW(wide.c_str())) return false;
    const DWORD error = GetLastError();
    if (IsMissing(error)) return false;
    // The system keeps a running program's file, but lets it be renamed.
    if (error != ERROR_ACCESS_DENIED ||
        !Sys().MoveFileExW(wide.c_str(), SystemPath(aside).c_str(), MOVEFILE_REPLACE_EXISTING))
        FileFail("cannot delete", real, error);
    return true;
}

void WriteRecord(const std::string& path, int recordSize, int64_t number,
                 const std::string& bytes) {
    const std::string real = ResolvePath(path);
    OwnHandle file(OpenFile(real, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING));
    if (!file.Valid() && GetLastError() == ERROR_FILE_NOT_FOUND)
        file.handle = OpenFile(real, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (!file.Valid()) FileFail("cannot open", real, GetLastError());
    std::string record = bytes;
    record.resize(static_cast<size_t>(recordSize), '\0');
    if (number < 1) FileFail("cannot write", real, ERROR_INVALID_PARAMETER);
    if (DWORD error = WriteAt(file.handle, record, (number - 1) * recordSize))
        FileFail("cannot write", real, error);
    // On the disk before anything it guards, such as a prize mailed after the
    // caller's day, even across a crash.
    if (!Sys().FlushFileBuffers(file.handle)) FileFail("cannot flush", real, GetLastError());
    if (!Sys().CloseHandle(std::exchange(file.handle, INVALID_HANDLE_VALUE)))
        FileFail("cannot close", real, GetLastError());
}
