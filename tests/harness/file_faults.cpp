/*
 * Makes the file services fail on cue by swapping entries in the table from SystemCalls() for
 * functions that return a staged error or else pass the call on to RealSystemCalls(). Each
 * object's constructor writes its settings into the one shared Stage and then installs its
 * replacements, which consult Stage on every call. Each destructor restores the whole table and
 * clears the whole Stage, so when two of these objects overlap, the first to go ends the other's
 * fault too.
 */
#include "tests/harness/file_faults.h"

#include <cerrno>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include "platform/windows/file_calls.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include "platform/linux/file_calls.h"
#endif

namespace {

// Settings of the staged fault together with the counts it keeps while it runs. Both systems share
// the struct, though some fields matter on one of them only.
struct Staged {
    std::string createTarget;
    // Counts down with each refusal; at 0 the creates go through to the system.
    int refusals = 0;
    Refusal how = Refusal::LostRace;
    int tries = 0;
    // Set by a refused create and used up by the next look at a file: RefusingCreate and
    // ListingTheLostRace speak to each other through it.
    bool justRefused = false;
    ListingError listingError = ListingError::Io;
    bool listingAtOpen = false;
    // Names handed out before the listing fails; entriesGiven counts up to it.
    int listingEntries = 0;
    int entriesGiven = 0;
    std::string removed;
    std::function<void()> afterRemoval;
    std::string running;
    std::string failing;
};
// The replacements are free functions with the system calls' own signatures, so whatever they need
// to know has to sit outside them.
Staged Stage;

// Resets counts as well as paths, so the next fault starts with no tries and no entries given.
void PutBack() {
    SystemCalls() = RealSystemCalls();
    Stage = Staged{};
}

#ifdef _WIN32

// An unset target matches no path. The target goes through SystemPath first because the calls
// receive paths in that form, and case is ignored as Windows file names do.
bool Names(LPCWSTR path, const std::string& target) {
    return !target.empty() && _wcsicmp(path, SystemPath(target).c_str()) == 0;
}

DWORD ErrorOf(ListingError error) {
    switch (error) {
    case ListingError::Io:
        return ERROR_IO_DEVICE;
    case ListingError::NoHandleLeft:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ListingError::Stale:
        return ERROR_NETNAME_DELETED;
    case ListingError::Denied:
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_GEN_FAILURE;
}

HANDLE WINAPI FailingOpen(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE model) {
    // Exclusive creates (CREATE_NEW) pass even for the failing path; opens of any other
    // disposition fail.
    if (disposition != CREATE_NEW && Names(path, Stage.failing)) {
        SetLastError(ERROR_IO_DEVICE);
        return INVALID_HANDLE_VALUE;
    }
    return RealSystemCalls().CreateFileW(path, access, share, security, disposition, flags, model);
}

HANDLE WINAPI RefusingCreate(LPCWSTR path, DWORD access, DWORD share,
                             LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                             HANDLE model) {
    if (disposition == CREATE_NEW && Names(path, Stage.createTarget)) {
        ++Stage.tries;
        // With refusals at 2, the first two creates fail and leave 1, then 0; the third finds 0,
        // clears the mark and reaches the system, and tries stands at 3.
        Stage.justRefused = Stage.refusals > 0;
        if (Stage.refusals > 0) {
            --Stage.refusals;
            // A lost race and a forbidden directory give the same error here. They differ only in
            // the look that follows, where ListingTheLostRace finds an entry for the lost race.
            SetLastError(Stage.how == Refusal::Other ? ERROR_IO_DEVICE : ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
    }
    return RealSystemCalls().CreateFileW(path, access, share, security, disposition, flags, model);
}

// A create lost to a peer that has let go leaves the peer's entry on its
// way out (delete pending) for the loser's look.
HANDLE WINAPI ListingTheLostRace(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID found,
                                 FINDEX_SEARCH_OPS search, LPVOID filter, DWORD flags) {
    // The exchange comes before the name check, so the first look after a refusal uses up the mark
    // whatever it looks for. Later looks see the real directory again.
    if (Stage.how == Refusal::LostRace && std::exchange(Stage.justRefused, false) &&
        Names(pattern, Stage.createTarget)) {
        // The directory's own entry stands in for the peer's.
        std::wstring directory(pattern);
        // Keeps the path up to and including its last backslash. Without one, npos + 1 wraps to 0,
        // the string becomes empty and the search is for "*" in the current directory.
        directory.resize(directory.find_last_of(L'\\') + 1);
        return RealSystemCalls().FindFirstFileExW((directory + L"*").c_str(), level, found, search,
                                                  filter, flags);
    }
    return RealSystemCalls().FindFirstFileExW(pattern, level, found, search, filter, flags);
}

// Tells the listing of a directory from a look for a single name, which FaultyFindFirst must let
// through.
bool IsListing(LPCWSTR pattern) {
    const size_t length = wcslen(pattern);
    return length > 0 && pattern[length - 1] == L'*';
}

HANDLE WINAPI FaultyFindFirst(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID found,
                              FINDEX_SEARCH_OPS search, LPVOID filter, DWORD flags) {
    if (IsListing(pattern)) {
        Stage.entriesGiven = 0;
        if (Stage.listingAtOpen) {
            SetLastError(ErrorOf(Stage.listingError));
            return INVALID_HANDLE_VALUE;
        }
        if (Stage.listingEntries == 0) {
            // Fails at its first name: the handle is of no use.
            SetLastError(ErrorOf(Stage.listingError));
            return INVALID_HANDLE_VALUE;
        }
        // Windows delivers the first name together with the handle, so it counts already. With
        // listingEntries at 2, one FindNextFileW succeeds and the next one fails.
        Stage.entriesGiven = 1;
    }
    return RealSystemCalls().FindFirstFileExW(pattern, level, found, search, filter, flags);
}

BOOL WINAPI FaultyFindNext(HANDLE search, LPWIN32_FIND_DATAW found) {
    // The count stays put on failure, so further calls on this listing fail as well. A directory
    // with fewer entries than this reaches its real end first.
    if (Stage.entriesGiven == Stage.listingEntries) {
        SetLastError(ErrorOf(Stage.listingError));
        return FALSE;
    }
    ++Stage.entriesGiven;
    return RealSystemCalls().FindNextFileW(search, found);
}

// Serves both RunningProgram and AfterRemoval; the path that was not staged is empty and matches
// nothing.
BOOL WINAPI WatchedDelete(LPCWSTR path) {
    if (Names(path, Stage.running)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const BOOL removed = RealSystemCalls().DeleteFileW(path);
    if (removed && Names(path, Stage.removed) && Stage.afterRemoval) {
        // Emptied before the call, so a removal of the same path from inside the action does not
        // start it again. A failed delete leaves it waiting.
        auto then = std::exchange(Stage.afterRemoval, nullptr);
        then();
    }
    return removed;
}

#else

int ErrorOf(ListingError error) {
    switch (error) {
    case ListingError::Io:
        return EIO;
    case ListingError::NoHandleLeft:
        return EMFILE;
    case ListingError::Stale:
        return ESTALE;
    case ListingError::Denied:
        return EACCES;
    }
    return EIO;
}

int RefusingOpen(const char* path, int flags, mode_t mode) {
    // Only exclusive creates are counted and refused; the path must match byte for byte.
    if ((flags & O_EXCL) != 0 && Stage.createTarget == path) {
        ++Stage.tries;
        if (Stage.refusals > 0) {
            --Stage.refusals;
            // SFTP, and so sshfs, answers a lost race with "permission denied".
            errno = Stage.how == Refusal::LostRace    ? EPERM
                    : Stage.how == Refusal::Directory ? EACCES
                                                      : EIO;
            return -1;
        }
    }
    return RealSystemCalls().open(path, flags, mode);
}

int FailingOpen(const char* path, int flags, mode_t mode) {
    if ((flags & O_EXCL) == 0 && Stage.failing == path) {
        errno = EIO;
        return -1;
    }
    return RealSystemCalls().open(path, flags, mode);
}

DIR* FaultyOpendir(const char* name) {
    // Each opendir starts the count afresh, so every listing gives the same number of names before
    // it fails.
    Stage.entriesGiven = 0;
    if (Stage.listingAtOpen) {
        errno = ErrorOf(Stage.listingError);
        return nullptr;
    }
    return RealSystemCalls().opendir(name);
}

dirent* FaultyReaddir(DIR* dir) {
    if (Stage.entriesGiven == Stage.listingEntries) {
        // readdir returns null at the end of a directory too; errno alone tells the caller that
        // this is an error.
        errno = ErrorOf(Stage.listingError);
        return nullptr;
    }
    ++Stage.entriesGiven;
    return RealSystemCalls().readdir(dir);
}

int WatchedUnlink(const char* path) {
    const int removed = RealSystemCalls().unlink(path);
    // unlink returns 0 on success, so the action waits for a removal that really happened.
    if (removed == 0 && Stage.removed == path && Stage.afterRemoval) {
        auto then = std::exchange(Stage.afterRemoval, nullptr);
        then();
    }
    return removed;
}

#endif

} // namespace

RefusedCreates::RefusedCreates(const std::string& path, int times, Refusal how) {
    Stage.createTarget = path;
    Stage.refusals = times;
    Stage.how = how;
#ifdef _WIN32
    SystemCalls().CreateFileW = RefusingCreate;
    // The look after a refused create has to be staged too, since on Windows the error alone does
    // not show a lost race.
    SystemCalls().FindFirstFileExW = ListingTheLostRace;
#else
    SystemCalls().open = RefusingOpen;
#endif
}

RefusedCreates::~RefusedCreates() {
    PutBack();
}

// Counts refused creates and those let through alike.
int RefusedCreates::Tries() const {
    return Stage.tries;
}

// Takes the same table entry as RefusedCreates; of two alive together, the one made later decides
// what an open does.
FailedOpens::FailedOpens(const std::string& path) {
    Stage.failing = path;
#ifdef _WIN32
    SystemCalls().CreateFileW = FailingOpen;
#else
    SystemCalls().open = FailingOpen;
#endif
}

FailedOpens::~FailedOpens() {
    PutBack();
}

// With atOpen set the listing fails before any name and entries plays no part.
FailedListing::FailedListing(ListingError error, bool atOpen, int entries) {
    Stage.listingError = error;
    Stage.listingAtOpen = atOpen;
    Stage.listingEntries = entries;
#ifdef _WIN32
    SystemCalls().FindFirstFileExW = FaultyFindFirst;
    SystemCalls().FindNextFileW = FaultyFindNext;
#else
    SystemCalls().opendir = FaultyOpendir;
    SystemCalls().readdir = FaultyReaddir;
#endif
}

FailedListing::~FailedListing() {
    PutBack();
}

// Works from the error alone, so it needs no fault staged.
std::string ErrorSaid(ListingError error) {
#ifdef _WIN32
    return ErrorText(ErrorOf(error));
#else
    return std::strerror(ErrorOf(error));
#endif
}

AfterRemoval::AfterRemoval(const std::string& path, std::function<void()> then) {
    Stage.removed = path;
    Stage.afterRemoval = std::move(then);
#ifdef _WIN32
    SystemCalls().DeleteFileW = WatchedDelete;
#else
    SystemCalls().unlink = WatchedUnlink;
#endif
}

AfterRemoval::~AfterRemoval() {
    PutBack();
}

RunningProgram::RunningProgram(const std::string& path) {
    Stage.running = path;
#ifdef _WIN32
    SystemCalls().DeleteFileW = WatchedDelete;
#endif
}

// Runs on Linux as well, where it restores the table and Stage although the constructor replaced
// no call.
RunningProgram::~RunningProgram() {
    PutBack();
}
