// What every system's line does the same way, over the calls each makes its
// own (LineWriteSome, LineReceive, LineWaitReadable): the encoding for the
// caller's terminal, the write loop with its give-up, the keys that arrive,
// and the two questions asked at the start. A wait never outlasts an ending
// request: each system's waits wake for it, and every loop here looks.
#include "platform/line.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/signals.h"

namespace {

// A slow link's answer to the encoding question may come this long after it.
constexpr double LateAnswerSeconds = 10;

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

// Bytes already in the terminal's encoding.
void Queue(LineProtocol& line, std::string_view bytes) {
    if (line.telnet) {
        TelnetPut(line.telnetState, bytes, line.outBytes);
    } else {
        line.outBytes += bytes;
    }
}

} // namespace

void LineFail(int port, const LineSetting& setting, const std::string& reason) {
    throw Failure("Port" + std::to_string(port) + " = " + setting.device + ": " + reason);
}

void ChooseTelnet(LineProtocol& line, const LineChoice& choice, const LineSetting& setting,
                  bool socket) {
    // A BBS that hands its door the caller's telnet socket says so in DOOR32.SYS.
    const bool callersTelnet =
        choice.kind == LineKind::Door32 && setting.door32.comm == Door32Comm::Telnet;
    line.telnet = setting.telnet == TelnetMode::Yes ||
                  (setting.telnet == TelnetMode::Auto && (socket || callersTelnet));
    // Any other socket in auto may be a BBS's plain relay rather than the
    // caller's telnet connection: the module waits to be spoken to in telnet.
    line.telnetState.peerSpeaksTelnet = setting.telnet == TelnetMode::Yes || callersTelnet;
}

void DecodeArrived(LineProtocol& line, std::string_view bytes) {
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

void LineSend(Line& line, unsigned char byte) {
    LineProtocol& p = ProtocolOf(line);
    if (p.standIns) byte = Cp437StandIn(byte);
    const char c = static_cast<char>(byte);
    const std::string_view cp437(&c, 1);
    if (p.utf8) {
        Queue(p, Cp437ToUtf8(cp437));
        return;
    }
    Queue(p, cp437);
}

bool LineFlush(Line& line, double giveUpSeconds) {
    LineProtocol& p = ProtocolOf(line);
    if (p.telnet) TelnetSettle(p.telnetState, p.outBytes);
    double lastProgress = MonotonicSeconds();
    size_t done = 0;
    while (done < p.outBytes.size()) {
        if (p.lost || p.stalled || EndSignalled()) break;
        // The caller not taking bytes (flow control, a full window) holds the
        // write off, never past a hang-up, an ending request or the give-up.
        const double left = giveUpSeconds - (MonotonicSeconds() - lastProgress);
        if (left <= 0) {
            p.stalled = true;
            break;
        }
        const size_t n =
            LineWriteSome(line, p.outBytes.data() + done, p.outBytes.size() - done, left);
        if (n > 0) {
            done += n;
            lastProgress = MonotonicSeconds();
        }
    }
    const bool complete = done == p.outBytes.size();
    p.outBytes.clear();
    return complete;
}

bool LineAwaitKeys(Line& line, double seconds) {
    LineProtocol& p = ProtocolOf(line);
    const size_t before = p.keys.size();
    const double deadline = MonotonicSeconds() + seconds;
    while (p.keys.size() == before && !p.lost && !EndSignalled()) {
        const double left = deadline - MonotonicSeconds();
        if (left <= 0) break;
        LineWaitReadable(line, left);
        LineReceive(line);
    }
    return p.keys.size() > before;
}

TerminalLook LineAskTerminal(Line& line, double seconds) {
    LineProtocol& p = ProtocolOf(line);
    // An e acute is one column on a UTF-8 terminal and two glyphs elsewhere;
    // the face 0x02 after it one more column only where it is drawn.
    Queue(p, "\r\xC3\xA9\x02\x1b[6n");
    if (!LineFlush(line, seconds)) return {};
    const double deadline = MonotonicSeconds() + seconds;
    int column = 0;
    while (column == 0 && !p.lost && !EndSignalled()) {
        LineReceive(line);
        if (!p.outBytes.empty()) LineFlush(line, seconds); // telnet answers
        column = TakeCursorReport(p.keys);
        const double left = deadline - MonotonicSeconds();
        if (column != 0 || left <= 0) break;
        LineWaitReadable(line, left);
    }
    Queue(p, "\r   \r");
    if (column == 0) p.lateAnswerUntil = MonotonicSeconds() + LateAnswerSeconds;
    return {column == 2, column != 3};
}

void LineAwaitTelnetAnswers(Line& line, double seconds) {
    LineProtocol& p = ProtocolOf(line);
    if (!LineFlush(line, seconds)) return;
    const double deadline = MonotonicSeconds() + seconds;
    while (!TelnetAnswered(p.telnetState) && !p.lost && !EndSignalled()) {
        const double left = deadline - MonotonicSeconds();
        if (left <= 0) break;
        LineWaitReadable(line, left);
        LineReceive(line);
        // Our answers, and the request for the terminal type once the client agrees.
        if (!p.outBytes.empty() && !LineFlush(line, seconds)) break;
    }
}
