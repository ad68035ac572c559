#pragma once
// The once-a-day record: one 4-byte day number per warrior in KESTRO.DTE.
#include <cstdint>

inline constexpr int32_t FirstDay = 34700; // 1 January 1995
inline constexpr int DayRecordSize = 4;
// Records INSTALL writes, one a warrior.
inline constexpr int InstalledDays = 500;

// Days since 30 December 1899 in the Gregorian calendar.
int32_t DayNumber(int year, int month, int day);
int32_t TodayNumber();

struct DailyTest {
    int32_t LastPlayDay;
    int32_t Today;
};
DailyTest ReadDailyRecord();
void WriteDailyRecord();
void CreateDailyFile();
