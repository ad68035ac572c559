#pragma once
// Lock markers: the only exclusion between nodes sharing the host's files.
#include <string>

// Where a wait for another node's lock is told, on the game's screen or the
// sysop's alone before a caller is connected.
inline constexpr int LockWaitRow = 20;
inline constexpr int LockWaitColumn = 50;

std::string LockName(const std::string& fileName);
void LockFile(const std::string& fileName);
void UnlockFile(const std::string& fileName);
// Removes the markers this run still holds; every way out calls it.
void ReleaseHeldLocks();
