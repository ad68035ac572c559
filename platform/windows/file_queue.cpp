// The queue of the module's own nodes for a shared file on Windows: a
// LockFileEx lock on one byte far past the file's end, as the Linux queue
// is. Byte-range locks are binding on Windows, so the byte lies where no
// read or write of the file ever goes. The system queues the nodes waiting
// on it (an overlapped wait) and lets go of it when a node's handle closes.
//
// Hard cases:
// - A process that dies holding the lock: the system lets go only once it
//   has closed the dead process's handles, which may take a moment (and on
//   a share, until the server notices the client is gone). The wait goes on
//   meanwhile; the marker's own take-over is the bound for anyone else.
// - A wait in the lock ends for the time or for an ending request (the end
//   event): a cancelled wait may still be granted, so its result is asked
//   for before the handle is used again.
// - Unlocking before closing: a lock left on a handle that closes is let go
//   "at a time the system chooses", not at once. The handle stays open for
//   the run's next lock of the file (a round trip saved on a share); each
//   lock is let go by an unlock, at the run's end too, before any close.
// - The file's other hard case is the marker's: one deleted while a peer
//   still holds it open keeps its entry and refuses a new create
//   (ERROR_ACCESS_DENIED, delete pending) until the peer lets go. The file
//   services tell that apart from the directory's own refusal by the entry.
// - A file that cannot hold the lock (missing, read-only for this user, a
//   device, a share without byte-range locks) gives no queue: every wait in
//   it is over at once, and the marker alone decides.
#include "platform/file_queue.h"

#include <algorithm>
#include <map>

#include "platform/files.h"
#include "platform/windows/file_calls.h"

namespace {

FileCalls& Sys() {
    return SystemCalls();
}

// The queues this process holds or waits in, by path, each with the handle
// that holds its lock (none: no queue there).
std::map<std::string, HANDLE> Queues;

} // namespace

namespace {

// The queue's byte: far past the end of any host file, where no reader or
// writer of the file ever looks, and within the 31 bits an old server takes.
constexpr int64_t QueueByte = 0x7FFFFFFE;

// The handle for the queue of `real`, opened at the run's first lock of the
// file, overlapped so a wait for the lock can end; none when the file takes
// no such lock.
HANDLE QueueHandle(const std::string& real) {
    auto known = Queues.find(real);
    if (known != Queues.end()) return known->second;
    HANDLE file = INVALID_HANDLE_VALUE;
    const std::wstring wide = SystemPath(real);
    const DWORD attributes = Sys().GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        file = Sys().CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (file != INVALID_HANDLE_VALUE && Sys().GetFileType(file) != FILE_TYPE_DISK) {
            Sys().CloseHandle(file);
            file = INVALID_HANDLE_VALUE;
        }
    }
    Queues[real] = file;
    return file;
}

void NoQueue(const std::string& real) {
    auto known = Queues.find(real);
    if (known == Queues.end()) return;
    if (known->second != INVALID_HANDLE_VALUE) Sys().CloseHandle(known->second);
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
    if (Sys().LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | immediately, 0, 1, 0, &at)) return true;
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
    if (Sys().GetOverlappedResult(file, &at, &ignored, TRUE)) return true;
    error = GetLastError();
    if (error != ERROR_OPERATION_ABORTED && !Refused(error)) NoQueue(real);
    return error != ERROR_OPERATION_ABORTED && !Refused(error);
}

bool TakeHandedMarker(const std::string&, double&) {
    return false;
}

void SettleHandedMarker(const std::string&) {}

void SettleHandedMarkers() {}

bool HandMarkerAlong(const std::string&, double) {
    return false;
}

void LeaveQueue(const std::string& path) {
    auto known = Queues.find(ResolvePath(path));
    if (known == Queues.end() || known->second == INVALID_HANDLE_VALUE) return;
    // Kept open for the run's next lock of the file: on a share an open and
    // a close are a round trip each.
    OVERLAPPED at = At(QueueByte);
    if (!Sys().UnlockFileEx(known->second, 0, 1, 0, &at) && GetLastError() != ERROR_NOT_LOCKED) {
        Sys().CloseHandle(known->second);
        Queues.erase(known);
    }
}

void LeaveQueues() {
    for (const auto& [real, file] : Queues) {
        if (file == INVALID_HANDLE_VALUE) continue;
        // Unlocked first: a close lets go of a lock only when the system
        // gets round to it, and the next node would wait that long.
        OVERLAPPED at = At(QueueByte);
        Sys().UnlockFileEx(file, 0, 1, 0, &at);
        Sys().CloseHandle(file);
    }
    Queues.clear();
}

std::string QueueFails(const std::string& path) {
    OwnHandle file(Sys().CreateFileW(SystemPath(ResolvePath(path)).c_str(),
                                     GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                                     0, nullptr));
    if (!file.Valid()) return ErrorText(GetLastError());
    OVERLAPPED at = At(QueueByte);
    if (Sys().LockFileEx(file.handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                         &at))
        return "";
    const DWORD error = GetLastError();
    return Refused(error) ? "" : ErrorText(error); // refused: a node holds it now
}
