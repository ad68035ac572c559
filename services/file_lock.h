#pragma once
// Lock markers: the only exclusion between nodes sharing the host's files.
#include <string>

std::string LockName(const std::string& fileName);
void LockFile(const std::string& fileName);
void UnlockFile(const std::string& fileName);
// Removes the markers this run still holds; every way out calls it.
void ReleaseHeldLocks();
