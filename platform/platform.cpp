#include "platform/platform.h"

#include <cmath>
#include <stdexcept>

namespace {
Platform* Current = nullptr;
}

Platform& Os() {
    if (!Current) throw std::logic_error("no platform set");
    return *Current;
}

void SetPlatform(Platform* platform) {
    Current = platform;
}

int64_t TickCount() {
    return static_cast<int64_t>(std::floor(Os().Now() * TicksPerSecond));
}

double TickStart(int64_t tick) {
    return static_cast<double>(tick) / TicksPerSecond + 1e-7;
}

double ClockSeconds() {
    return static_cast<double>(TickCount()) / TicksPerSecond;
}

double TickTimeReaching(double when) {
    // A hair past the boundary, so the tick count read then has moved on.
    // The tolerance keeps a time that already lies on a boundary from being
    // pushed to the next one by rounding.
    return std::ceil(when * TicksPerSecond - 1e-6) / TicksPerSecond + 1e-7;
}
