#pragma once
// File services. Every name is resolved without regard to case inside its
// directory, because the host spells its files in mixed case ("Player.Dat",
// "3rdparty.dat" and "3RDPARTY.DAT"). A file that does not exist yet is
// created under the spelling given.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/failure.h"

std::string ResolvePath(const std::string& path);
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
// Replaces the file at once: written beside it, flushed, then renamed over.
void ReplaceFile(const std::string& path, const std::string& content);
// Creates the file only when no file of that name exists; false when one does.
bool CreateExclusive(const std::string& path, const std::string& content);
// Fixed-size records numbered from 1. A record past the end reads as zeros.
std::string ReadRecord(const std::string& path, int recordSize, int64_t number);
// Writes record `number`, extending the file with zero records as needed;
// creates the file when missing.
void WriteRecord(const std::string& path, int recordSize, int64_t number, const std::string& bytes);
// The directory of the running program's real path, with a trailing '/'.
std::string DirectoryOf(const std::string& path);
std::string RealPath(const std::string& path);
