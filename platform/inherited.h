#pragma once
// What the BBS left open for the program: the descriptors (on Windows, the
// handles) open when the process started, noted before the program opens
// anything of its own. A number that DOOR32.SYS or an fd:<N> setting gives
// names the caller's line only when it is one of these: any other is no
// line at all, or one of the program's own (its console, a lock, a pipe),
// and a visit played on that would reach no caller.
#include <cstdint>

// Notes what is open now; the native platform calls it first thing. Noting
// again forgets what was noted before.
void NoteInheritedHandles();
// Whether `handle` was open when noted; before any note, nothing was. On
// Windows a handle beyond the slots looked at counts as open then: the
// program's own handles are few, and the system gives out the lowest free.
bool InheritedHandle(int64_t handle);
// Why a number that is not is refused.
inline constexpr const char* NotInherited =
    "not open when the program started: the BBS left no line there";
