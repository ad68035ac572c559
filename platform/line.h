#pragma once
// The caller's line. The back-ends (a serial device, the standard streams, an
// inherited descriptor) differ only in how the line is opened and given back;
// once open, every line is non-blocking and read and written the same way.
#include <cstdint>
#include <string>

#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/telnet.h"

struct Line {
    int in = -1;
    int out = -1;
    bool ownsIn = false, ownsOut = false; // descriptors this run opened itself
    bool socket = false;                  // recv and send, never a blocking call
    bool modemLines = false;              // carrier from DCD
    int rawFd[2] = {-1, -1};              // terminals made raw, given back at the end
    // A descriptor shared with the BBS that had to be made non-blocking, and
    // its flags before.
    int sharedFlagsFd[2] = {-1, -1};
    int sharedFlags[2] = {0, 0};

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

inline constexpr double LineGiveUpSeconds = 30;

// Opens the line as the setting says (port names it in messages); throws Failure.
Line LineOpen(int port, const LineSetting& setting, int32_t dropSpeed);
// Gives everything back: flags and terminal settings as they were, own descriptors closed.
void LineClose(Line& line);

// Queues one byte of the CP437 stream, encoded for the caller's terminal.
void LineSend(Line& line, unsigned char byte);
// Writes what is queued, waiting in poll while the caller is not taking
// bytes; false when not all of it went (hang-up, signal, give-up).
bool LineFlush(Line& line, double giveUpSeconds);
// Reads what has arrived, without waiting, into `keys`.
void LineReceive(Line& line);
// Waits up to `seconds` for more keys; true when some came.
bool LineAwaitKeys(Line& line, double seconds);
// Looks for a hang-up without reading.
void LineProbeCarrier(Line& line);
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
