/*
 * Works out the full path of the running program from the name it was started with.
 * StartedProgramPath searches PATH as a shell would, then checks the find against /proc/self/exe,
 * so that a different program of the same name is not taken for this one. The name as started is
 * preferred because it keeps a symbolic link's own name, which /proc resolves away.
 */
#include "platform/program_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

// What execvp searches when PATH is not set.
const char* const DefaultSearchPath = "/bin:/usr/bin";

// Directories usually carry the execute bit too, hence the test for a regular file.
bool Executable(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string ProcExecutable() {
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

} // namespace

std::string FoundOnPath(const std::string& name, const std::string& searchPath) {
    if (name.empty()) return "";
    if (name.find('/') != std::string::npos) return Executable(name) ? name : "";
    size_t start = 0;
    for (;;) {
        const size_t colon = searchPath.find(':', start);
        // For "/bin::/usr" the pieces are "/bin", "" and "/usr"; the empty one means the current
        // directory. At the last piece colon is npos, and substr cuts the huge count at the end of
        // the string.
        const std::string dir = searchPath.substr(start, colon - start);
        const std::string candidate = dir.empty() ? name : dir + "/" + name;
        if (Executable(candidate)) return candidate;
        if (colon == std::string::npos) return "";
        start = colon + 1;
    }
}

// g++ 12 at -O3 takes the string copies here for overlapping ones (its
// bug 105651): only this spot is silenced.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
// Only the directory is resolved, never the last part: "door/run" started in /srv becomes
// "/srv/door/run" even if run is a link.
std::string AbsoluteKeepingName(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    if (dir.empty()) dir = "/";
    char buffer[PATH_MAX];
    std::string absolute;
    if (::realpath(dir.c_str(), buffer)) {
        absolute = buffer;
    } else if (dir[0] == '/') {
        absolute = dir;
    } else if (::getcwd(buffer, sizeof buffer)) {
        absolute = std::string(buffer) + "/" + dir;
    } else {
        absolute = dir;
    }
    if (absolute.back() != '/') absolute += '/';
    return absolute + name;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

std::string StartedProgramPath(const std::string& startedAs) {
    const char* pathVariable = std::getenv("PATH");
    const std::string found =
        FoundOnPath(startedAs, pathVariable ? pathVariable : DefaultSearchPath);
    const std::string proc = ProcExecutable();
    // Without /proc the find can't be checked and is used as it is.
    if (!proc.empty() && (found.empty() || !SameFile(found, "/proc/self/exe"))) return proc;
    return AbsoluteKeepingName(found.empty() ? "KESTRO.EXE" : found);
}
