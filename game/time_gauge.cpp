#include "game/time_gauge.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "door/input.h"
#include "door/keys.h"
#include "door/output.h"
#include "door/watch.h"
#include "driver/return_to_host.h"
#include "host/text.h"
#include "platform/platform.h"

GaugeState Gauge;

void ResetGauge() {
    Gauge = GaugeState{};
}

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
    Blanks(17, 58);
    Blanks(18, 58);
    Frame(14, 70, 14, 71);
    Blanks(19, 37);
    WaitTicks(3);
    DoorPrintAt(14, 69, std::string(1, FullBlock));
    DoorPrintAt(14, 70, " ");
    Blanks(20, 37);
    WaitTicks(3);
    DoorPrintAt(15, 69, std::string(1, FullBlock));
    DoorPrintAt(14, 69, " ");
    DoorColour(2, 0);
    DoorPrintAt(17, 1, "The crowd of warriors groans...");
    WaitTicks(3);
    DoorColour(12, 0);
    Frame(16, 68, 15, 69);
    Frame(17, 68, 16, 68);
    Frame(18, 68, 17, 68);
    DoorColour(2, 0);
    DoorPrintAt(19, 1, "Just a little too slow...");
    DoorColour(12, 0);
    Frame(19, 68, 18, 68);
    Frame(20, 68, 19, 68);
    Frame(21, 68, 20, 68);
    Frame(22, 67, 21, 68);
    Frame(22, 66, 22, 67);
    Frame(22, 65, 22, 66);
    Frame(22, 64, 22, 65, LowerHalfBlock);
    DoorColour(4, 0);
    Frame(22, 63, 22, 64, LowerHalfBlock);
    Frame(22, 62, 22, 63, LowerHalfBlock);
    Frame(22, 61, 22, 62, LowerHalfBlock);
    DoorColour(2, 0);
    DoorPrintAt(23, 1, "<MORE>");
    std::string key;
    DoorInput(" ", "", key, -1, "");
    ReturnToHost();
}

} // namespace

void TimeGauge() {
    DoorColour(10, 0);
    DoorPrintAt(14, 70, "\xDA\xC4\xBF");
    for (int row = 15; row <= 20; ++row)
        DoorPrintAt(row, 70, "\xB3 \xB3");
    DoorPrintAt(21, 69, "\xDA\xD9 \xC0\xBF");
    DoorPrintAt(22, 69, "\xB3");
    DoorColour(12, 0);
    DoorPrint("\xDB\xDB\xDB");
    DoorColour(10, 0);
    DoorPrint("\xB3");
    DoorPrintAt(23, 69, "\xC0\xC4\xC4\xC4\xD9");
}

void CountTimeout() {
    const int k = ++Gauge.TimeoutCount;
    if (k >= 1 && k <= 8) {
        DoorLocate(22 - k, 71);
        DoorColour(12, 0);
        DoorPrint(std::string(1, FullBlock));
    }
    if (k < 8) {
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
