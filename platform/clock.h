#pragma once
// The real clocks: one monotonic base taken at start, so that seconds since
// midnight keep counting past 86,400; the wall clock's date and time texts.
#include <string>

// Each system's own.
double MonotonicSeconds();
// The local time of day now, in seconds since midnight.
double TimeOfDaySeconds();
// The wall clock now through a strftime format.
std::string WallClockText(const char* format);

// Shared (clock.cpp).
// Local time of day, in seconds, at the moment this is first called.
double StartOfDaySeconds();
double StartMonotonicSeconds();
// A wait in seconds as poll() takes it, cut to an hour, which every waiting
// loop survives, so that the count fits.
int PollMilliseconds(double seconds);
