#pragma once
// The keys that arrive on a caller's line, on either system: telnet taken
// out (and its answers queued), UTF-8 read back into PC bytes, and a late
// answer to the encoding question dropped.
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/telnet.h"

// The column a cursor position report (ESC [ row ; col R) among the keys
// gives, the report taken out; 0 while none has come.
int TakeCursorReport(std::string& keys);

// `Line` is either system's line record: its telnet and UTF-8 state, the
// bytes waiting to go out and the keys in.
template <class Line> void DecodeArrived(Line& line, std::string_view bytes) {
    std::string data;
    if (line.telnet) {
        std::string replies;
        data = TelnetReceive(line.telnetState, bytes, replies);
        if (!replies.empty()) {
            TelnetSettle(line.telnetState, line.outBytes);
            line.outBytes += replies;
        }
        bytes = data;
    }
    if (!line.utf8) {
        line.keys.append(bytes);
    } else {
        for (char b : bytes) {
            const int c = Utf8ToCp437(line.utf8Reader, static_cast<unsigned char>(b));
            if (c >= 0) line.keys += static_cast<char>(c);
        }
    }
    // An answer to the encoding question that came too late is no key.
    if (line.lateAnswerUntil > 0 &&
        (MonotonicSeconds() > line.lateAnswerUntil || TakeCursorReport(line.keys) != 0))
        line.lateAnswerUntil = 0;
}
