/*
 * Interprets the host's two-byte colour codes, either dropping them from a text or turning them
 * into colour changes while the text is shown a byte at a time.
 */
#include "host/text.h"

#include <algorithm>
#include <cctype>

#include "door/output.h"
#include "services/caller.h"

// Appends to target without clearing it, so what it already holds stays in front; an accent ending
// the text is dropped alone.
void StripCodes(const std::string& source, std::string& target) {
    size_t length = source.size();
    for (size_t i = 0; i < length; ++i) {
        if (source[i] == '`') {
            ++i;
            continue;
        }
        target += source[i];
    }
}

int HostColour(char selector) {
    if (selector >= '1' && selector <= '9') return selector - '0';
    switch (selector) {
    case '0':
        return 10;
    case '!':
        return 11;
    case '@':
        return 12;
    case '#':
        return 13;
    case '$':
        return 14;
    case '%':
        return 15;
    default:
        return -1;
    }
}

namespace {

constexpr int ScreenColumns = 80;

} // namespace

void PrintHostName(const std::string& text, int column) {
    // Columns count from 1: a name at column 75 has 81 - 75 = 6 cells, 75 to 80.
    int room = ScreenColumns + 1 - std::max(column, 1);
    if (text.find('`') == std::string::npos) {
        DoorPrint(Printable(text).substr(0, static_cast<size_t>(std::max(room, 0))));
        return;
    }
    int current = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '`') {
            if (!ShownByte(text[i])) continue;
            if (room-- <= 0) break;
            DoorPrint(std::string(1, text[i]));
            continue;
        }
        if (i + 1 >= text.size()) break;
        int colour = HostColour(text[++i]);
        // A selector of no colour keeps the current one, yet its two bytes still take no room.
        if (colour >= 0) current = colour;
        DoorColour(current, 0);
    }
}

void PrintCallerName(int column) {
    PrintHostName(Caller.CallerName, column);
}

void PrintRivalName(const std::string& rivalName, int column) {
    PrintHostName(rivalName, column);
}
