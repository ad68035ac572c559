#pragma once
// The caller's line, on either system. Each system's `Line`
// (platform/<system>/line.h) holds what it was opened on (descriptors,
// handles) and, shared, its protocol state: telnet, the caller's encoding,
// the bytes going out and the keys come in. Once open, every line is read and
// written without blocking past the give-up; what is the same on both
// systems (encoding, the write loop, the questions asked of the terminal) is
// written once, in line.cpp, over the few calls each system makes its own.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/line_choice.h"
#include "platform/platform.h"
#include "platform/telnet.h"

struct LineProtocol {
    bool telnet = false;
    TelnetState telnetState;
    bool utf8 = false;
    bool standIns = false; // the bytes below 0x20 go as Cp437StandIn's
    Utf8Reader utf8Reader;
    double lateAnswerUntil = 0; // the encoding question unanswered: an answer until then is dropped

    bool lost = false;    // the caller hung up
    bool stalled = false; // held off past the give-up: every later write fails
    std::string outBytes; // encoded, waiting to be written
    std::string keys;     // decoded, waiting to be read
};

struct Line; // each system's, with a LineProtocol at its base

inline constexpr double LineGiveUpSeconds = 30;

// Each system's own.
// Opens the line as the setting says (port names it in messages); throws Failure.
Line LineOpen(int port, const LineSetting& setting, int32_t dropSpeed);
// Gives everything back: flags and settings as they were, own descriptors or handles closed.
void LineClose(Line& line);
// Reads what has arrived, without waiting, into `keys`.
void LineReceive(Line& line);
// Looks for a hang-up without reading.
void LineProbeCarrier(Line& line);
// Waits up to `seconds` for bytes to read, a hang-up or an ending request.
void LineWaitReadable(Line& line, double seconds);
// Writes some of `size` bytes, waiting at most `seconds` for the caller to
// take them; the count written (0: none within the time). A hang-up sets `lost`.
size_t LineWriteSome(Line& line, const char* data, size_t size, double seconds);
LineProtocol& ProtocolOf(Line& line);

// The line held where its system's struct is not seen (the native platform).
struct LineDelete {
    void operator()(Line* line) const;
};
using OwnedLine = std::unique_ptr<Line, LineDelete>;
OwnedLine LineOpenOwned(int port, const LineSetting& setting, int32_t dropSpeed);

// Shared by both systems (line.cpp).
[[noreturn]] void LineFail(int port, const LineSetting& setting, const std::string& reason);
// Whether the line opened speaks telnet, and whether the other end is known to.
void ChooseTelnet(LineProtocol& line, const LineChoice& choice, const LineSetting& setting,
                  bool socket);
// Bytes that came on the line: telnet taken out (its answers queued), UTF-8
// read back into PC bytes, a late answer to the encoding question dropped;
// the keys appended to `keys`.
void DecodeArrived(LineProtocol& line, std::string_view bytes);
// Queues one byte of the CP437 stream, encoded for the caller's terminal.
void LineSend(Line& line, unsigned char byte);
// Writes what is queued, waiting while the caller is not taking bytes; false
// when not all of it went (hang-up, ending request, give-up).
bool LineFlush(Line& line, double giveUpSeconds);
// Waits up to `seconds` for more keys; true when some came.
bool LineAwaitKeys(Line& line, double seconds);
// What the caller's terminal showed of one question (asked within `seconds`):
// whether it takes UTF-8, and whether a CP437 byte below 0x20 drew a glyph.
// One that does not answer is taken for a CP437 terminal that draws them.
struct TerminalLook {
    bool utf8 = false;
    bool lowGlyphs = true;
};
TerminalLook LineAskTerminal(Line& line, double seconds);
// Waits up to `seconds` for a telnet client's window size and terminal type
// (or its refusal to send them); keys that come meanwhile are kept.
void LineAwaitTelnetAnswers(Line& line, double seconds);
