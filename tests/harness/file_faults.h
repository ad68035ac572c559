#pragma once
// Faults of the file system, staged through the file services' table of
// system calls, in the same words for both systems: each stands for the
// life of the object that stages it, and the table is put back after. The
// tests say which fault; tests/file_faults.cpp stages it on the table of the
// system it is built for (platform/linux/file_calls.h or
// platform/windows/file_calls.h).
#include <functional>
#include <string>

enum class Refusal {
    LostRace,  // a share's answer to a create that lost to a peer that has let go
    Directory, // this user may not make files in the directory
    Other,     // a disk error
};

// Exclusive creates of `path` are refused, the first `times` of them.
struct RefusedCreates {
    RefusedCreates(const std::string& path, int times, Refusal how);
    ~RefusedCreates();
    RefusedCreates(const RefusedCreates&) = delete;
    RefusedCreates& operator=(const RefusedCreates&) = delete;
    int Tries() const; // the exclusive creates of `path` tried meanwhile
};

// Every open of `path` fails with a disk error: a file sound when the call
// starts that cannot be read under its marker.
struct FailedOpens {
    explicit FailedOpens(const std::string& path);
    ~FailedOpens();
    FailedOpens(const FailedOpens&) = delete;
    FailedOpens& operator=(const FailedOpens&) = delete;
};

enum class ListingError { Io, NoHandleLeft, Stale, Denied };
// A directory listing fails: at its start, or after `entries` names.
struct FailedListing {
    FailedListing(ListingError error, bool atOpen, int entries);
    ~FailedListing();
    FailedListing(const FailedListing&) = delete;
    FailedListing& operator=(const FailedListing&) = delete;
};
// What the system says for the error, as a failure quotes it.
std::string ErrorSaid(ListingError error);

// Runs `then` once, right after the file services remove `path`: a peer
// acting the instant after.
struct AfterRemoval {
    AfterRemoval(const std::string& path, std::function<void()> then);
    ~AfterRemoval();
    AfterRemoval(const AfterRemoval&) = delete;
    AfterRemoval& operator=(const AfterRemoval&) = delete;
};

// Removing `path` is refused as Windows refuses a running program's own
// file; Linux has no such refusal, so nothing is staged there.
struct RunningProgram {
    explicit RunningProgram(const std::string& path);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
};
