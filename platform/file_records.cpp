// Record files read the same on every system: a record is a part of the file
// at its place, and what the file does not hold of it reads as zeros.
#include "platform/files.h"

std::string ReadRecord(const std::string& path, int recordSize, int64_t number) {
    std::string record;
    if (number >= 1) record = ReadFilePart(path, (number - 1) * recordSize, recordSize);
    record.resize(static_cast<size_t>(recordSize), '\0');
    return record;
}
