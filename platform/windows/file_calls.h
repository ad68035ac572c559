#pragma once
// The Win32 calls the file services and the lock make, in one table. The
// product never changes it; a test points an entry elsewhere to make the
// system fail the way a real one can (a replace that loses the old file, a
// listing cut short, a directory this user may not write, a link planted
// before an open), then puts it back.
#include <cstdint>
#include <string>

#include "platform/windows/api.h"

struct FileCalls {
    HANDLE(WINAPI* CreateFileW)
    (LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
     DWORD flags, HANDLE model);
    BOOL(WINAPI* CloseHandle)(HANDLE handle);
    BOOL(WINAPI* ReadFile)(HANDLE file, LPVOID into, DWORD count, LPDWORD got, LPOVERLAPPED at);
    BOOL(WINAPI* WriteFile)(HANDLE file, LPCVOID from, DWORD count, LPDWORD done, LPOVERLAPPED at);
    BOOL(WINAPI* FlushFileBuffers)(HANDLE file);
    BOOL(WINAPI* SetFilePointerEx)(HANDLE file, LARGE_INTEGER to, PLARGE_INTEGER now, DWORD from);
    BOOL(WINAPI* SetEndOfFile)(HANDLE file);
    BOOL(WINAPI* GetFileSizeEx)(HANDLE file, PLARGE_INTEGER size);
    DWORD(WINAPI* GetFileType)(HANDLE file);
    DWORD(WINAPI* GetFileAttributesW)(LPCWSTR path);
    BOOL(WINAPI* GetFileAttributesExW)(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID into);
    BOOL(WINAPI* GetFileInformationByHandle)(HANDLE file, LPBY_HANDLE_FILE_INFORMATION into);
    BOOL(WINAPI* GetFileInformationByHandleEx)
    (HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID into, DWORD size);
    BOOL(WINAPI* DeleteFileW)(LPCWSTR path);
    BOOL(WINAPI* RemoveDirectoryW)(LPCWSTR path);
    BOOL(WINAPI* MoveFileExW)(LPCWSTR from, LPCWSTR to, DWORD flags);
    BOOL(WINAPI* ReplaceFileW)
    (LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude,
     LPVOID reserved);
    HANDLE(WINAPI* FindFirstFileExW)
    (LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID found, FINDEX_SEARCH_OPS search,
     LPVOID filter, DWORD flags);
    BOOL(WINAPI* FindNextFileW)(HANDLE search, LPWIN32_FIND_DATAW found);
    BOOL(WINAPI* FindClose)(HANDLE search);
    BOOL(WINAPI* LockFileEx)
    (HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED at);
    BOOL(WINAPI* UnlockFileEx)(HANDLE file, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED at);
    BOOL(WINAPI* GetOverlappedResult)(HANDLE file, LPOVERLAPPED at, LPDWORD done, BOOL wait);
};

// The table in use; the system's own calls until a test says otherwise.
FileCalls& SystemCalls();
// The system's own calls, to put back.
const FileCalls& RealSystemCalls();

// The one place a path becomes the system's: UTF-16, and an absolute one
// made whole and given the \\?\ (or \\?\UNC\) prefix, so a game directory
// deep in a tree works past the 259 characters a plain path is allowed.
std::wstring SystemPath(const std::string& path);

// What the Windows file services share among their files.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
[[noreturn]] void FileFail(const std::string& what, const std::string& path, DWORD error);
bool IsMissing(DWORD error);
// The directory of `path` ("." for none), and its last part in `leaf`.
std::string SplitDir(const std::string& path, std::string& leaf);
// Names equal without regard to case, as the system finds them.
bool SameLetters(const std::string& a, const std::string& b);
// The position a read, a write or a byte-range lock starts at.
OVERLAPPED At(int64_t offset);
