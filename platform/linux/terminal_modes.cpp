/*
 * Keeps each terminal's settings in a small table keyed by descriptor, so that changes can be
 * undone one at a time or all together at the end.
 */
#include "platform/linux/terminal_modes.h"

#include <termios.h>
#include <unistd.h>

#include <array>

namespace {

struct SavedMode {
    int fd = -1;
    termios mode{};
};
// The line, the line's second standard stream and the keyboard at most.
std::array<SavedMode, 4> Saved;
int RestoreConsole = -1;

} // namespace

bool SaveTerminalMode(int fd) {
    termios mode;
    if (tcgetattr(fd, &mode) != 0) return false;
    // The first save holds the mode before any change, so a later one must not replace it.
    for (SavedMode& saved : Saved)
        if (saved.fd == fd) return true;
    for (SavedMode& saved : Saved) {
        if (saved.fd < 0) {
            saved = {fd, mode};
            return true;
        }
    }
    return true;
}

void RestoreTerminalMode(int fd) {
    for (SavedMode& saved : Saved) {
        // Free slots hold -1, which RestoreAllTerminalModes passes in too; it must match nothing.
        if (saved.fd == fd && fd >= 0) {
            tcsetattr(fd, TCSANOW, &saved.mode);
            saved.fd = -1;
        }
    }
}

void RestoreAllTerminalModes() {
    for (SavedMode& saved : Saved)
        RestoreTerminalMode(saved.fd);
    if (RestoreConsole >= 0) {
        const char reset[] = "\x1b[0m\x1b[?25h";
        ssize_t ignored = write(RestoreConsole, reset, sizeof reset - 1);
        (void)ignored;
        RestoreConsole = -1;
    }
}

void SetRestoreConsole(int fd) {
    RestoreConsole = fd;
}
