/*
 * Passes bytes 0x20 to 0x7E and 0x80 up; without the unsigned cast, a signed char would lose the
 * upper half.
 */
#include "door/printable.h"

bool ShownByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b != 0x7F;
}

std::string Printable(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (char c : text)
        if (ShownByte(c)) shown += c;
    return shown;
}

std::string KeyFace(const std::string& key) {
    return key.size() == 1 && ShownByte(key[0]) ? key : " ";
}
