#include "driver/start_call.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "door/door32.h"
#include "door/door_state.h"
#include "door/lifecycle.h"
#include "door/local_screen.h"
#include "door/output.h"
#include "door/outside_text.h"
#include "door/watch.h"
#include "game/title_screen.h"
#include "host/drop_file.h"
#include "host/player_record.h"
#include "host/text.h"
#include "platform/file_facts.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "services/caller.h"
#include "services/file_lock.h"
#include "services/host_files.h"
#include "services/plain_text.h"
#include "services/random.h"
#include "services/run_state.h"
#include "services/settings.h"

namespace {

double NumericValue(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

int16_t Integer16(const std::string& text) {
    const double value = NumericValue(text);
    if (!(std::fabs(value) < 32767.5)) return 0; // too large for any 16-bit field, or no number
    return static_cast<int16_t>(std::lround(value));
}

// The highest player number whose record, the number plus one, Player.Dat
// and KESTRO.DTE can address with their 16-bit record numbers.
constexpr double HighestCallerNumber = 32766;

// A number outside the host's players would read and write another player's
// records, or none: the day would never be recorded and the prize be paid
// again at every call.
int16_t CallerNumberOf(const std::string& field, const std::string& dropFileName) {
    const double value = std::round(NumericValue(field));
    if (!(value >= 0 && value <= HighestCallerNumber))
        throw Failure("drop file " + dropFileName + ": player number field " +
                      Quoted(Strip(field)) + " is outside 0 to 32766");
    return static_cast<int16_t>(value);
}

// Seconds of the caller's time; a field too large for the time limit is the
// largest limit the clock can hold.
int32_t SecondsLeft(const std::string& minutesField) {
    double seconds = NumericValue(minutesField) * 60;
    if (std::isnan(seconds)) seconds = 0;
    const double most = static_cast<double>(INT32_MAX) - std::ceil(ClockSeconds()) - 1;
    return static_cast<int32_t>(std::lround(std::clamp(seconds, -most, most)));
}

// The DOOR32.SYS of this call's node: the node is the drop file's suffix.
Door32Line Door32Of(const std::string& portSetting, const std::string& dropFileName) {
    const size_t info = dropFileName.rfind("INFO.");
    const std::string node = info == std::string::npos ? "" : dropFileName.substr(info + 5);
    try {
        return ReadDoor32(Door32FileOf(portSetting, ProgramDir, node));
    } catch (const Failure& failure) {
        throw Failure("Port" + std::to_string(Door.ComPort) + " = " + portSetting + ": " +
                      failure.what());
    }
}

// Every file the visit will write, judged before the caller is invited: a
// fault met only at the write would come after the day is spent at the
// board, and the prize would be lost with it.
void JudgeFilesWritten() {
    const std::string written[] = {HostPath(HostFile::Mail, Caller.CallerNumber),
                                   HostPath(HostFile::DailyRecord), HostPath(HostFile::News)};
    for (const std::string& file : written) {
        const std::string fault = WriteFault(file);
        if (!fault.empty()) throw Failure(fault);
    }
    const std::string logFault = ErrorLogFault();
    if (!logFault.empty()) throw Failure(logFault);
}

} // namespace

void StartCall(const std::string& dropFileName) {
    // Fourteen short lines; anything near this bound is no drop file.
    constexpr int64_t MostDropFileBytes = 1 << 20;
    const DropValues drop =
        ReadDropFile(ReadOutsideText(dropFileName, MostDropFileBytes), dropFileName);
    Caller.CallerNumber = CallerNumberOf(FieldOf(drop, DropField::Player), dropFileName);
    Caller.GraphicsLevel = Integer16(FieldOf(drop, DropField::Graphics));
    Caller.MinutesLeft = FieldOf(drop, DropField::Minutes);
    Caller.CallerName = FieldOf(drop, DropField::Name);
    Caller.CallerFirstName = FieldOf(drop, DropField::First);
    Caller.CallerLastName = FieldOf(drop, DropField::Last);
    Caller.PortText = FieldOf(drop, DropField::Port);
    const std::string& speed = FieldOf(drop, DropField::Speed);

    Caller.CallerPlainName.clear();
    StripCodes(Caller.CallerName, Caller.CallerPlainName);
    SetTimeLimit(SecondsLeft(Caller.MinutesLeft));
    SetIdleLimit(Config.IdleMinutes);
    Door.AnsiMode = Caller.GraphicsLevel > 1;
    Randomize(Os().Now(), Os().ProcessId());
    // A 16-bit number, as the drop file's reader has always taken it; one
    // beyond that names no port at all.
    const double port = std::round(NumericValue(Caller.PortText));
    if (!(port >= -32768 && port <= 32767))
        throw Failure("drop file " + dropFileName + ": port field " +
                      Quoted(Strip(Caller.PortText)) + " is outside -32768 to 32767");
    Door.ComPort = static_cast<int16_t>(port);
    const double bitsPerSecond = NumericValue(speed);
    // A speed no 32-bit field holds is no accepted speed either.
    Door.BaudRate =
        std::fabs(bitsPerSecond) < 2e9 ? static_cast<int32_t>(std::lround(bitsPerSecond)) : -1;
    // Mapped now, before the status row: a stdio line takes the standard
    // streams away from the sysop's screen. A local call has no line, and the
    // sysop's terminal stays the console even when the port is stdio.
    // The question auto asks is an ANSI sequence, which a caller without ANSI
    // would see as text.
    const LineEncoding encoding = Config.Encoding == LineEncoding::Auto && !Door.AnsiMode
                                      ? LineEncoding::Cp437
                                      : Config.Encoding;
    if (Door.BaudRate != 0 && Door.ComPort >= 1 && Door.ComPort <= 8) {
        LineSetting line{Config.Port[static_cast<size_t>(Door.ComPort)], Config.PortSpeed,
                         Config.Telnet, encoding, Config.Glyphs};
        if (line.device.rfind(Door32Prefix, 0) == 0) {
            line.door32 = Door32Of(line.device, dropFileName);
            // The sysop at the BBS's own console: no caller's line.
            if (line.door32.comm == Door32Comm::Local) Door.BaudRate = 0;
        }
        if (Door.BaudRate != 0) Os().MapPort(Door.ComPort, line);
    }
    // Once the line is mapped: a fault said on the sysop's screen must not
    // reach a caller on the standard streams.
    JudgeFilesWritten();
    DrawStatusRow();

    std::string playerFile = HostPath(HostFile::Players);
    // Read once, with the rival's candidates: the rival search looks through
    // the same copy, so a visit holds Player.Dat's marker once before the
    // invitation, which on a share is a queue of every node starting at the
    // same time. The candidates are the whole file of any real host, and no
    // more is read of one that has grown to gigabytes: the marker is let go
    // within moments, and a signal is seen at once.
    LockFile(playerFile);
    ThisRun.Players = ReadFilePart(playerFile, 0, int64_t{RivalCandidates} * PlayerRecordSize);
    const int64_t own = Caller.CallerNumber + 1;
    const PlayerRecord record =
        own <= RivalCandidates ? PlayerRecordAt(ThisRun.Players, own)
                               : DecodePlayerRecord(ReadRecord(playerFile, PlayerRecordSize, own));
    // A negative level would make prizes that take from the caller; a record
    // past the end reads as level 0, whose prizes are 0.
    Caller.CallerLevel = std::max<int16_t>(record.level, 0);
    UnlockFile(playerFile);

    DoorStart();
    ScreenCursor(false);
}
