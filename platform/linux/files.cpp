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
#include <ctime>
#include <map>
#include <utility>

#include "platform/linux/file_calls.h"

// 64-bit offsets on every machine: with 32-bit ones, stat and readdir fail on
// large files and on file systems with 64-bit inode numbers.
static_assert(sizeof(off_t) >= 8, "off_t must be 64 bits: build with -D_FILE_OFFSET_BITS=64");

namespace {

FileCalls& Sys() {
    return SystemCalls();
}

// What the file services keep for a run: the spellings found, by directory
// and name in lower case.
struct FileService {
    std::map<std::string, std::string> spellings;
};
FileService Service;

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
        if (fd >= 0) Sys().close(fd);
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
        ssize_t n = offset < 0 ? Sys().write(fd, from, count)
                               : Sys().pwrite(fd, from, count, offset + static_cast<off_t>(done));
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
        ssize_t n = offset < 0 ? Sys().read(fd, buffer + done, count - done)
                               : Sys().pread(fd, buffer + done, count - done,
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

// Appends what the file holds from `content`'s size on, to its end; more
// than `most` bytes in all (below 0: no bound) is a failure.
void ReadOnTo(int fd, std::string& content, const std::string& path, int64_t most = -1) {
    char buffer[65536];
    for (;;) {
        // A regular file reads short only at its end: no read more to find it.
        ssize_t n = 0;
        do
            n = Sys().pread(fd, buffer, sizeof buffer, static_cast<off_t>(content.size()));
        while (n < 0 && errno == EINTR);
        if (n < 0) Fail("cannot read", path, errno);
        content.append(buffer, static_cast<size_t>(n));
        if (most >= 0 && static_cast<int64_t>(content.size()) > most)
            throw Failure(path + " is over " + std::to_string(most) +
                          " bytes, far more than such a file holds: put the right file there");
        if (static_cast<size_t>(n) < sizeof buffer) return;
    }
}

// For a writer, whose bytes are only safe once the close has worked.
void CloseChecked(Descriptor& file, const std::string& path) {
    const int fd = std::exchange(file.fd, -1);
    if (Sys().close(fd) != 0) Fail("cannot close", path, errno);
}

[[noreturn]] void Refuse(const std::string& path, const std::string& what) {
    throw Failure(NotAFile(path, what));
}

// Opens what must be a regular file, never waiting in the open (a FIFO's
// would block until a writer came) and never following a link for a write,
// which could land outside the game's directory. -1 with errno set when the
// open fails; a file of another kind is refused.
int OpenFile(const std::string& real, int flags, mode_t mode = 0) {
    const bool writes = (flags & O_ACCMODE) != O_RDONLY;
    const int fd = Sys().open(
        real.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (writes ? O_NOFOLLOW : 0), mode);
    if (fd < 0) {
        if (writes && errno == ELOOP) Refuse(real, LinkName);
        // A socket, a FIFO no one reads, a directory for a write cannot be
        // opened at all: each is named for what it is, as when it can.
        struct stat st;
        const int error = errno;
        if ((error == ENXIO || error == EISDIR) && Sys().stat(real.c_str(), &st) == 0 &&
            !S_ISREG(st.st_mode))
            Refuse(real, KindName(KindOfMode(st.st_mode)));
        errno = error;
        return fd;
    }
    // The type as the open found it (an entry's type never changes): on a
    // share, a look of its own would be a round trip.
    struct statx sx {};
    mode_t type = 0;
    if (Sys().statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE, &sx) == 0 &&
        (sx.stx_mask & STATX_TYPE) != 0) {
        type = sx.stx_mode;
    } else {
        struct stat st;
        if (Sys().fstat(fd, &st) != 0) {
            const int error = errno;
            Sys().close(fd);
            Fail("cannot examine", real, error);
        }
        type = st.st_mode;
    }
    if (!S_ISREG(type)) {
        Sys().close(fd);
        Refuse(real, KindName(KindOfMode(type)));
    }
    return fd;
}

std::string FoldedKey(const std::string& dir, const std::string& leaf) {
    std::string key = dir + "/";
    for (char c : leaf)
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

std::string WithLeaf(const std::string& path, const std::string& leaf, const std::string& found) {
    return path.substr(0, path.size() - leaf.size()) + found;
}

bool Exists(const std::string& path) {
    struct stat st;
    return Sys().lstat(path.c_str(), &st) == 0;
}

// A name beside `path` that no other process uses at the same time: the
// machine's name and the process id set this process apart from every other
// running now, on this machine or on another sharing the directory; the
// clock's nanoseconds set it apart from an earlier process with the same id
// that left a file behind. The exclusive create sees to the rest.
std::string UniqueName(const std::string& path) {
    char machine[65] = {};
    if (::gethostname(machine, sizeof machine - 1) != 0) machine[0] = '\0';
    std::string kept;
    // Only what every file system takes in a name.
    for (const char* c = machine; *c != '\0' && kept.size() < 24; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)) || *c == '-') kept += *c;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char stamp[20];
    std::snprintf(stamp, sizeof stamp, "%08lx", static_cast<unsigned long>(now.tv_nsec));
    return path + "." + (kept.empty() ? std::string("host") : kept) + "-" +
           std::to_string(::getpid()) + "-" + stamp + ".new";
}

FileStamp StampFrom(const struct stat& st);

FileStamp Stamp(const std::string& real) {
    struct stat st;
    if (Sys().lstat(real.c_str(), &st) != 0) {
        // A stale handle on a share: the entry went or was replaced under
        // the look, which is a look that found nothing.
        if (errno != ENOENT && errno != ENOTDIR && errno != ESTALE)
            Fail("cannot examine", real, errno);
        return FileStamp{};
    }
    return StampFrom(st);
}

int OpenExclusive(const std::string& path) {
    return Sys().open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

} // namespace

FileCalls& SystemCalls() {
    static FileCalls calls = RealSystemCalls();
    return calls;
}

const FileCalls& RealSystemCalls() {
    static const FileCalls real = {
        [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        ::close,
        ::read,
        ::pread,
        ::write,
        ::pwrite,
        ::fsync,
        ::ftruncate,
        ::truncate,
        ::fstat,
        ::statx,
        ::stat,
        ::lstat,
        ::unlink,
        ::rmdir,
        ::rename,
        ::opendir,
        ::readdir,
        ::closedir,
        [](int fd, int command, struct flock* range) { return ::fcntl(fd, command, range); },
    };
    return real;
}

std::vector<std::string> DirectoryNames(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = Sys().opendir(dir.c_str());
    if (!d) {
        if (errno == ENOENT || errno == ENOTDIR) return names;
        Fail("cannot open", dir, errno);
    }
    int error = 0;
    for (;;) {
        // readdir tells its end from its failure only by errno.
        errno = 0;
        const dirent* entry = Sys().readdir(d);
        if (!entry) {
            error = errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    Sys().closedir(d);
    if (error != 0) Fail("cannot read", dir, error);
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// The spelling, as ResolvePath finds it; `looked` tells when the look that
// found it also says how the entry stands (in `st`) or that nothing of the
// name stands (`absent`), so that a caller needs no look of its own.
std::string LookUp(const std::string& path, struct stat& st, bool& looked, bool& absent) {
    looked = false;
    absent = false;
    std::string leaf;
    const std::string dir = SplitDir(path, leaf);
    // A name in the current directory is looked up each time: that directory
    // is the run's to change.
    const std::string key = path.find('/') == std::string::npos ? "" : FoldedKey(dir, leaf);
    auto known = Service.spellings.find(key);
    if (known != Service.spellings.end()) {
        const std::string found = WithLeaf(path, leaf, known->second);
        if (known->second == leaf) return found;
        if (Sys().lstat(found.c_str(), &st) == 0) {
            looked = true;
            return found;
        }
        Service.spellings.erase(known);
    }
    if (Sys().lstat(path.c_str(), &st) == 0) {
        looked = true;
        if (!key.empty()) Service.spellings[key] = leaf;
        return path;
    }
    // Anything but a plain absence is the caller's to report.
    if (errno != ENOENT) return path;
    for (const std::string& name : DirectoryNames(dir)) {
        if (::strcasecmp(name.c_str(), leaf.c_str()) == 0) {
            if (!key.empty()) Service.spellings[key] = name;
            return WithLeaf(path, leaf, name);
        }
    }
    looked = absent = true;
    return path;
}

FileStamp StampFrom(const struct stat& st) {
    FileStamp stamp;
    stamp.present = true;
    stamp.regular = S_ISREG(st.st_mode);
    stamp.size = static_cast<int64_t>(st.st_size);
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

} // namespace

std::string ResolvePath(const std::string& path) {
    struct stat st;
    bool looked = false, absent = false;
    return LookUp(path, st, looked, absent);
}

void ResetFileService() {
    Service = FileService{};
}

int64_t FileSize(const std::string& path) {
    std::string real = ResolvePath(path);
    struct stat st;
    if (Sys().stat(real.c_str(), &st) == 0) return static_cast<int64_t>(st.st_size);
    if (errno != ENOENT) Fail("cannot examine", real, errno);
    std::string leaf;
    std::string dir = SplitDir(real, leaf);
    struct stat dirStat;
    if (Sys().stat(dir.c_str(), &dirStat) != 0) Fail("cannot examine", dir, errno);
    if (!S_ISDIR(dirStat.st_mode)) Fail("cannot examine", dir, ENOTDIR);
    return -1;
}

namespace {

// A name removed is looked up afresh next time: a peer may make it again in
// another case.
void ForgetSpelling(const std::string& path) {
    std::string leaf;
    const std::string dir = SplitDir(path, leaf);
    Service.spellings.erase(FoldedKey(dir, leaf));
}

} // namespace

void RemoveFile(const std::string& path) {
    std::string real = ResolvePath(path);
    ForgetSpelling(real);
    if (Sys().unlink(real.c_str()) != 0 && errno != ENOENT) Fail("cannot delete", real, errno);
}

void TruncateFile(const std::string& path, int64_t size) {
    std::string real = ResolvePath(path);
    Descriptor file(OpenFile(real, O_WRONLY));
    if (file.fd < 0 || Sys().ftruncate(file.fd, static_cast<off_t>(size)) != 0)
        Fail("cannot cut back", real, errno);
}

std::string ReadWholeFile(const std::string& path, int64_t most) {
    std::string real = ResolvePath(path);
    Descriptor file(OpenFile(real, O_RDONLY));
    if (file.fd < 0) Fail("cannot open", real, errno);
    std::string content;
    ReadOnTo(file.fd, content, real, most);
    return content;
}

std::string ReadFilePart(const std::string& path, int64_t from, int64_t most) {
    std::string real = ResolvePath(path);
    Descriptor file(OpenFile(real, O_RDONLY));
    if (file.fd < 0) {
        if (errno != ENOENT) Fail("cannot open", real, errno);
        return "";
    }
    if (from < 0) {
        struct stat st;
        if (Sys().fstat(file.fd, &st) != 0) Fail("cannot examine", real, errno);
        from = std::max<int64_t>(static_cast<int64_t>(st.st_size) - most, 0);
    }
    std::string part(static_cast<size_t>(std::max<int64_t>(most, 0)), '\0');
    const ssize_t n = ReadFully(file.fd, part.data(), part.size(), static_cast<off_t>(from));
    if (n < 0) Fail("cannot read", real, errno);
    part.resize(static_cast<size_t>(n));
    return part;
}

void AppendToFile(const std::string& path, const std::string& text) {
    std::string real = ResolvePath(path);
    Descriptor file(-1);
    // Created here, the file goes again on a failure: an empty mail file or
    // log is as much a trace of a half-done write as half a line.
    bool created = false;
    file.fd = OpenFile(real, O_WRONLY | O_APPEND);
    if (file.fd < 0 && errno == ENOENT) {
        file.fd = OpenFile(real, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, 0644);
        created = file.fd >= 0;
    }
    if (file.fd < 0) Fail("cannot open", real, errno);
    struct stat before;
    bool sized = Sys().fstat(file.fd, &before) == 0;
    int error = WriteFully(file.fd, text);
    if (error == 0 && Sys().fsync(file.fd) != 0 && errno != EINVAL) error = errno;
    if (error != 0) {
        // A full disk must not leave half a line for the host to read.
        if (sized && Sys().ftruncate(file.fd, before.st_size) != 0) error = errno;
        if (created) Sys().unlink(real.c_str());
        Fail("cannot append to", real, error);
    }
    CloseChecked(file, real);
}

void ReplaceFile(const std::string& path, const std::string& content) {
    std::string real = ResolvePath(path);
    std::string temp;
    Descriptor file(-1);
    for (int attempt = 1; file.fd < 0; ++attempt) {
        temp = UniqueName(real);
        file.fd = OpenExclusive(temp);
        if (file.fd < 0 && (errno != EEXIST || attempt == 10)) Fail("cannot create", temp, errno);
    }
    int error = WriteFully(file.fd, content);
    if (error == 0 && Sys().fsync(file.fd) != 0) error = errno;
    if (error == 0 && Sys().close(std::exchange(file.fd, -1)) != 0) error = errno;
    if (error != 0) {
        Sys().unlink(temp.c_str());
        Fail("cannot write", temp, error);
    }
    if (Sys().rename(temp.c_str(), real.c_str()) != 0) {
        error = errno;
        Sys().unlink(temp.c_str());
        Fail("cannot replace", real, error);
    }
}

FileStamp StampOf(const std::string& path) {
    // On a share each look is a round trip: the one that found the name does.
    struct stat st;
    bool looked = false, absent = false;
    const std::string real = LookUp(path, st, looked, absent);
    if (!looked) return Stamp(real);
    return absent ? FileStamp{} : StampFrom(st);
}

Creation CreateExclusive(const std::string& path, const std::string& content) {
    Descriptor file(OpenExclusive(path));
    if (file.fd < 0) {
        const int error = errno;
        if (error == EEXIST || Exists(path)) return Creation::Exists;
        // SFTP, and so sshfs, has no "already exists": a lost race comes
        // back as a refusal, and the winner may have let go since.
        if (error == EPERM) return Creation::Busy;
        Fail("cannot create", path, error);
    }
    int error = WriteFully(file.fd, content);
    if (error == 0 && Sys().close(std::exchange(file.fd, -1)) != 0) error = errno;
    if (error != 0) {
        // An empty or part-written file would stand for a marker nobody holds.
        Sys().unlink(path.c_str());
        Fail("cannot write", path, error);
    }
    // Its removal needs no look for the spelling.
    std::string leaf;
    const std::string dir = SplitDir(path, leaf);
    if (path.find('/') != std::string::npos) Service.spellings[FoldedKey(dir, leaf)] = leaf;
    return Creation::Made;
}

bool OtherSpellingStands(const std::string& path) {
    std::string leaf;
    const std::string dir = SplitDir(path, leaf);
    for (const std::string& name : DirectoryNames(dir))
        if (name != leaf && ::strcasecmp(name.c_str(), leaf.c_str()) == 0) return true;
    return false;
}

bool RemoveIfUnchanged(const std::string& path, const FileStamp& seen) {
    const std::string real = ResolvePath(path);
    if (!seen.present || Stamp(real) != seen) return false;
    ForgetSpelling(real);
    // A directory in a marker's place goes as an entry too, when empty.
    if (Sys().unlink(real.c_str()) == 0 || (errno == EISDIR && Sys().rmdir(real.c_str()) == 0))
        return true;
    if (errno != ENOENT && errno != ESTALE) Fail("cannot delete", real, errno);
    return false;
}

std::string ExclusiveCreateFails(const std::string& dir) {
    const std::string probe =
        UniqueName((dir.empty() || dir.back() == '/' ? dir : dir + "/") + "KESTRO.CHK");
    const int fd = OpenExclusive(probe);
    if (fd < 0) return std::strerror(errno);
    Sys().close(fd);
    Sys().unlink(probe.c_str());
    return "";
}

void WriteRecord(const std::string& path, int recordSize, int64_t number,
                 const std::string& bytes) {
    std::string real = ResolvePath(path);
    // Opened as it stands first: an open that may create holds the whole
    // directory for its look at the name, which on a share is a round trip
    // every other node of the machine making or removing a file waits out.
    Descriptor file(OpenFile(real, O_RDWR));
    if (file.fd < 0 && errno == ENOENT) file.fd = OpenFile(real, O_RDWR | O_CREAT, 0644);
    if (file.fd < 0) Fail("cannot open", real, errno);
    std::string record = bytes;
    record.resize(static_cast<size_t>(recordSize), '\0');
    if (number < 1) Fail("cannot write", real, EINVAL);
    const auto offset = static_cast<off_t>((number - 1) * recordSize);
    if (int error = WriteFully(file.fd, record, offset)) Fail("cannot write", real, error);
    // On the disk before anything it guards, such as a prize mailed after the
    // caller's day, even across a crash.
    if (Sys().fsync(file.fd) != 0 && errno != EINVAL) Fail("cannot flush", real, errno);
    CloseChecked(file, real);
}

std::string DirectoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return "./";
    return path.substr(0, slash + 1);
}

bool IsAbsolutePath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) return path;
    return buffer;
}

bool SamePath(const std::string& a, const std::string& b) {
    return a == b;
}

bool RemoveProgramFile(const std::string& path, const std::string&) {
    // Linux lets a running program's file go; the program keeps running.
    RemoveFile(path);
    return false;
}
