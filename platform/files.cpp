#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>

// 64-bit offsets on every machine: with 32-bit ones, stat and readdir fail on
// large files and on file systems with 64-bit inode numbers.
static_assert(sizeof(off_t) >= 8, "off_t must be 64 bits: build with -D_FILE_OFFSET_BITS=64");

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw Failure(what + " " + path + ": " + std::strerror(error));
}

std::string SplitDir(const std::string& path, std::string& leaf) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        leaf = path;
        return ".";
    }
    leaf = path.substr(slash + 1);
    return slash == 0 ? "/" : path.substr(0, slash);
}

// An open descriptor, closed on every way out of the scope that opened it.
struct Descriptor {
    int fd;
    explicit Descriptor(int opened) : fd(opened) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// A read or write that a signal cuts short is tried again: these return only
// when all is done, at the end of the file, or on a real error. An offset
// below zero means the file's own position.

// 0 once every byte is written, else the error number.
int WriteFully(int fd, const std::string& data, off_t offset = -1) {
    size_t done = 0;
    while (done < data.size()) {
        const char* from = data.data() + done;
        const size_t count = data.size() - done;
        ssize_t n = offset < 0 ? ::write(fd, from, count)
                               : ::pwrite(fd, from, count, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// The bytes read, fewer than `count` only at the end of the file; -1 on an
// error, with errno set.
ssize_t ReadFully(int fd, char* buffer, size_t count, off_t offset = -1) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = offset < 0 ? ::read(fd, buffer + done, count - done)
                               : ::pread(fd, buffer + done, count - done,
                                         offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

void WriteAll(const Descriptor& file, const std::string& data, const std::string& path) {
    if (int error = WriteFully(file.fd, data)) Fail("cannot write", path, error);
}

// For a writer, whose bytes are only safe once the close has worked.
void CloseChecked(Descriptor& file, const std::string& path) {
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) Fail("cannot close", path, errno);
}

// Spreads the bits of a clock reading over the whole word.
uint64_t Scramble(uint64_t x) {
    x += 0x9E3779B97F4A7C15U;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9U;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBU;
    return x ^ (x >> 31);
}

// A name beside `path` that no other process uses at the same time: the
// machine's name and the process id set this process apart from every other
// running now, on this machine or on another sharing the directory; the
// clock's nanoseconds and a count set it apart from an earlier process with
// the same id that left a file behind. The exclusive create sees to the rest.
std::string UniqueName(const std::string& path) {
    static const std::string machine = [] {
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
        std::string kept;
        // Only what every file system takes in a name.
        for (const char* c = name; *c != '\0' && kept.size() < 24; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)) || *c == '-') kept += *c;
        return kept.empty() ? std::string("host") : kept;
    }();
    static uint64_t count = 0;
    timespec wall{}, steady{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    ::clock_gettime(CLOCK_MONOTONIC, &steady);
    auto nanoseconds = [](const timespec& t) {
        return static_cast<uint64_t>(t.tv_sec) * 1000000000U + static_cast<uint64_t>(t.tv_nsec);
    };
    const uint64_t mixed = Scramble(nanoseconds(wall) ^ Scramble(nanoseconds(steady) + ++count));
    char random[9];
    std::snprintf(random, sizeof random, "%08x", static_cast<unsigned>(mixed >> 32));
    return path + "." + machine + "-" + std::to_string(::getpid()) + "-" + random + ".new";
}

// Writes `content` to a new file of this process beside `path` and returns
// its name; the file goes again on a failure.
std::string WriteBeside(const std::string& path, const std::string& content, bool flush) {
    for (int attempt = 1;; ++attempt) {
        const std::string temp = UniqueName(path);
        Descriptor file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (file.fd < 0) {
            if (errno == EEXIST && attempt < 10) continue;
            Fail("cannot create", temp, errno);
        }
        try {
            WriteAll(file, content, temp);
            if (flush && ::fsync(file.fd) != 0) Fail("cannot flush", temp, errno);
            CloseChecked(file, temp);
        } catch (...) {
            ::unlink(temp.c_str());
            throw;
        }
        return temp;
    }
}

FileStamp Stamp(const std::string& real) {
    FileStamp stamp;
    struct stat st;
    if (::stat(real.c_str(), &st) != 0) {
        if (errno != ENOENT) Fail("cannot examine", real, errno);
        return stamp;
    }
    stamp.present = true;
    stamp.size = static_cast<int64_t>(st.st_size);
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

// Directories whose file system refused a hard link: their files are made
// under a claim from then on.
std::set<std::string> LinksRefusedIn;

// A claim lives for a look and a rename; one older than this, by the file
// system's own clock, was left by a process that ended inside it. FAT keeps
// times to two seconds.
constexpr int64_t ClaimLifetime = 5 * 1000000000LL;

// Renames `temp` onto `real` while holding the claim on `real`, an empty file
// beside it made by an exclusive create that every process making or taking
// over `real` makes first: when no file stands there (`expected` null), or
// when the one standing is still `expected`. A plain rename publishes the
// content whole, and the claim keeps two processes from both deciding so.
Creation PublishUnderClaim(const std::string& real, const std::string& temp,
                           const FileStamp* expected) {
    const std::string claim = real + ".claim";
    Descriptor held(::open(claim.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (held.fd < 0) {
        const int error = errno;
        const FileStamp other = Stamp(claim);
        if (!other.present && error != EEXIST) {
            ::unlink(temp.c_str());
            Fail("cannot create", claim, error);
        }
        const bool dead = other.present && other.modified < Stamp(temp).modified - ClaimLifetime;
        ::unlink(temp.c_str());
        if (dead && ::unlink(claim.c_str()) != 0 && errno != ENOENT)
            Fail("cannot delete", claim, errno);
        return Creation::Busy;
    }
    ::close(held.fd);
    held.fd = -1;
    const FileStamp standing = Stamp(real);
    const bool free = expected ? standing == *expected : !standing.present || standing.size == 0;
    int error = 0;
    if (free && ::rename(temp.c_str(), real.c_str()) != 0) error = errno;
    if (!free || error != 0) ::unlink(temp.c_str());
    if (::unlink(claim.c_str()) != 0 && errno != ENOENT) {
        const int released = errno;
        // Left standing, the claim would hold up every other process: the
        // file made under it goes too.
        if (free && error == 0) ::unlink(real.c_str());
        Fail("cannot delete", claim, released);
    }
    if (error != 0) Fail("cannot create", real, error);
    return free ? Creation::Made : Creation::Exists;
}

} // namespace

std::vector<std::string> DirectoryNames(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        if (errno == ENOENT || errno == ENOTDIR) return names;
        Fail("cannot open", dir, errno);
    }
    int error = 0;
    for (;;) {
        // readdir tells its end from its failure only by errno.
        errno = 0;
        const dirent* entry = ::readdir(d);
        if (!entry) {
            error = errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    if (error != 0) Fail("cannot read", dir, error);
    std::sort(names.begin(), names.end());
    return names;
}

std::string ResolvePath(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return path;
    std::string leaf;
    std::string dir = SplitDir(path, leaf);
    for (const std::string& name : DirectoryNames(dir)) {
        if (::strcasecmp(name.c_str(), leaf.c_str()) != 0) continue;
        return (dir == "." && path.find('/') == std::string::npos)
                   ? name
                   : path.substr(0, path.size() - leaf.size()) + name;
    }
    return path;
}

int64_t FileSize(const std::string& path) {
    std::string real = ResolvePath(path);
    struct stat st;
    if (::stat(real.c_str(), &st) == 0) return static_cast<int64_t>(st.st_size);
    if (errno != ENOENT) Fail("cannot examine", real, errno);
    std::string leaf;
    std::string dir = SplitDir(real, leaf);
    struct stat dirStat;
    if (::stat(dir.c_str(), &dirStat) != 0) Fail("cannot examine", dir, errno);
    if (!S_ISDIR(dirStat.st_mode)) Fail("cannot examine", dir, ENOTDIR);
    return -1;
}

void RemoveFile(const std::string& path) {
    std::string real = ResolvePath(path);
    if (::unlink(real.c_str()) != 0 && errno != ENOENT) Fail("cannot delete", real, errno);
}

void TruncateFile(const std::string& path, int64_t size) {
    std::string real = ResolvePath(path);
    if (::truncate(real.c_str(), static_cast<off_t>(size)) != 0)
        Fail("cannot cut back", real, errno);
}

std::string ReadWholeFile(const std::string& path) {
    std::string real = ResolvePath(path);
    Descriptor file(::open(real.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) Fail("cannot open", real, errno);
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t n = ReadFully(file.fd, buffer, sizeof buffer);
        if (n < 0) Fail("cannot read", real, errno);
        content.append(buffer, static_cast<size_t>(n));
        if (static_cast<size_t>(n) < sizeof buffer) return content;
    }
}

void AppendToFile(const std::string& path, const std::string& text) {
    std::string real = ResolvePath(path);
    Descriptor file(::open(real.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    // Created here, the file goes again on a failure: an empty mail file or
    // log is as much a trace of a half-done write as half a line.
    bool created = false;
    if (file.fd < 0 && errno == ENOENT) {
        file.fd = ::open(real.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        created = file.fd >= 0;
    }
    if (file.fd < 0) Fail("cannot open", real, errno);
    struct stat before;
    bool sized = ::fstat(file.fd, &before) == 0;
    int error = WriteFully(file.fd, text);
    if (error == 0 && ::fsync(file.fd) != 0 && errno != EINVAL) error = errno;
    if (error != 0) {
        // A full disk must not leave half a line for the host to read.
        if (sized && ::ftruncate(file.fd, before.st_size) != 0) error = errno;
        if (created) ::unlink(real.c_str());
        Fail("cannot append to", real, error);
    }
    CloseChecked(file, real);
}

void ReplaceFile(const std::string& path, const std::string& content) {
    std::string real = ResolvePath(path);
    const std::string temp = WriteBeside(real, content, true);
    if (::rename(temp.c_str(), real.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        Fail("cannot replace", real, error);
    }
}

FileStamp StampOf(const std::string& path) {
    return Stamp(ResolvePath(path));
}

Creation CreateExclusive(const std::string& path, const std::string& content) {
    const std::string real = ResolvePath(path);
    std::string leaf;
    const std::string dir = SplitDir(real, leaf);
    // Written whole beside it, then put in place: another process must never
    // see the file empty, since an empty marker counts as none and is deleted.
    const std::string temp = WriteBeside(real, content, false);
    if (LinksRefusedIn.count(dir) == 0) {
        const int linked = ::link(temp.c_str(), real.c_str());
        const int error = errno;
        // Some network file systems report a lost race as a refusal: the
        // file standing there says which it was.
        if (linked == 0 || error == EEXIST || Stamp(real).present) {
            ::unlink(temp.c_str());
            return linked == 0 ? Creation::Made : Creation::Exists;
        }
        if (error != EPERM && error != ENOSYS && error != EOPNOTSUPP) {
            ::unlink(temp.c_str());
            Fail("cannot create", real, error);
        }
        LinksRefusedIn.insert(dir);
    }
    return PublishUnderClaim(real, temp, nullptr);
}

bool ReplaceIfUnchanged(const std::string& path, const FileStamp& seen,
                        const std::string& content) {
    const std::string real = ResolvePath(path);
    const std::string temp = WriteBeside(real, content, false);
    return PublishUnderClaim(real, temp, &seen) == Creation::Made;
}

ExclusiveWays TryExclusiveWays(const std::string& dir) {
    ExclusiveWays ways;
    const std::string base = (dir.empty() || dir.back() == '/' ? dir : dir + "/") + "KESTRO.CHK";
    const std::string first = UniqueName(base);
    Descriptor made(::open(first.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (made.fd < 0) {
        ways.exclusiveCreate = std::strerror(errno);
        ways.link = "not tried, for want of a file to link";
        return ways;
    }
    const std::string second = UniqueName(base);
    if (::link(first.c_str(), second.c_str()) == 0) {
        ::unlink(second.c_str());
    } else {
        ways.link = std::strerror(errno);
    }
    ::unlink(first.c_str());
    return ways;
}

std::string ReadRecord(const std::string& path, int recordSize, int64_t number) {
    std::string record(static_cast<size_t>(recordSize), '\0');
    std::string real = ResolvePath(path);
    Descriptor file(::open(real.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) {
        if (errno == ENOENT) return record;
        Fail("cannot open", real, errno);
    }
    if (number < 1) return record;
    const auto offset = static_cast<off_t>((number - 1) * recordSize);
    if (ReadFully(file.fd, record.data(), record.size(), offset) < 0)
        Fail("cannot read", real, errno);
    return record;
}

void WriteRecord(const std::string& path, int recordSize, int64_t number,
                 const std::string& bytes) {
    std::string real = ResolvePath(path);
    Descriptor file(::open(real.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (file.fd < 0) Fail("cannot open", real, errno);
    std::string record = bytes;
    record.resize(static_cast<size_t>(recordSize), '\0');
    if (number < 1) Fail("cannot write", real, EINVAL);
    const auto offset = static_cast<off_t>((number - 1) * recordSize);
    if (int error = WriteFully(file.fd, record, offset)) Fail("cannot write", real, error);
    CloseChecked(file, real);
}

std::string DirectoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return "./";
    return path.substr(0, slash + 1);
}

std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) return path;
    return buffer;
}
