#include "platform/clock.h"

#include <ctime>

// On a 32-bit machine the build asks for 64-bit times: a 32-bit one turns the
// date back to 1901 in 2038, and with it every caller's day.
static_assert(sizeof(time_t) >= 8, "time_t must be 64 bits: build with -D_TIME_BITS=64");

double TimeOfDaySeconds() {
    timespec wall;
    clock_gettime(CLOCK_REALTIME, &wall);
    tm local;
    time_t seconds = wall.tv_sec;
    localtime_r(&seconds, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
           static_cast<double>(wall.tv_nsec) / 1e9;
}

double MonotonicSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string WallClockText(const char* format) {
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    char text[32];
    strftime(text, sizeof text, format, &local);
    return text;
}
