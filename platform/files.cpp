#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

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

void WriteAll(int fd, const std::string& data, const std::string& path) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            Fail("cannot write", path, error);
        }
        done += static_cast<size_t>(n);
    }
}

void CloseChecked(int fd, const std::string& path) {
    if (::close(fd) != 0) Fail("cannot close", path, errno);
}

} // namespace

std::string ResolvePath(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return path;
    std::string leaf;
    std::string dir = SplitDir(path, leaf);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return path;
    std::string found;
    while (dirent* entry = ::readdir(d)) {
        if (::strcasecmp(entry->d_name, leaf.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(d);
    if (found.empty()) return path;
    return (dir == "." && path.find('/') == std::string::npos)
               ? found
               : path.substr(0, path.size() - leaf.size()) + found;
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
    int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open", real, errno);
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            Fail("cannot read", real, error);
        }
        if (n == 0) break;
        content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return content;
}

void AppendToFile(const std::string& path, const std::string& text) {
    std::string real = ResolvePath(path);
    int fd = ::open(real.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    // Created here, the file goes again on a failure: an empty mail file or
    // log is as much a trace of a half-done write as half a line.
    bool created = false;
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(real.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        created = fd >= 0;
    }
    if (fd < 0) Fail("cannot open", real, errno);
    struct stat before;
    bool sized = ::fstat(fd, &before) == 0;
    size_t done = 0;
    int error = 0;
    while (done < text.size() && error == 0) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n >= 0) {
            done += static_cast<size_t>(n);
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL) error = errno;
    if (error != 0) {
        // A full disk must not leave half a line for the host to read.
        if (sized && ::ftruncate(fd, before.st_size) != 0) error = errno;
        ::close(fd);
        if (created) ::unlink(real.c_str());
        Fail("cannot append to", real, error);
    }
    CloseChecked(fd, real);
}

void ReplaceFile(const std::string& path, const std::string& content) {
    std::string real = ResolvePath(path);
    std::string temp = real + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail("cannot create", temp, errno);
    try {
        WriteAll(fd, content, temp);
        if (::fsync(fd) != 0) Fail("cannot flush", temp, errno);
        CloseChecked(fd, temp);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    if (::rename(temp.c_str(), real.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        Fail("cannot replace", real, error);
    }
}

bool CreateExclusive(const std::string& path, const std::string& content) {
    std::string real = ResolvePath(path);
    // Written whole beside it, then linked into place: another node must never
    // see the file empty, since an empty marker counts as none and is deleted.
    std::string temp = real + "." + std::to_string(::getpid()) + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail("cannot create", temp, errno);
    try {
        WriteAll(fd, content, temp);
        CloseChecked(fd, temp);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    int linked = ::link(temp.c_str(), real.c_str());
    int error = errno;
    ::unlink(temp.c_str());
    if (linked == 0) return true;
    if (error == EEXIST) return false;
    Fail("cannot create", real, error);
}

std::string ReadRecord(const std::string& path, int recordSize, int64_t number) {
    std::string record(static_cast<size_t>(recordSize), '\0');
    std::string real = ResolvePath(path);
    int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return record;
        Fail("cannot open", real, errno);
    }
    off_t offset = static_cast<off_t>((number - 1) * recordSize);
    size_t done = 0;
    while (number >= 1 && done < record.size()) {
        ssize_t n = ::pread(fd, record.data() + done, record.size() - done,
                            offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            Fail("cannot read", real, error);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return record;
}

void WriteRecord(const std::string& path, int recordSize, int64_t number,
                 const std::string& bytes) {
    std::string real = ResolvePath(path);
    int fd = ::open(real.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) Fail("cannot open", real, errno);
    std::string record = bytes;
    record.resize(static_cast<size_t>(recordSize), '\0');
    off_t offset = static_cast<off_t>((number - 1) * recordSize);
    size_t done = 0;
    while (done < record.size()) {
        ssize_t n = ::pwrite(fd, record.data() + done, record.size() - done,
                             offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            Fail("cannot write", real, error);
        }
        done += static_cast<size_t>(n);
    }
    CloseChecked(fd, real);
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
