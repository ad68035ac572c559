// The clocks on Windows: the performance counter for every interval, the
// local time of day from the system's clock.
#include <ctime>

#include "platform/clock.h"
#include "platform/windows/api.h"

double TimeOfDaySeconds() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return local.wHour * 3600.0 + local.wMinute * 60.0 + local.wSecond +
           local.wMilliseconds / 1000.0;
}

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

std::string WallClockText(const char* format) {
    const time_t now = time(nullptr);
    tm local{};
    localtime_s(&local, &now);
    char text[32];
    strftime(text, sizeof text, format, &local);
    return text;
}
