#include "game/gauge_clock.h"

#include <cmath>
#include <cstdint>

#include "door/input.h"
#include "game/time_gauge.h"
#include "platform/platform.h"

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
