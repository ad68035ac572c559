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
// finds, else the spelling given. A spelling found is kept for the run while
// it stands; an absence never is, so a file a peer makes later under another
// spelling is seen at the next look.
std::string ResolvePath(const std::string& path);
// A new run starts with nothing found.
void ResetFileService();
// The names a directory holds ("." and ".." left out), sorted; none when there
// is no such directory. One that cannot be opened or read to its end is a
// failure: a listing cut short must never pass for the whole directory.
std::vector<std::string> DirectoryNames(const std::string& dir);
// Size in bytes, or -1 when there is no such file. A missing directory is a
// failure.
int64_t FileSize(const std::string& path);
void RemoveFile(const std::string& path); // quiet when missing
// Removes the running program's own file, quiet when missing. Where the
// system keeps a running program's file (Windows), it is renamed to `aside`
// instead, for the sysop to delete once the program has ended: true then.
bool RemoveProgramFile(const std::string& path, const std::string& aside);
// Cuts the file back to its first `size` bytes; needs no free space.
void TruncateFile(const std::string& path, int64_t size);
// Every read and write is of a regular file: anything else standing in a
// file's place (a FIFO, a device, a directory, a socket) is a failure, and no
// open waits on it. No write follows a link. `most` bounds what is read
// (below 0: the whole file).
std::string ReadWholeFile(const std::string& path, int64_t most = -1);
// Up to `most` bytes of the file from byte `from` on or, with `from` below
// 0, its last `most` bytes, however large it has grown; "" when there is no
// such file. Through an open of its own, which NFS (close-to-open) and a
// share mounted as the guide says answer as the server holds it now: another
// machine may have written it a moment ago.
std::string ReadFilePart(const std::string& path, int64_t from, int64_t most);
// Appends and flushes to the disk, so a crash leaves whole lines only.
void AppendToFile(const std::string& path, const std::string& text);
// Replaces the file at once: written beside it under a name of this process
// alone, flushed, then renamed over.
void ReplaceFile(const std::string& path, const std::string& content);

// What tells a directory entry from another made later under the same name:
// the entry itself, never what a link names.
struct FileStamp {
    bool present = false;
    bool regular = false; // else a link, a FIFO, a directory...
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
    Busy,   // refused with no file there: on a share that says so for a race lost
            // to a process that has let go since; look again shortly
};
// Makes the file under exactly the spelling given, only when nothing of that
// name stands, and writes `content` into it; it stands empty for the moment
// between. A write that fails takes the file away again.
Creation CreateExclusive(const std::string& path, const std::string& content);
// Whether an entry stands whose name differs from `path`'s in letter case
// alone: a peer's spelling of the same file.
bool OtherSpellingStands(const std::string& path);
// Removes the entry only when it is still the one `seen` describes; false
// when it has changed or gone.
bool RemoveIfUnchanged(const std::string& path, const FileStamp& seen);
// Whether an exclusive create works in the directory, tried with a file of
// this process that goes again: "" when it does, else why not.
std::string ExclusiveCreateFails(const std::string& dir);

// Fixed-size records numbered from 1. A record past the end reads as zeros.
// Each read opens the file afresh, as ReadFilePart does.
std::string ReadRecord(const std::string& path, int recordSize, int64_t number);
// Writes record `number`, extending the file with zero records as needed;
// creates the file when missing.
void WriteRecord(const std::string& path, int recordSize, int64_t number, const std::string& bytes);
// The directory part of a path, with its trailing separator.
std::string DirectoryOf(const std::string& path);
// Whether two spellings name the same path: without regard to case where
// the system finds names so (Windows), exactly where it does not (Linux).
bool SamePath(const std::string& a, const std::string& b);
// A path that names the same file from any current directory.
bool IsAbsolutePath(const std::string& path);
std::string RealPath(const std::string& path);
