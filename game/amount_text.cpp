#include "game/amount_text.h"

std::string AmountText(int64_t amount) {
    // Unsigned, so the most negative amount has a magnitude too.
    uint64_t magnitude =
        amount < 0 ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
    std::string digits = std::to_string(magnitude);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return amount < 0 ? "-" + text : text;
}
