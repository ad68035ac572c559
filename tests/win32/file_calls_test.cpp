// Faults only Windows's own calls have, staged through the table of
// platform/windows/file_calls.h: a replace that fails after taking the old
// file away, a link seen only on the handle, a path past 259 characters, a
// marker deleted while its peer still has it open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/windows/file_calls.h"
#include "tests/harness/fixture.h"

namespace {

struct TablePutBack {
    ~TablePutBack() { SystemCalls() = RealSystemCalls(); }
};

// How the staged ReplaceFileW fails, and what it has done by then.
struct ReplaceFault {
    DWORD error = 0;
    bool moveRefusedForGood = false; // every rename onto the file refused
    int moves = 0;
} Replace;

BOOL WINAPI RefusedMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
    // A reader that shares no deletion holds the file; refused for good, the
    // directory takes no rename.
    if (Replace.moveRefusedForGood || Replace.moves++ == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return RealSystemCalls().MoveFileExW(from, to, flags);
}

BOOL WINAPI FailingReplace(LPCWSTR replaced, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID) {
    if (Replace.error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
        RealSystemCalls().DeleteFileW(replaced); // the old file gone from its place
    } else {
        // Moved to a name of the system's.
        const std::wstring aside = std::wstring(replaced) + L".was";
        RealSystemCalls().MoveFileExW(replaced, aside.c_str(), 0);
    }
    SetLastError(Replace.error);
    return FALSE;
}

std::vector<std::string> NewFiles(const HostDir& host) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(host.dir))
        if (entry.path().extension() == ".new") found.push_back(entry.path().string());
    return found;
}

} // namespace

// ReplaceFileW may fail after it has taken the old file away (1176) or
// moved it aside (1177), the new one left under its own name: the new
// content is moved into place, or kept and named, never deleted.
TEST(WindowsFileCalls, AReplaceThatLosesTheOldFileNeverLosesTheNewOne) {
    struct Case {
        const char* what;
        DWORD error;
        bool refusedForGood;
    };
    const Case cases[] = {
        {"1176, moved into place", ERROR_UNABLE_TO_MOVE_REPLACEMENT, false},
        {"1177, moved into place", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, false},
        {"1176, the place refused", ERROR_UNABLE_TO_MOVE_REPLACEMENT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleRun run;
        run.host.Write("KESTRO.DTE", "old records");
        Replace = {c.error, c.refusedForGood, 0};
        TablePutBack putBack;
        SystemCalls().MoveFileExW = RefusedMove;
        SystemCalls().ReplaceFileW = FailingReplace;
        std::string said;
        try {
            ReplaceFile(run.host.Path("KESTRO.DTE"), "new records");
        } catch (const Failure& failure) {
            said = failure.what();
        }
        if (!c.refusedForGood) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(run.host.Read("KESTRO.DTE"), "new records");
            EXPECT_TRUE(NewFiles(run.host).empty());
            continue;
        }
        const std::vector<std::string> kept = NewFiles(run.host);
        ASSERT_EQ(kept.size(), 1U) << "the new content kept";
        EXPECT_EQ(run.host.Read(std::filesystem::path(kept[0]).filename().string()), "new records");
        EXPECT_NE(said.find("its new content is in " + kept[0]), std::string::npos) << said;
    }
}

namespace {

// The entry's kind as the opened handle tells it; a look by name says a
// plain file, as it would have before a link was planted.
struct Planted {
    std::wstring path;
    DWORD tag = 0;
    HANDLE opened = INVALID_HANDLE_VALUE; // opened as the entry itself
    int followed = 0;                     // opens that went where it leads
} Plant;

HANDLE WINAPI WatchedOpen(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE model) {
    HANDLE file =
        RealSystemCalls().CreateFileW(path, access, share, security, disposition, flags, model);
    if (_wcsicmp(path, Plant.path.c_str()) == 0) {
        if (flags & FILE_FLAG_OPEN_REPARSE_POINT) {
            Plant.opened = file;
        } else {
            ++Plant.followed;
        }
    }
    return file;
}

BOOL WINAPI PlantedTag(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID into, DWORD size) {
    if (!RealSystemCalls().GetFileInformationByHandleEx(file, kind, into, size)) return FALSE;
    if (kind == FileAttributeTagInfo && file == Plant.opened) {
        auto* tag = static_cast<FILE_ATTRIBUTE_TAG_INFO*>(into);
        tag->FileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        tag->ReparseTag = Plant.tag;
    }
    return TRUE;
}

} // namespace

// Symbolic links and junctions are links: no write goes through one, a read
// goes where it leads. A cloud service's placeholder is a file like any.
TEST(WindowsFileCalls, OnlyLinksAreRefusedAndTheyAreJudgedOnTheHandle) {
    constexpr DWORD CloudPlaceholder = 0x9000601A; // IO_REPARSE_TAG_CLOUD_6, OneDrive's
    struct Case {
        const char* what;
        DWORD tag;
        bool write;
        bool refused;
    };
    const Case cases[] = {
        {"symbolic link, written", IO_REPARSE_TAG_SYMLINK, true, true},
        {"junction, written", IO_REPARSE_TAG_MOUNT_POINT, true, true},
        {"symbolic link, read", IO_REPARSE_TAG_SYMLINK, false, false},
        {"placeholder, written", CloudPlaceholder, true, false},
        {"placeholder, read", CloudPlaceholder, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostDir host;
        host.Write("LogNow.TXT", "news\r\n");
        Plant = {SystemPath(host.Path("LogNow.TXT")), c.tag};
        TablePutBack putBack;
        SystemCalls().CreateFileW = WatchedOpen;
        SystemCalls().GetFileInformationByHandleEx = PlantedTag;
        std::string said, read;
        try {
            if (c.write) {
                AppendToFile(host.Path("LogNow.TXT"), "more\r\n");
            } else {
                read = ReadWholeFile(host.Path("LogNow.TXT"));
            }
        } catch (const Failure& failure) {
            said = failure.what();
        }
        if (c.refused) {
            EXPECT_NE(said.find("is a link (the module writes through none)"), std::string::npos)
                << said;
            EXPECT_EQ(host.Read("LogNow.TXT"), "news\r\n");
            continue;
        }
        EXPECT_EQ(said, "");
        EXPECT_EQ(Plant.followed, 1) << "opened again as the system opens any file";
        EXPECT_EQ(c.write ? host.Read("LogNow.TXT") : read,
                  c.write ? "news\r\nmore\r\n" : "news\r\n");
    }
}

namespace {

// As Windows answers a path of MAX_PATH characters or more that lacks the
// long form's prefix (wine takes any length).
bool TooLong(LPCWSTR path) {
    return wcslen(path) >= MAX_PATH && wcsncmp(path, L"\\\\?\\", 4) != 0;
}

HANDLE WINAPI ShortCreate(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE model) {
    if (TooLong(path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return RealSystemCalls().CreateFileW(path, access, share, security, disposition, flags, model);
}

DWORD WINAPI ShortAttributes(LPCWSTR path) {
    if (TooLong(path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    return RealSystemCalls().GetFileAttributesW(path);
}

BOOL WINAPI ShortAttributesEx(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID into) {
    if (TooLong(path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return RealSystemCalls().GetFileAttributesExW(path, level, into);
}

BOOL WINAPI ShortDelete(LPCWSTR path) {
    if (TooLong(path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return RealSystemCalls().DeleteFileW(path);
}

BOOL WINAPI ShortMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (TooLong(from) || TooLong(to)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return RealSystemCalls().MoveFileExW(from, to, flags);
}

HANDLE WINAPI ShortFind(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID found,
                        FINDEX_SEARCH_OPS search, LPVOID filter, DWORD flags) {
    if (TooLong(pattern)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return RealSystemCalls().FindFirstFileExW(pattern, level, found, search, filter, flags);
}

} // namespace

// Every service works in a game directory whose paths run past 259
// characters, as one deep in a tree of folders does.
TEST(WindowsFileCalls, PathsPastTheOldLimitWork) {
    HostDir host;
    std::string dir = host.dir.string();
    while (dir.size() < 300) {
        dir += "\\a-folder-with-a-long-name";
        ASSERT_TRUE(CreateDirectoryW(SystemPath(dir).c_str(), nullptr)) << GetLastError();
    }
    TablePutBack putBack;
    FileCalls& sys = SystemCalls();
    sys.CreateFileW = ShortCreate;
    sys.GetFileAttributesW = ShortAttributes;
    sys.GetFileAttributesExW = ShortAttributesEx;
    sys.DeleteFileW = ShortDelete;
    sys.MoveFileExW = ShortMove;
    sys.FindFirstFileExW = ShortFind;
    const std::string file = dir + "\\KESTRO.DTE";
    WriteRecord(file, 4, 2, "abcd");
    EXPECT_EQ(ReadRecord(file, 4, 2), "abcd");
    ReplaceFile(file, "whole");
    AppendToFile(file, "+more");
    EXPECT_EQ(ReadWholeFile(dir + "\\kestro.dte"), "whole+more");
    EXPECT_EQ(FileSize(file), 10);
    EXPECT_EQ(CreateExclusive(dir + "/KESTRO.DTX", "K\r\n"), Creation::Made) << "'/' too";
    EXPECT_TRUE(StampOf(dir + "\\KESTRO.DTX").regular);
    EXPECT_EQ(DirectoryNames(dir), (std::vector<std::string>{"KESTRO.DTE", "KESTRO.DTX"}));
    RemoveFile(dir + "\\KESTRO.DTX");
    EXPECT_EQ(ResolvePath(dir + "\\kestro.dte"), file);
    RemoveFile(file);
    EXPECT_EQ(FileSize(file), -1);
}
