/*
 * Tells how a path stands without opening it, by lstat, stat and an access check; these go
 * straight to the C library, so entries changed in SystemCalls() have no effect here.
 */
#include "platform/file_facts.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/linux/file_calls.h"

namespace {

// The effective user's rights, as an open by this program would meet them.
std::string Denied(const std::string& path, int mode) {
    if (::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0) return "";
    return std::strerror(errno);
}

} // namespace

PathFacts ExaminePath(const std::string& path) {
    PathFacts facts;
    facts.path = path;
    struct stat st;
    facts.link = ::lstat(facts.path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (::stat(facts.path.c_str(), &st) != 0) {
        // A missing path leaves notReadable empty; a dangling link comes back the same way, but
        // with link set.
        if (errno != ENOENT) facts.notReadable = std::strerror(errno);
        return facts;
    }
    facts.size = static_cast<int64_t>(st.st_size);
    facts.kind = KindOfMode(st.st_mode);
    // A block device too: a line is a character device alone.
    if (facts.kind == PathKind::Device && !S_ISCHR(st.st_mode)) facts.kind = PathKind::Other;
    const bool directory = facts.kind == PathKind::Directory;
    // A directory needs the search right as well: without it the entries inside cannot be reached.
    facts.notReadable = Denied(facts.path, directory ? R_OK | X_OK : R_OK);
    facts.notWritable = Denied(facts.path, directory ? W_OK | X_OK : W_OK);
    return facts;
}

bool IsServiceDirectory(const std::string& dir) {
    return dir == "/";
}

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer)) return "./";
    std::string dir = buffer;
    // "/srv" becomes "/srv/", while the root stays "/", so a name can be appended directly.
    return dir.back() == '/' ? dir : dir + "/";
}
