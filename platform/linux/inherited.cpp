#include "platform/inherited.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <vector>

namespace {

// The highest descriptor a setting may name: no BBS hands on more.
constexpr int MostNoted = 65535;

std::vector<bool> Noted;

} // namespace

void NoteInheritedHandles() {
    // Asked of each descriptor itself, not of /proc, which a chroot may lack;
    // none at or beyond the limit can be open.
    rlimit limit{};
    int count = MostNoted + 1;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        count = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(count)));
    Noted.assign(static_cast<size_t>(count), false);
    for (int fd = 0; fd < count; ++fd)
        Noted[static_cast<size_t>(fd)] = fcntl(fd, F_GETFD) >= 0;
}

bool InheritedHandle(int64_t handle) {
    return handle >= 0 && handle < static_cast<int64_t>(Noted.size()) &&
           Noted[static_cast<size_t>(handle)];
}
