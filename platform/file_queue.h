#pragma once
#include <string>

// The queue of nodes for a file: a kernel lock on one byte far past its end.
// True once this process is at its front, waiting up to `seconds` for it
// (0: no wait); true at once when the file cannot hold such a lock (missing,
// read-only, a file system without it), where the marker alone decides.
bool WaitInQueue(const std::string& path, double seconds);
void LeaveQueue(const std::string& path);
void LeaveQueues();
// Whether the file takes the queue's lock: "" when it does, else why not.
std::string QueueFails(const std::string& path);
