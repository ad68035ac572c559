#pragma once
// Amounts as the caller sees them: thousands separated by commas, no blanks.
#include <cstdint>
#include <string>

std::string AmountText(int64_t amount);
