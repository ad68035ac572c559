#pragma once
// The watch on the caller's time, and the program's two delays.
#include <cstdint>

void SetTimeLimit(int32_t seconds);
void CheckTimeLimit();
// A question that gets no key for this long ends the run as the end of the
// caller's time does, so a caller who walked away frees the node; 0: never.
void SetIdleLimit(int32_t minutes);
// When a question that waits from now on gives up; never with no limit.
double IdleEnd();
void CheckIdle(double idleEnd);
void PauseSeconds(int16_t seconds);
void WaitTicks(int16_t ticks);
