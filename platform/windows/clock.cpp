// The clocks on Windows: the performance counter for every interval, the
// local time of day taken once against it at start, as on Linux.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/clock.h"
#include "platform/windows/api.h"

namespace {

struct ClockBase {
    double monotonic;
    double ofDay;
};

ClockBase TakeBase() {
    const double monotonic = MonotonicSeconds();
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return {monotonic, local.wHour * 3600.0 + local.wMinute * 60.0 + local.wSecond +
                           local.wMilliseconds / 1000.0};
}

const ClockBase& Base() {
    static const ClockBase base = TakeBase();
    return base;
}

} // namespace

double MonotonicSeconds() {
    static const double frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / frequency;
}

double StartOfDaySeconds() {
    return Base().ofDay;
}

double StartMonotonicSeconds() {
    return Base().monotonic;
}

int PollMilliseconds(double seconds) {
    return seconds <= 0 ? 0 : static_cast<int>(std::ceil(std::min(seconds, 3600.0) * 1000));
}

std::string WallClockText(const char* format) {
    const time_t now = time(nullptr);
    tm local{};
    localtime_s(&local, &now);
    char text[32];
    strftime(text, sizeof text, format, &local);
    return text;
}
