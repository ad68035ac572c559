/*
 * Centres by visible width: 0x03 followed by "6Hi" counts 2, so the pad is 39 - 1 = 38 blanks.
 */
#include "door/centre_text.h"

std::string CentreText(const std::string& text) {
    int visible = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == 0x03) {
            ++i;
            continue;
        }
        ++visible;
    }
    int pad = 39 - visible / 2;
    return std::string(pad > 0 ? static_cast<size_t>(pad) : 0, ' ') + text;
}
