#pragma once
// The watch on the caller's time, and the program's two delays.
#include <cstdint>

void SetTimeLimit(int32_t seconds);
void CheckTimeLimit();
void PauseSeconds(int16_t seconds);
void WaitTicks(int16_t ticks);
