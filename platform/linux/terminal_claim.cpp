#include "platform/linux/terminal_claim.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <string>

namespace {

struct Claim {
    dev_t device = 0;
    int lock = -1;
};
// The console and the keyboard at most, each on its own terminal.
std::array<Claim, 4> Claims;

// The terminal's own device: for /dev/tty, the terminal it stands for.
bool DeviceOf(int fd, dev_t& device) {
    unsigned int number = 0;
    if (::ioctl(fd, TIOCGDEV, &number) == 0) {
        device = static_cast<dev_t>(number);
        return true;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    device = st.st_rdev;
    return true;
}

bool IsDevice(const std::string& path, dev_t device) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device;
}

// A path naming the device, as ttyname finds one: the pty's own, else a
// look through /dev. "" when there is none.
std::string DevicePath(dev_t device) {
    const unsigned int major = ::major(device);
    if (major >= 136 && major <= 143) {
        const std::string pts = "/dev/pts/" + std::to_string((major - 136) * 256 + ::minor(device));
        if (IsDevice(pts, device)) return pts;
    }
    DIR* dev = ::opendir("/dev");
    if (!dev) return "";
    std::string found;
    while (dirent* entry = ::readdir(dev)) {
        const std::string path = std::string("/dev/") + entry->d_name;
        // /dev/tty stands for every process's own terminal: never a claim.
        if (path != "/dev/tty" && IsDevice(path, device)) {
            found = path;
            break;
        }
    }
    ::closedir(dev);
    return found;
}

Claim* ClaimOn(dev_t device) {
    for (Claim& claim : Claims)
        if (claim.lock >= 0 && claim.device == device) return &claim;
    return nullptr;
}

} // namespace

bool ClaimTerminal(int fd) {
    dev_t device;
    if (!::isatty(fd) || !DeviceOf(fd, device)) return true;
    if (ClaimOn(device)) return true;
    const std::string path = DevicePath(device);
    if (path.empty()) return true;
    // An open of its own: a lock on a descriptor inherited from the shell
    // would be shared with every other node that inherited it.
    const int lock = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (lock < 0) return true;
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(lock);
        return !held;
    }
    for (Claim& claim : Claims) {
        if (claim.lock < 0) {
            claim = {device, lock};
            return true;
        }
    }
    ::close(lock);
    return true;
}

void ReleaseTerminal(int fd) {
    dev_t device;
    if (!::isatty(fd) || !DeviceOf(fd, device)) return;
    if (Claim* claim = ClaimOn(device)) {
        ::close(claim->lock);
        *claim = {};
    }
}
