#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <new>
#include <set>
#include <utility>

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

// Appends what the file holds from `content`'s size on, to its end.
void ReadOnTo(int fd, std::string& content, const std::string& path) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ReadFully(fd, buffer, sizeof buffer, static_cast<off_t>(content.size()));
        if (n < 0) Fail("cannot read", path, errno);
        content.append(buffer, static_cast<size_t>(n));
        if (static_cast<size_t>(n) < sizeof buffer) return;
    }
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

// What the first look at each name found, by its directory and its name in
// lower case: the spelling in the directory, or, absent, that the listing
// held none (then the spelling asked for, under which this run creates it).
struct FoundName {
    std::string spelling;
    bool absent = false;
};
std::map<std::string, FoundName> FoundNames;
// The first listing of each directory that a name was missing from: the
// names missing later are looked for in it, so a run lists a directory once
// however many names it finds absent (markers, mostly), each a round of
// requests on a share.
std::map<std::string, std::vector<std::string>> Listings;

std::string FoldedKey(const std::string& dir, const std::string& leaf) {
    std::string key = dir + "/";
    for (char c : leaf)
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

std::string WithLeaf(const std::string& path, const std::string& leaf, const std::string& found) {
    return path.substr(0, path.size() - leaf.size()) + found;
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

// SFTP, and so sshfs, has no "already exists": a link or an exclusive create
// that lost its race comes back as EPERM, and by the time the loser looks the
// winner may have let go, or this machine's cache may not show the file yet.
// The same call on a name of this process alone tells a lost race (it works
// there) from a file system that refuses the call (it fails there too).
// A loss that comes back this many times in a row, with never a file there to
// explain it, is no race: the file system fails that one name.
constexpr int MostLostRaces = 50;
int LostRacesInARow = 0;

bool WorksBeside(const std::string& real, const std::string& temp, bool asLink) {
    const std::string probe = UniqueName(real);
    bool works = false;
    if (asLink) {
        works = ::link(temp.c_str(), probe.c_str()) == 0;
    } else {
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        works = fd >= 0;
        if (works) ::close(fd);
    }
    if (works) ::unlink(probe.c_str());
    return works;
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
        if (!other.present && error != EEXIST &&
            (!WorksBeside(claim, temp, false) || ++LostRacesInARow >= MostLostRaces)) {
            LostRacesInARow = 0;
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
    LostRacesInARow = 0;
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

void ForgetFoundNames() {
    FoundNames.clear();
    Listings.clear();
}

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
    std::string leaf;
    const std::string dir = SplitDir(path, leaf);
    // A name in the current directory is looked up each time: that directory
    // is the run's to change.
    const std::string key = path.find('/') == std::string::npos ? "" : FoldedKey(dir, leaf);
    auto known = FoundNames.find(key);
    if (known != FoundNames.end() && (!known->second.absent || known->second.spelling == leaf))
        return WithLeaf(path, leaf, known->second.spelling);
    auto keep = [&](const std::string& spelling, bool absent) {
        if (!key.empty()) FoundNames[key] = {spelling, absent};
        return WithLeaf(path, leaf, spelling);
    };
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return keep(leaf, false);
    // Anything but a plain absence is the caller's to report, and is looked
    // at again next time.
    if (errno != ENOENT) return path;
    // A name this run already found absent, asked under another spelling,
    // may be a file this run has made since: a fresh listing says.
    auto listing = Listings.find(dir);
    if (listing == Listings.end() || known != FoundNames.end() || key.empty())
        listing = Listings.insert_or_assign(dir, DirectoryNames(dir)).first;
    std::string found;
    for (const std::string& name : listing->second)
        if (found.empty() && ::strcasecmp(name.c_str(), leaf.c_str()) == 0) found = name;
    // Absent, it is created under this spelling; another spelling asked later
    // may be a file this run has made meanwhile, and is looked for.
    return found.empty() ? keep(leaf, true) : keep(found, false);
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
    ReadOnTo(file.fd, content, real);
    return content;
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

std::string StageBeside(const std::string& path, const std::string& content) {
    const std::string real = ResolvePath(path);
    std::string leaf;
    // Nothing is linked where links are refused: nothing to stage.
    if (LinksRefusedIn.count(SplitDir(real, leaf)) != 0) return "";
    return WriteBeside(real, content, false);
}

bool RefreshStaged(const std::string& staged, const std::string& content) {
    // Opened as it stands: no new name, so no hold on the directory.
    Descriptor file(::open(staged.c_str(), O_WRONLY | O_CLOEXEC));
    if (file.fd < 0 || WriteFully(file.fd, content, 0) != 0) return false;
    return ::close(std::exchange(file.fd, -1)) == 0;
}

void DropStaged(const std::string& staged) {
    if (!staged.empty()) ::unlink(staged.c_str());
}

namespace {

// A name bound in the abstract socket namespace stands for the turn: one
// process of the machine can bind it, it goes with the process whatever way
// that ends, and it leaves no file anywhere. By the file's absolute path.
// The holder listens on it; each process that wants the turn meanwhile
// connects, and so queues in the order it came; the holder hands the turn on
// by passing its listening socket, queue and all, to the first of them that
// is still there. A holder that ends any other way closes the socket, and
// those queued go back to binding the name, the first to do so taking it.
struct Turn {
    int fd = -1;       // held: the listening socket; else the connection it queues on
    bool held = false; // or there are no turns to be had here
};
std::map<std::string, Turn> Turns;

// One byte, with room for one descriptor passed along with it.
struct DescriptorMessage {
    char byte = 'T';
    iovec data{&byte, 1};
    alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
    msghdr header{};
    DescriptorMessage() {
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        header.msg_control = room;
        header.msg_controllen = sizeof room;
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

bool PassDescriptor(int over, int passed) {
    DescriptorMessage message;
    cmsghdr* rights = CMSG_FIRSTHDR(&message.header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &passed, sizeof(int));
    return ::sendmsg(over, &message.header, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
}

// The descriptor passed over `from`: >= 0 when one came, -1 while none has,
// -2 when the other end is gone.
int ReceiveDescriptor(int from) {
    DescriptorMessage message;
    const ssize_t n = ::recvmsg(from, &message.header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
    if (n == 0) return -2;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message.header); c; c = CMSG_NXTHDR(&message.header, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            int passed = -1;
            std::memcpy(&passed, CMSG_DATA(c), sizeof(int));
            return passed;
        }
    }
    return -2;
}

// Gives a held turn to the first process queued for it that is still there;
// closes it when none is.
void HandOn(Turn& turn) {
    if (turn.fd < 0) return;
    if (!turn.held) {
        // Handed to this process after it went on without it: on it goes.
        const int passed = ReceiveDescriptor(turn.fd);
        ::close(turn.fd);
        turn.fd = std::max(passed, -1);
        if (turn.fd < 0) return;
    }
    for (;;) {
        const int next = ::accept4(turn.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (next < 0) break;
        const bool given = PassDescriptor(next, turn.fd);
        ::close(next);
        if (given) break;
    }
    ::close(turn.fd);
    turn.fd = -1;
}

sockaddr_un TurnAddress(const std::string& path, socklen_t& length) {
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        char here[PATH_MAX];
        if (::getcwd(here, sizeof here)) absolute = std::string(here) + "/" + path;
    }
    uint64_t hash = 14695981039346656037ULL; // FNV-1a
    for (char c : absolute) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int written = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1,
                                      "kestro-turn-%016llx", static_cast<unsigned long long>(hash));
    length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(written));
    return address;
}

} // namespace

bool TakeMachineTurn(const std::string& path) {
    Turn& turn = Turns[path];
    if (turn.held) return true;
    if (turn.fd >= 0) {
        const int passed = ReceiveDescriptor(turn.fd);
        if (passed == -1) return false;
        ::close(turn.fd);
        turn.fd = std::max(passed, -1);
        if (passed >= 0) return turn.held = true;
        // The holder ended without handing it on: the name is free again.
    }
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Without sockets there are no turns: each process goes to the file alone.
    if (fd < 0) return turn.held = true;
    socklen_t length = 0;
    const sockaddr_un address = TurnAddress(path, length);
    const auto* name = reinterpret_cast<const sockaddr*>(&address);
    if (::bind(fd, name, length) == 0) {
        // Unable to listen, it holds the turn all the same, and the others
        // bind again and again until it lets go.
        ::listen(fd, SOMAXCONN);
        turn.fd = fd;
        return turn.held = true;
    }
    if (errno != EADDRINUSE) {
        ::close(fd);
        return turn.held = true;
    }
    // Refused, when the holder has only just bound the name or its queue is
    // full: this process asks again at its next look.
    if (::connect(fd, name, length) == 0) {
        turn.fd = fd;
    } else {
        ::close(fd);
    }
    return false;
}

void EndMachineTurn(const std::string& path) {
    auto turn = Turns.find(path);
    if (turn == Turns.end()) return;
    HandOn(turn->second);
    Turns.erase(turn);
}

void EndMachineTurns() {
    for (auto& [path, turn] : Turns)
        HandOn(turn);
    Turns.clear();
}

Creation CreateExclusive(const std::string& path, const std::string& content,
                         const std::string& staged) {
    const std::string real = ResolvePath(path);
    std::string leaf;
    const std::string dir = SplitDir(real, leaf);
    if (LinksRefusedIn.count(dir) == 0) {
        // Written whole beside it, then linked into place: another process must
        // never see the file empty, since an empty marker counts as none and is
        // deleted.
        const std::string temp = staged.empty() ? WriteBeside(real, content, false) : staged;
        // A staged file stays for the next try; one made for this try goes.
        auto done = [&] {
            if (staged.empty()) ::unlink(temp.c_str());
        };
        const int linked = ::link(temp.c_str(), real.c_str());
        const int error = errno;
        // Some network file systems report a lost race as a refusal: the
        // file standing there says which it was, or else the same link
        // beside it.
        if (linked == 0 || error == EEXIST || Stamp(real).present) {
            done();
            LostRacesInARow = 0;
            return linked == 0 ? Creation::Made : Creation::Exists;
        }
        if (WorksBeside(real, temp, true) && ++LostRacesInARow < MostLostRaces) {
            done();
            return Creation::Busy;
        }
        LostRacesInARow = 0;
        done();
        if (error != EPERM && error != ENOSYS && error != EOPNOTSUPP)
            Fail("cannot create", real, error);
        LinksRefusedIn.insert(dir);
    }
    return PublishUnderClaim(real, WriteBeside(real, content, false), nullptr);
}

bool OlderThan(const std::string& path, const FileStamp& seen, double seconds) {
    const std::string real = ResolvePath(path);
    const std::string fresh = WriteBeside(real, "", false);
    const FileStamp now = Stamp(fresh);
    ::unlink(fresh.c_str());
    return seen.present && now.present &&
           seen.modified < now.modified - static_cast<int64_t>(seconds * 1e9);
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

namespace {

// Direct reads move whole blocks between the disk and an aligned buffer; the
// largest logical block in use is 4096 bytes.
constexpr size_t DirectBlock = 4096;

struct AlignedBlocks {
    char* bytes;
    explicit AlignedBlocks(size_t size)
        : bytes(static_cast<char*>(std::aligned_alloc(DirectBlock, size))) {}
    ~AlignedBlocks() { std::free(bytes); }
    AlignedBlocks(const AlignedBlocks&) = delete;
    AlignedBlocks& operator=(const AlignedBlocks&) = delete;
};

// Reads `count` bytes at `offset` past the page cache into `into`, zeros past
// the end. False when the file system takes no direct read of this file.
bool ReadDirect(int fd, char* into, size_t count, off_t offset, const std::string& real) {
    const off_t start = offset - offset % static_cast<off_t>(DirectBlock);
    const size_t lead = static_cast<size_t>(offset - start);
    const size_t span = (lead + count + DirectBlock - 1) / DirectBlock * DirectBlock;
    AlignedBlocks buffer(span);
    if (!buffer.bytes) throw std::bad_alloc();
    size_t done = 0;
    // A short read is the end of the file; another read would start unaligned.
    while (done < span && done % DirectBlock == 0) {
        ssize_t n = ::pread(fd, buffer.bytes + done, span - done, start + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EINVAL) return false;
        if (n < 0) Fail("cannot read", real, errno);
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    if (done > lead) std::memcpy(into, buffer.bytes + lead, std::min(count, done - lead));
    return true;
}

// Another machine sharing the directory may have written the file a moment
// ago: what decides a visit is read as the server has it, not as this
// machine's cache kept it. Direct where the file system takes it; without
// direct reads, the fresh open of each read is what NFS's close-to-open
// consistency needs. -1 (errno ENOENT) for no such file.
int OpenFresh(const std::string& real, bool& direct) {
    int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT);
    direct = fd >= 0;
    if (!direct && errno == EINVAL) fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) Fail("cannot open", real, errno);
    return fd;
}

// Opened direct, but no direct read taken: read through the same fresh open.
void ReadThroughCache(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_DIRECT);
}

} // namespace

std::string ReadRecord(const std::string& path, int recordSize, int64_t number) {
    std::string record(static_cast<size_t>(recordSize), '\0');
    std::string real = ResolvePath(path);
    bool direct = false;
    Descriptor file(OpenFresh(real, direct));
    if (file.fd < 0 || number < 1) return record;
    const auto offset = static_cast<off_t>((number - 1) * recordSize);
    if (direct) {
        if (ReadDirect(file.fd, record.data(), record.size(), offset, real)) return record;
        ReadThroughCache(file.fd);
    }
    if (ReadFully(file.fd, record.data(), record.size(), offset) < 0)
        Fail("cannot read", real, errno);
    return record;
}

std::string ReadFresh(const std::string& path) {
    const std::string real = ResolvePath(path);
    bool direct = false;
    Descriptor file(OpenFresh(real, direct));
    std::string content;
    if (file.fd < 0) return content;
    if (direct) {
        // In large aligned pieces, so that a whole file of records is a
        // request or two on a share.
        constexpr size_t Piece = 32 * DirectBlock;
        AlignedBlocks buffer(Piece);
        if (!buffer.bytes) throw std::bad_alloc();
        for (;;) {
            const ssize_t n =
                ::pread(file.fd, buffer.bytes, Piece, static_cast<off_t>(content.size()));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EINVAL && content.empty()) break;
            if (n < 0) Fail("cannot read", real, errno);
            content.append(buffer.bytes, static_cast<size_t>(n));
            // A short read is the end; another would start unaligned.
            if (static_cast<size_t>(n) < Piece) return content;
        }
        ReadThroughCache(file.fd);
    }
    ReadOnTo(file.fd, content, real);
    return content;
}

bool ReadsPastCache(const std::string& path) {
    const std::string real = ResolvePath(path);
    Descriptor file(::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT));
    char first[1];
    return file.fd >= 0 && ReadDirect(file.fd, first, sizeof first, 0, real);
}

void WriteRecord(const std::string& path, int recordSize, int64_t number,
                 const std::string& bytes) {
    std::string real = ResolvePath(path);
    // Opened as it stands first: an open that may create holds the whole
    // directory for its look at the name, which on a share is a round trip
    // every other node of the machine making or removing a file waits out.
    Descriptor file(::open(real.c_str(), O_RDWR | O_CLOEXEC));
    if (file.fd < 0 && errno == ENOENT)
        file.fd = ::open(real.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (file.fd < 0) Fail("cannot open", real, errno);
    std::string record = bytes;
    record.resize(static_cast<size_t>(recordSize), '\0');
    if (number < 1) Fail("cannot write", real, EINVAL);
    const auto offset = static_cast<off_t>((number - 1) * recordSize);
    if (int error = WriteFully(file.fd, record, offset)) Fail("cannot write", real, error);
    // On the disk before anything it guards, such as a prize mailed after the
    // caller's day, even across a crash.
    if (::fsync(file.fd) != 0 && errno != EINVAL) Fail("cannot flush", real, errno);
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
