// The queue of the module's own nodes for a shared file: an open file
// description lock (F_OFD_SETLK) on one byte far past the file's end, which
// no reader or writer of the file ever touches. The kernel queues the nodes
// waiting on it and lets go of it when a node dies, whatever way; where the
// lock reaches (the machine, or every machine of a network file system that
// passes it on) is told in the lock's own comment.
//
// Hard cases:
// - A process waits in the kernel with nothing to wake it for a hang-up on
//   a socket: an alarm cuts each wait short, so the caller's line and the
//   signals are looked at between waits.
// - The descriptor stays open for the run's next lock of the file (a round
//   trip saved on a share); the open description is this process's alone,
//   so no other close lets go of the lock, as a POSIX record lock would.
// - A file that cannot hold the lock (missing, read-only for this user, a
//   FIFO, a file system or kernel without it) gives no queue: -1, and every
//   wait in it is over at once.
#include "platform/file_queue.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include <map>

#include "platform/files.h"
#include "platform/linux/file_calls.h"
#include "platform/signals.h"

namespace {

FileCalls& Sys() {
    return SystemCalls();
}

// The queues this process holds or waits in, by path, each with the
// descriptor that holds its lock (-1: no queue there).
std::map<std::string, int> Queues;

} // namespace

namespace {

// The queue's byte: far past the end of any host file, where no reader or
// writer of the file ever looks, and within the 31 bits an old server takes.
constexpr off_t QueueByte = 0x7FFFFFFE;

struct flock QueueRange(short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = QueueByte;
    range.l_len = 1;
    return range;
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
    // The close lets go of the lock: nothing else has this open description.
    if (known->second >= 0) Sys().close(known->second);
    Queues.erase(known);
}

} // namespace

bool WaitInQueue(const std::string& path, double seconds) {
    const std::string real = ResolvePath(path);
    const int fd = QueueDescriptor(real);
    if (fd < 0) return true;
    struct flock range = QueueRange(F_WRLCK);
    if (Sys().lock(fd, F_OFD_SETLK, &range) == 0) return true;
    const int error = errno;
    if (error != EAGAIN && error != EACCES) {
        // No such lock here (a kernel or file system without it): no queue.
        Sys().close(fd);
        Queues[real] = -1;
        return true;
    }
    if (seconds <= 0) return false;
    // The kernel's own queue, woken by the alarm to let the caller's line and
    // the signals be looked at.
    AlarmIn(seconds);
    const int waited = Sys().lock(fd, F_OFD_SETLKW, &range);
    const int waitError = errno;
    AlarmIn(0);
    if (waited == 0) return true;
    if (waitError != EINTR && waitError != EDEADLK) {
        Sys().close(fd);
        Queues[real] = -1;
        return true;
    }
    return false;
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
