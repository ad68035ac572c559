#pragma once
// File services. Every name is resolved without regard to case inside its
// directory, because the host spells its files in mixed case ("Player.Dat",
// "3rdparty.dat" and "3RDPARTY.DAT"). A file that does not exist yet is
// created under the spelling given.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/failure.h"

// The exact spelling when it exists, else the one a listing of the directory
// finds; what was found, or that nothing was, holds for the rest of the run,
// so a lock test on a share costs no listing of the directory.
std::string ResolvePath(const std::string& path);
// A new run looks every name up afresh.
void ForgetFoundNames();
// The names a directory holds ("." and ".." left out), sorted; none when there
// is no such directory. One that cannot be opened or read to its end is a
// failure: a listing cut short must never pass for the whole directory.
std::vector<std::string> DirectoryNames(const std::string& dir);
// Size in bytes, or -1 when there is no such file. A missing directory is a
// failure.
int64_t FileSize(const std::string& path);
void RemoveFile(const std::string& path); // quiet when missing
// Cuts the file back to its first `size` bytes; needs no free space.
void TruncateFile(const std::string& path, int64_t size);
std::string ReadWholeFile(const std::string& path);
// Appends and flushes to the disk, so a crash leaves whole lines only.
void AppendToFile(const std::string& path, const std::string& text);
// Replaces the file at once: written beside it under a name of this process
// alone, flushed, then renamed over.
void ReplaceFile(const std::string& path, const std::string& content);

// What tells a file from another made later under the same name.
struct FileStamp {
    bool present = false;
    int64_t size = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modified = 0; // nanoseconds, as fine as the file system keeps them
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path);

enum class Creation {
    Made,
    Exists, // a file of that name stands: the race to make it lost, if there was one
    Busy,   // another process is making it this instant, or has just won the race to
            // it on a file system that does not say so: look again shortly
};
// Makes the file only when none of that name stands, and whole: nobody ever
// sees it empty or part-written. A hard link where the file system has them;
// where it has none (FAT, exFAT, some network mounts), under a claim file made
// by an exclusive create.
// `staged`, when given, is a file of StageBeside's in the same directory with
// the same content, linked at each try and left in place: on a share each try
// is then one request, and what is made stands from that request on.
Creation CreateExclusive(const std::string& path, const std::string& content,
                         const std::string& staged = "");
// A file of this process beside `path` holding `content`, for the tries of
// CreateExclusive; DropStaged removes it. None ("") in a directory whose
// file system has refused a link.
std::string StageBeside(const std::string& path, const std::string& content);
// Writes the staged file's content again, so that its time (and a marker's
// linked from it) is now by the file system's clock; false when it cannot.
bool RefreshStaged(const std::string& staged, const std::string& content);
void DropStaged(const std::string& staged);
// This machine's turn at `path`, shared with other machines: true when this
// process has it, and keeps it until EndMachineTurn or its end; false while
// another process of the machine has it.
bool TakeMachineTurn(const std::string& path);
void EndMachineTurn(const std::string& path);
void EndMachineTurns();
// Whether the file `seen` describes was last written more than `seconds`
// ago by the file system's own clock, which a new file of this process beside
// it reads: machines that share a directory need not agree on the time.
bool OlderThan(const std::string& path, const FileStamp& seen, double seconds);
// Puts `content` in place of the file only when it is still the one `seen`
// describes, and only one of the processes that try at once succeeds; false
// when it has changed or another is at it.
bool ReplaceIfUnchanged(const std::string& path, const FileStamp& seen, const std::string& content);
// How exclusive creation goes in a directory, tried with files of this
// process alone, which go again: each "" when it works, else why not.
struct ExclusiveWays {
    std::string link;
    std::string exclusiveCreate;
};
ExclusiveWays TryExclusiveWays(const std::string& dir);
// Fixed-size records numbered from 1. A record past the end reads as zeros.
std::string ReadRecord(const std::string& path, int recordSize, int64_t number);
// The whole file as ReadRecord reads a record: past the machine's cache where
// the file system allows; nothing when there is no such file.
std::string ReadFresh(const std::string& path);
// Whether ReadRecord reads this file past the machine's cache, as the server
// holds it now; false when the file system takes no direct read, and each
// read only opens the file afresh.
bool ReadsPastCache(const std::string& path);
// Writes record `number`, extending the file with zero records as needed;
// creates the file when missing.
void WriteRecord(const std::string& path, int recordSize, int64_t number, const std::string& bytes);
// The directory part of a path, with a trailing '/'.
std::string DirectoryOf(const std::string& path);
std::string RealPath(const std::string& path);
