// The queue of the module's own nodes for a shared file: an open file
// description lock (F_OFD_SETLK) on one byte far past the file's end, which
// no reader or writer of the file ever touches. The kernel queues the nodes
// waiting on it and lets go of it when a node dies, whatever way; where the
// lock reaches (the machine, or every machine of a network file system that
// passes it on) is told in the lock's own comment.
//
// The marker is handed along the queue. A holder that lets go while nodes
// wait (each holds the waiting byte shared) leaves the marker standing and
// holds the baton instead: a byte of a range whose offset is the marker's
// age, in hundredths of a second. It lets go of the queue, and keeps the
// baton until a node acknowledges it by the taken byte. The next front asks
// the kernel which baton byte is held (F_OFD_GETLK): one is, only while its
// holder hands a marker along, so the front takes the marker standing, with
// its age. It takes the taken byte and goes on with its hold; before it
// removes the marker or hands it along in turn, it waits for the baton to go
// and lets go of the taken byte, so the next front can never take a stale
// baton for a marker standing.
//
// Hard cases:
// - A wait in the kernel is made once and never cut short: the kernel keeps
//   a request blocked behind another until that one is served, so the
//   module's nodes come to the front in the order they came, and a wait made
//   again would go to the back. It has nothing to wake it for a hang-up on a
//   socket, so a thread of its own makes it, on a descriptor of its own for
//   the same open description, while the caller looks at its line between
//   looks at the wait. A wait still going when the run lets go of its
//   queues lets go of the queue itself once served, as its thread closes
//   the last descriptor of that description.
// - The descriptor stays open for the run's next lock of the file (a round
//   trip saved on a share); the open description is this process's alone,
//   so no other close lets go of the lock, as a POSIX record lock would.
// - A file that cannot hold the lock (missing, read-only for this user, a
//   FIFO, a file system or kernel without it) gives no queue: -1, and every
//   wait in it is over at once.
// - The kernel does not hand the queue over: a woken waiter takes it when it
//   next runs. A holder that sees no acknowledgement takes the queue back
//   once it is free, after a grace; it then removes the marker itself.
// - A front that holds the queue and never acknowledges (stopped): the
//   holder gives up after a bound and lets the baton go with the marker
//   standing. That front, or the next, finds no baton and a marker it did
//   not make, and takes it over as any peer's, after its wait. So does the
//   next front of a holder that dies while it hands along.
// - A holder that looked for waiters just before one announced itself
//   removes the marker, and that waiter makes its own.
// - The kernel wakes a waiter when a lock goes, never when one is taken:
//   the holder looks for the acknowledgement, first after tens of
//   microseconds (a woken node gives it within a few), then each
//   millisecond. A handed hold shorter than that waits for the look at its
//   end, before its own marker's removal or hand-along.
#include "platform/file_queue.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/linux/file_calls.h"

namespace {

FileCalls& Sys() {
    return SystemCalls();
}

// The queues this process holds or waits in, by path, each with the
// descriptor that holds its lock (-1: no queue there).
std::map<std::string, int> Queues;
// Those it has told a holder it waits in.
std::set<std::string> Announced;
// Those whose handed marker it has acknowledged, its holder's baton not yet
// seen gone.
std::set<std::string> Acknowledged;

// A wait in the kernel's queue, made by a thread of its own on a descriptor
// of its own for the same open description, and told when over.
struct QueueWait {
    std::mutex lock;
    std::condition_variable over;
    bool finished = false;
    int error = 0; // of the wait; 0 once the queue is this process's
};
// Those still going, by path.
std::map<std::string, std::shared_ptr<QueueWait>> Waits;

} // namespace

namespace {

// The queue's bytes: far past the end of any host file, where no reader or
// writer of the file ever looks, and within the 31 bits an old server takes.
constexpr off_t QueueByte = 0x7FFFFFFE;
constexpr off_t WaitingByte = 0x7FFFFFFD; // shared by every node waiting
constexpr off_t TakenByte = 0x7FFFFFFC;   // a handed marker's acknowledgement
constexpr off_t BatonFirst = 0x7FFFF000;  // + the handed marker's age
constexpr off_t BatonBytes = 1024;
constexpr double BatonUnit = 0.01; // seconds of age per baton byte
// How long a holder looks for its successor's acknowledgement before taking
// a free queue back, and before letting the baton go at all.
constexpr double Grace = 0.2;
constexpr double GiveUp = 2;

struct flock Range(short type, off_t start, off_t length = 1) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    return range;
}

struct flock QueueRange(short type) {
    return Range(type, QueueByte);
}

bool Lock(int fd, short type, off_t start, off_t length = 1) {
    struct flock range = Range(type, start, length);
    return Sys().lock(fd, F_OFD_SETLK, &range) == 0;
}

// Whether another open description holds a lock that `type` would meet on
// the range; its first byte in `start`.
bool HeldByAnother(int fd, short type, off_t from, off_t length, off_t& start) {
    struct flock range = Range(type, from, length);
    if (Sys().lock(fd, F_OFD_GETLK, &range) != 0 || range.l_type == F_UNLCK) return false;
    start = range.l_start;
    return true;
}

std::shared_ptr<QueueWait> StartWait(int fd) {
    auto wait = std::make_shared<QueueWait>();
    // Its own descriptor: the run may close its own meanwhile (a wait left at
    // the run's end), and the number be given to another file.
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    const auto lock = Sys().lock;
    std::thread([wait, own, lock] {
        struct flock range = QueueRange(F_WRLCK);
        int error = own < 0 ? EBADF : 0;
        while (error == 0 && lock(own, F_OFD_SETLKW, &range) != 0)
            if (errno != EINTR) error = errno;
        // A wait nobody looks for any more lets go of the queue here, with
        // the last descriptor of its open description.
        if (own >= 0) close(own);
        std::lock_guard<std::mutex> guard(wait->lock);
        wait->finished = true;
        wait->error = error;
        wait->over.notify_all();
    }).detach();
    return wait;
}

// The descriptor for the queue of `real`, opened at the run's first lock of
// the file; -1 when the file takes no such lock.
int QueueDescriptor(const std::string& real) {
    auto known = Queues.find(real);
    if (known != Queues.end()) return known->second;
    // Never waits on what is no regular file (a FIFO's open would block).
    int fd = Sys().open(real.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
    struct stat st;
    if (fd >= 0 && (Sys().fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        Sys().close(fd);
        fd = -1;
    }
    Queues[real] = fd;
    return fd;
}

void DropQueue(const std::string& real) {
    auto known = Queues.find(real);
    if (known == Queues.end()) return;
    // The close lets go of the lock: nothing else has this open description
    // but a wait still going, which lets go of it once served.
    if (known->second >= 0) Sys().close(known->second);
    Announced.erase(known->first);
    Acknowledged.erase(known->first);
    Waits.erase(known->first);
    Queues.erase(known);
}

// The file takes no queue lock: the marker alone decides from now on.
void NoQueue(const std::string& real) {
    DropQueue(real);
    Queues[real] = -1;
}

} // namespace

bool WaitInQueue(const std::string& path, double seconds) {
    const std::string real = ResolvePath(path);
    const int fd = QueueDescriptor(real);
    if (fd < 0) return true;
    auto waiting = Waits.find(real);
    if (waiting == Waits.end()) {
        struct flock range = QueueRange(F_WRLCK);
        if (Sys().lock(fd, F_OFD_SETLK, &range) == 0) {
            if (Announced.erase(real) != 0) Lock(fd, F_UNLCK, WaitingByte);
            return true;
        }
        const int error = errno;
        if (error != EAGAIN && error != EACCES) {
            // No such lock here (a kernel or file system without it).
            NoQueue(real);
            return true;
        }
        // Told to a holder, which hands its marker along then.
        if (Announced.insert(real).second) Lock(fd, F_RDLCK, WaitingByte);
        if (seconds <= 0) return false;
        waiting = Waits.emplace(real, StartWait(fd)).first;
    }
    QueueWait& wait = *waiting->second;
    std::unique_lock<std::mutex> guard(wait.lock);
    if (!wait.over.wait_for(guard, std::chrono::duration<double>(seconds),
                            [&] { return wait.finished; }))
        return false;
    const int error = wait.error;
    guard.unlock();
    Waits.erase(waiting);
    if (error == 0) {
        Announced.erase(real);
        Lock(fd, F_UNLCK, WaitingByte);
        return true;
    }
    if (error != EDEADLK) {
        NoQueue(real);
        return true;
    }
    return false;
}

bool TakeHandedMarker(const std::string& path, double& age) {
    const std::string real = ResolvePath(path);
    auto known = Queues.find(real);
    if (known == Queues.end() || known->second < 0) return false;
    const int fd = known->second;
    off_t baton = 0;
    if (!HeldByAnother(fd, F_RDLCK, BatonFirst, BatonBytes, baton)) return false;
    age = static_cast<double>(baton - BatonFirst) * BatonUnit;
    // Held until the baton is seen gone, at the latest when this node lets
    // go: the hold need not wait for the holder before to notice.
    Lock(fd, F_RDLCK, TakenByte);
    Acknowledged.insert(real);
    return true;
}

namespace {

void Settle(const std::string& real) {
    auto known = Queues.find(real);
    if (known == Queues.end() || known->second < 0) return;
    const int fd = known->second;
    // The baton goes as soon as its holder sees the acknowledgement; a
    // holder that dies lets go of it too.
    struct flock range = Range(F_RDLCK, BatonFirst, BatonBytes);
    while (Sys().lock(fd, F_OFD_SETLKW, &range) != 0 && errno == EINTR) {
    }
    Lock(fd, F_UNLCK, BatonFirst, BatonBytes);
    Lock(fd, F_UNLCK, TakenByte);
}

} // namespace

void SettleHandedMarker(const std::string& path) {
    // Mostly nothing is: no look for the file's spelling then.
    if (Acknowledged.empty()) return;
    const std::string real = ResolvePath(path);
    if (Acknowledged.erase(real) != 0) Settle(real);
}

void SettleHandedMarkers() {
    for (const std::string& real : Acknowledged)
        Settle(real);
    Acknowledged.clear();
}

bool HandMarkerAlong(const std::string& path, double age) {
    const std::string real = ResolvePath(path);
    if (Acknowledged.erase(real) != 0) Settle(real);
    auto known = Queues.find(real);
    if (known == Queues.end() || known->second < 0) return false;
    const int fd = known->second;
    off_t unused = 0;
    if (!HeldByAnother(fd, F_WRLCK, WaitingByte, 1, unused)) return false;
    const off_t baton =
        BatonFirst + std::clamp(static_cast<off_t>(age / BatonUnit), off_t{0}, BatonBytes - 1);
    if (!Lock(fd, F_WRLCK, baton)) return false;
    Lock(fd, F_UNLCK, QueueByte);
    const double start = MonotonicSeconds();
    for (double pause = 0.00002;; pause = std::min(pause * 2, 0.001)) {
        if (HeldByAnother(fd, F_WRLCK, TakenByte, 1, unused)) break;
        const double waited = MonotonicSeconds() - start;
        if (waited >= GiveUp) break;
        if (waited >= Grace && Lock(fd, F_WRLCK, QueueByte)) {
            // Nobody came to the front: the marker is this node's to remove.
            Lock(fd, F_UNLCK, baton);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(pause));
    }
    Lock(fd, F_UNLCK, baton);
    return true;
}

void LeaveQueue(const std::string& path) {
    auto known = Queues.find(ResolvePath(path));
    if (known == Queues.end() || known->second < 0) return;
    // Kept open for the run's next lock of the file: on a share an open and
    // a close are a round trip each.
    struct flock range = QueueRange(F_UNLCK);
    if (Sys().lock(known->second, F_OFD_SETLK, &range) != 0) DropQueue(known->first);
}

void LeaveQueues() {
    for (const auto& [real, fd] : Queues)
        if (fd >= 0) Sys().close(fd);
    Queues.clear();
    Announced.clear();
    Acknowledged.clear();
    Waits.clear();
}

std::string QueueFails(const std::string& path) {
    const std::string real = ResolvePath(path);
    const int fd = Sys().open(real.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) return std::strerror(errno);
    struct flock range = QueueRange(F_WRLCK);
    const int locked = Sys().lock(fd, F_OFD_SETLK, &range);
    // Held by a node this instant: the lock works.
    const std::string why =
        locked == 0 || errno == EAGAIN || errno == EACCES ? "" : std::strerror(errno);
    Sys().close(fd);
    return why;
}
