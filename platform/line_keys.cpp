#include "platform/line_keys.h"

#include <algorithm>

// The column a cursor position report (ESC [ row ; col R) among the keys
// gives, the report taken out; 0 while none has come.
int TakeCursorReport(std::string& keys) {
    for (size_t at = keys.find("\x1b["); at != std::string::npos; at = keys.find("\x1b[", at + 1)) {
        size_t semicolon = keys.find(';', at);
        size_t end = keys.find('R', at);
        if (semicolon == std::string::npos || end == std::string::npos || semicolon > end) continue;
        const std::string row = keys.substr(at + 2, semicolon - at - 2);
        const std::string col = keys.substr(semicolon + 1, end - semicolon - 1);
        auto digits = [](const std::string& s) {
            return !s.empty() && s.size() < 5 &&
                   std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (!digits(row) || !digits(col)) continue;
        keys.erase(at, end + 1 - at);
        return std::stoi(col);
    }
    return 0;
}
