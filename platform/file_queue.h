#pragma once
#include <string>

// The queue of nodes for a file: a kernel lock on one byte far past its end.
// True once this process is at its front, waiting up to `seconds` for it
// (0: no wait); true at once when the file cannot hold such a lock (missing,
// read-only, a file system without it), where the marker alone decides.
bool WaitInQueue(const std::string& path, double seconds);
void LeaveQueue(const std::string& path);
// The marker handed along the queue, where the system's lock can tell which
// byte another holds (Linux; never on Windows, where a lock can only be
// tried). At the front: whether the node before left its marker standing for
// this one, and how many seconds ago it was made.
bool TakeHandedMarker(const std::string& path, double& age);
// Before a handed marker is removed or handed along again: waits for the
// node before to let go of it wholly (a moment at most).
void SettleHandedMarker(const std::string& path);
void SettleHandedMarkers(); // every one this process holds
// At the front, holding the marker: hands it along to the next node waiting,
// leaving the queue. False when none waits or none comes to the front; the
// queue is this node's still, and the marker its own to remove.
bool HandMarkerAlong(const std::string& path, double age);
void LeaveQueues();
// Whether the file takes the queue's lock: "" when it does, else why not.
std::string QueueFails(const std::string& path);
