#pragma once
// The carrier and time watches, and the program's two delays.
#include <cstdint>
#include <string>

bool CarrierCheck();
// Ends the run, as a hang-up does, once SIGHUP, SIGTERM, SIGINT or SIGQUIT has come.
void EndWhenSignalled();
void SetTimeLimit(int32_t seconds);
void CheckTimeLimit();
void PauseSeconds(int16_t seconds);
void WaitTicks(int16_t ticks);
std::string CentreText(const std::string& text);
void ClearBottomRow();
