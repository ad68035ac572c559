#include "game/time_gauge.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "door/input.h"
#include "door/keys.h"
#include "door/output.h"
#include "door/watch.h"
#include "game/game_state.h"
#include "game/screen_layout.h"
#include "platform/platform.h"

namespace {

constexpr char FullBlock = '\xDB';
constexpr char LowerHalfBlock = '\xDC';

// One step of the spilling block: drawn at its new square, gone from the old.
void Frame(int row, int col, int oldRow, int oldCol, char glyph = FullBlock) {
    DoorPrintAt(row, col, std::string(1, glyph));
    DoorPrintAt(oldRow, oldCol, " ");
    WaitTicks(3);
}

void Blanks(int row, int count) {
    DoorPrintAt(row, 1, std::string(static_cast<size_t>(count), ' '));
}

// The top block spills over the gauge, runs down its left side and rolls
// away along the floor while the crowd's verdict appears.
[[noreturn]] void LoseByTime() {
    // The spill runs down the column left of the bulb, then along the floor.
    const int side = GaugeLeft - 1;
    Blanks(SayRow, MessageWidth);
    Blanks(SaySecondRow, MessageWidth);
    Frame(GaugeTopRow, GaugeTubeLeft, GaugeTopRow, GaugeTubeColumn);
    Blanks(AskRow, 37);
    WaitTicks(3);
    DoorPrintAt(GaugeTopRow, GaugeLeft, std::string(1, FullBlock));
    DoorPrintAt(GaugeTopRow, GaugeTubeLeft, " ");
    Blanks(RestRow, 37);
    WaitTicks(3);
    DoorPrintAt(GaugeTopRow + 1, GaugeLeft, std::string(1, FullBlock));
    DoorPrintAt(GaugeTopRow, GaugeLeft, " ");
    DoorColour(2, 0);
    DoorPrintAt(SayRow, 1, "The crowd of warriors groans...");
    WaitTicks(3);
    DoorColour(12, 0);
    Frame(GaugeTopRow + 2, side, GaugeTopRow + 1, GaugeLeft);
    for (int row = GaugeTopRow + 3; row <= GaugeTopRow + 4; ++row)
        Frame(row, side, row - 1, side);
    DoorColour(2, 0);
    DoorPrintAt(AskRow, 1, "Just a little too slow...");
    DoorColour(12, 0);
    for (int row = GaugeTopRow + 5; row <= GaugeTubeBottom; ++row)
        Frame(row, side, row - 1, side);
    Frame(GaugeBulbRow, side - 1, GaugeTubeBottom, side);
    for (int col = side - 2; col >= side - 3; --col)
        Frame(GaugeBulbRow, col, GaugeBulbRow, col + 1);
    Frame(GaugeBulbRow, side - 4, GaugeBulbRow, side - 3, LowerHalfBlock);
    DoorColour(4, 0);
    for (int col = side - 5; col >= side - 7; --col)
        Frame(GaugeBulbRow, col, GaugeBulbRow, col + 1, LowerHalfBlock);
    DoorColour(2, 0);
    DoorPrintAt(MoreRow, 1, "<MORE>");
    DoorInput();
    throw GameOver{};
}

} // namespace

void TimeGauge() {
    DoorColour(10, 0);
    DoorPrintAt(GaugeTopRow, GaugeTubeLeft, "\xDA\xC4\xBF");
    for (int row = GaugeTubeTop; row < GaugeTubeBottom; ++row)
        DoorPrintAt(row, GaugeTubeLeft, "\xB3 \xB3");
    DoorPrintAt(GaugeTubeBottom, GaugeLeft, "\xDA\xD9 \xC0\xBF");
    DoorPrintAt(GaugeBulbRow, GaugeLeft, "\xB3");
    DoorColour(12, 0);
    DoorPrint("\xDB\xDB\xDB");
    DoorColour(10, 0);
    DoorPrint("\xB3");
    DoorPrintAt(GaugeBaseRow, GaugeLeft, "\xC0\xC4\xC4\xC4\xD9");
}

void CountTimeout() {
    const int k = ++Gauge.TimeoutCount;
    if (k >= 1 && k <= GaugeSteps) {
        DoorLocate(GaugeStepRow(k), GaugeTubeColumn);
        DoorColour(12, 0);
        DoorPrint(std::string(1, FullBlock));
    }
    if (k < GaugeSteps) {
        StartGaugeInterval();
        return;
    }
    LoseByTime();
}

void StartGaugeInterval() {
    Gauge.TimerStart = static_cast<int32_t>(std::lround(ClockSeconds()));
}

double GaugeSeconds() {
    // The platform clock runs on past 86,400 at midnight, so the plain
    // difference stays right; folding either side back into one day would
    // make an interval that spans midnight never end.
    return ClockSeconds() - static_cast<double>(Gauge.TimerStart);
}

double GaugeTimeoutMoment(double interval) {
    return TickTimeReaching(static_cast<double>(Gauge.TimerStart) + interval);
}

std::string TimedKeyPoll(double interval) {
    std::string key = DoorInkey();
    if (GaugeSeconds() > interval) CountTimeout();
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}
