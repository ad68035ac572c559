#pragma once
// Facts about a path, found without opening, creating or changing anything:
// what the setup check reports to the sysop, and what a visit judges the
// files it will write by before the caller is invited.
#include <cstdint>
#include <string>

enum class PathKind { Missing, File, Directory, Device, Fifo, Socket, Other };

struct PathFacts {
    PathKind kind = PathKind::Missing; // of what a link names
    bool link = false;                 // the entry itself is a link
    int64_t size = 0;
    std::string path;
    std::string notReadable; // why this user cannot read it; "" when it can
    std::string notWritable; // why it cannot write it (a directory: create files in it)
};

// The path exactly as given: a host file's is resolved first (ResolvePath),
// a device's never is.
PathFacts ExaminePath(const std::string& path);
// The current directory, where the error log goes, with a trailing separator.
std::string CurrentDirectory();
// Where a service manager starts a program, and no sysop looks for a log:
// the root (xinetd, systemd, cron), and on Windows the system's directory.
bool IsServiceDirectory(const std::string& dir);

// "a directory", "a FIFO", "a device", "a socket": what stands in a file's place.
const char* KindName(PathKind kind);
// What the file services refuse a write through.
inline constexpr const char* LinkName = "a link (the module writes through none)";
// Why the file services refuse `path`: `what` (a KindName, LinkName) stands there.
std::string NotAFile(const std::string& path, const std::string& what);
// Why a write of the file (an append, a record, made when missing) would fail
// now: where the file services refuse it (a link, no file), in the words of
// their refusal; "" when it would go. Nothing is opened, made or changed.
std::string WriteFault(const std::string& path);
