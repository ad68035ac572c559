#include "driver/start_call.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "door/door_state.h"
#include "door/lifecycle.h"
#include "door/local_screen.h"
#include "door/output.h"
#include "door/watch.h"
#include "game/screen_layout.h"
#include "host/player_record.h"
#include "host/text.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "services/caller.h"
#include "services/file_lock.h"
#include "services/host_files.h"
#include "services/plain_text.h"
#include "services/random.h"
#include "services/run_state.h"
#include "services/settings.h"
#include "services/version.h"

namespace {

// The status row: who is calling, then the module's name at the right.
constexpr int StatusTextColumn = 2;
constexpr int ModuleNameColumn = 65;

// Reads the drop file's fields the way the host's BASIC reads them: a field
// ends at a comma or at the line's end; one field is taken as a whole line.
struct DropFileReader {
    std::string content;
    std::string name;
    size_t at = 0;
    int fieldsRead = 0;

    void NeedMore() {
        if (at >= content.size())
            throw Failure("drop file " + name + " ends after " + std::to_string(fieldsRead) +
                          " of 14 fields");
        ++fieldsRead;
    }

    std::string Field() {
        while (at < content.size() && (content[at] == ' ' || content[at] == '\t'))
            ++at;
        NeedMore();
        size_t end = content.find_first_of(",\r\n", at);
        if (end == std::string::npos) end = content.size();
        std::string value = content.substr(at, end - at);
        at = end;
        if (at < content.size() && content[at] == ',') {
            ++at;
        } else {
            SkipLineEnd();
        }
        return value;
    }

    std::string WholeLine() {
        NeedMore();
        size_t end = content.find_first_of("\r\n", at);
        if (end == std::string::npos) end = content.size();
        std::string value = content.substr(at, end - at);
        at = end;
        SkipLineEnd();
        return value;
    }

    void SkipLineEnd() {
        if (at < content.size() && content[at] == '\r') ++at;
        if (at < content.size() && content[at] == '\n') ++at;
    }
};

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
        throw Failure("drop file " + dropFileName + ": player number field \"" + Strip(field) +
                      "\" is outside 0 to 32766");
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

// "ANSI 80x25": a type the client chose is shown, never obeyed, and kept short.
std::string TerminalText(const CallerTerminal& terminal) {
    std::string text = Printable(terminal.type).substr(0, 20);
    if (terminal.width > 0 && terminal.height > 0) {
        if (!text.empty()) text += ' ';
        text += std::to_string(terminal.width) + "x" + std::to_string(terminal.height);
    }
    return text;
}

} // namespace

void DrawStatusRow() {
    // The sysop's terminal also shows the caller's screen: its colour and
    // cursor stay as the caller's output left them.
    ScreenSaveCursor();
    ScreenColour(11, 13);
    ScreenLocate(StatusRow, 1);
    ScreenPrint(std::string(ScreenColumns, ' '));
    ScreenLocate(StatusRow, StatusTextColumn);
    // Up to the module's name: the status row must never wrap, or the
    // sysop's screen would scroll.
    const std::string who = Printable(Caller.CallerFirstName + " " + Caller.CallerLastName + " (" +
                                      Caller.CallerPlainName + ") on port " + Caller.PortText +
                                      " at " + std::to_string(Door.BaudRate));
    // The caller's own terminal, once it has told: the names give way to it.
    const std::string terminal = TerminalText(Os().PortTerminal());
    const std::string after = terminal.empty() ? "" : "  " + terminal;
    const auto room = static_cast<size_t>(ModuleNameColumn - StatusTextColumn);
    ScreenPrint(who.substr(0, room - after.size()) + after);
    ScreenLocate(StatusRow, ModuleNameColumn);
    ScreenColour(10, 13);
    ScreenPrint("KESTRO " KESTRO_VERSION);
    ScreenRestoreCursor();
}

void StartCall(const std::string& dropFileName) {
    DropFileReader drop{ReadWholeFile(dropFileName), dropFileName};
    Caller.CallerNumber = CallerNumberOf(drop.Field(), dropFileName);
    Caller.GraphicsLevel = Integer16(drop.Field());
    drop.Field();
    drop.Field();
    Caller.MinutesLeft = drop.Field();
    Caller.CallerName = drop.WholeLine();
    Caller.CallerFirstName = drop.Field();
    Caller.CallerLastName = drop.Field();
    Caller.PortText = drop.Field();
    drop.Field();
    std::string speed = drop.Field();
    drop.Field();
    drop.Field();
    drop.Field();

    Caller.CallerPlainName.clear();
    StripCodes(Caller.CallerName, Caller.CallerPlainName);
    SetTimeLimit(SecondsLeft(Caller.MinutesLeft));
    SetIdleLimit(Config.IdleMinutes);
    Door.AnsiMode = Caller.GraphicsLevel > 1;
    Randomize(Os().Now(), Os().ProcessId());
    Door.ComPort = Integer16(Caller.PortText);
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
    if (Door.BaudRate != 0 && Door.ComPort >= 1 && Door.ComPort <= 8)
        Os().MapPort(Door.ComPort, LineSetting{Config.Port[static_cast<size_t>(Door.ComPort)],
                                               Config.PortSpeed, Config.Telnet, encoding});
    DrawStatusRow();

    std::string playerFile = HostPath(HostFile::Players);
    // Read whole, once: the rival search looks through the same copy, so
    // a visit holds Player.Dat's marker once before the invitation, which on
    // a share is a queue of every node starting at the same time.
    LockFile(playerFile);
    ThisRun.Players = ReadFresh(playerFile);
    const PlayerRecord record = PlayerRecordAt(ThisRun.Players, Caller.CallerNumber + 1);
    // A negative level would make prizes that take from the caller; a record
    // past the end reads as level 0, whose prizes are 0.
    Caller.CallerLevel = std::max<int16_t>(record.level, 0);
    UnlockFile(playerFile);

    DoorStart();
    ScreenCursor(false);
}

void DrawTitleScreen() {
    DoorCls();
    DrawStatusRow();
    DoorLocate(TitleRow, TitleColumn);
    DoorColour(15, 0);
    DoorPrint("KESTRO");
    DoorLocate(TitleRuleRow, EdgeColumn);
    DoorColour(10, 0);
    DoorPrint("-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-");
    DoorLocate(StoryRow, EdgeColumn);
    DoorColour(2, 0);
}
