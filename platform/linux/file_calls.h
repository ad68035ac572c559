#pragma once
// The system calls the file services make, in one table. The product never
// changes it; a test points an entry elsewhere to make the file system fail
// the way a real one can (a full disk, a listing cut short, a share that
// answers a lost race with "permission denied"), then puts it back.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/file_facts.h"

struct FileCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* into, size_t count);
    ssize_t (*pread)(int fd, void* into, size_t count, off_t at);
    ssize_t (*write)(int fd, const void* from, size_t count);
    ssize_t (*pwrite)(int fd, const void* from, size_t count, off_t at);
    int (*fsync)(int fd);
    int (*ftruncate)(int fd, off_t size);
    int (*truncate)(const char* path, off_t size);
    int (*fstat)(int fd, struct stat* into);
    // For an open file's type, which the open itself has looked up: with
    // AT_STATX_DONT_SYNC a share answers it without a round trip.
    int (*statx)(int dirfd, const char* path, int flags, unsigned int mask, struct statx* into);
    int (*stat)(const char* path, struct stat* into);
    int (*lstat)(const char* path, struct stat* into);
    int (*unlink)(const char* path);
    int (*rmdir)(const char* path);
    int (*rename)(const char* from, const char* to);
    DIR* (*opendir)(const char* path);
    dirent* (*readdir)(DIR* dir);
    int (*closedir)(DIR* dir);
    // fcntl for the record locks alone: F_OFD_SETLK, F_OFD_SETLKW.
    int (*lock)(int fd, int command, struct flock* range);
};

// The table in use; the C library's own calls until a test says otherwise.
FileCalls& SystemCalls();
// The C library's own calls, to put back.
const FileCalls& RealSystemCalls();

// What an entry of this mode is, as the file services and the facts name it.
inline PathKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return PathKind::File;
    if (S_ISDIR(mode)) return PathKind::Directory;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return PathKind::Device;
    if (S_ISFIFO(mode)) return PathKind::Fifo;
    if (S_ISSOCK(mode)) return PathKind::Socket;
    return PathKind::Other;
}
