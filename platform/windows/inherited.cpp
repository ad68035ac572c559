#include "platform/inherited.h"

#include <vector>

#include "platform/windows/api.h"

namespace {

// Handles are multiples of 4. A BBS's socket may be numbered high; the
// program's own, which come from the lowest free, are far below this.
constexpr int64_t HandlesNoted = 16384;

std::vector<bool> Noted;

} // namespace

void NoteInheritedHandles() {
    Noted.assign(static_cast<size_t>(HandlesNoted), false);
    for (int64_t slot = 1; slot < HandlesNoted; ++slot) {
        DWORD flags = 0;
        const auto handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(slot * 4));
        Noted[static_cast<size_t>(slot)] = GetHandleInformation(handle, &flags) != 0;
    }
}

bool InheritedHandle(int64_t handle) {
    if (handle <= 0) return false;
    if (handle >= HandlesNoted * 4) return true;
    // The two low bits are the system's own: a handle is found without them.
    return Noted[static_cast<size_t>(handle / 4)];
}
