// The clocks' base, the same on every system: the monotonic clock and the
// local time of day taken once, together, at the program's start.
#include "platform/clock.h"

#include <algorithm>
#include <cmath>

namespace {

struct ClockBase {
    double monotonic;
    double ofDay;
};

const ClockBase& Base() {
    static const ClockBase base = {MonotonicSeconds(), TimeOfDaySeconds()};
    return base;
}

} // namespace

double StartOfDaySeconds() {
    return Base().ofDay;
}

double StartMonotonicSeconds() {
    return Base().monotonic;
}

int PollMilliseconds(double seconds) {
    // Rounds up, so 0.0001 seconds becomes 1 millisecond; a 0 would make poll return at once and
    // the waiting loop spin.
    return seconds <= 0 ? 0 : static_cast<int>(std::ceil(std::min(seconds, 3600.0) * 1000));
}
