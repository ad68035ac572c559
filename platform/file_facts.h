#pragma once
// Facts about a path, found without opening, creating or changing anything:
// what the setup check reports to the sysop.
#include <cstdint>
#include <string>

enum class PathKind { Missing, File, Directory, Device, Other };

struct PathFacts {
    PathKind kind = PathKind::Missing;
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
