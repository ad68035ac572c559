#pragma once
// Gregorian calendar arithmetic for any date: days counted from 1 January 1970.
#include <cstdint>

int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);
