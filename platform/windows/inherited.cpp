#include "platform/inherited.h"

#include <vector>

#include "platform/windows/api.h"

namespace {

// Handles are multiples of 4, and the system gives each new one the lowest
// free slot: every handle the program opens itself lies within the slots
// held at the start plus those it holds at once, which are far fewer than
// this. Above that, a handle can only be the BBS's.
constexpr int64_t OwnHandlesAtOnce = 256;

// The slots looked at, from 0: each look is a call into the system (under
// wine, a round trip to its server), so no more than that.
std::vector<bool> Noted;

} // namespace

void NoteInheritedHandles() {
    DWORD held = 0;
    if (!GetProcessHandleCount(GetCurrentProcess(), &held)) held = 16384;
    Noted.assign(static_cast<size_t>(held + OwnHandlesAtOnce), false);
    for (size_t slot = 1; slot < Noted.size(); ++slot) {
        DWORD flags = 0;
        const auto handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(slot * 4));
        Noted[slot] = GetHandleInformation(handle, &flags) != 0;
    }
}

bool InheritedHandle(int64_t handle) {
    if (handle <= 0) return false;
    // The two low bits are the system's own: a handle is found without them.
    const auto slot = static_cast<uint64_t>(handle) / 4;
    return slot >= Noted.size() || Noted[static_cast<size_t>(slot)];
}
