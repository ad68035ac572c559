/*
 * Trims, upper-cases and joins text byte by byte, returning new strings.
 */
#include "services/plain_text.h"

#include <algorithm>
#include <cctype>

std::string TextLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

std::string Strip(const std::string& text) {
    // Control characters count as blank, so the CR of a CR LF line goes too; the cast keeps bytes
    // above 127 from comparing as negative.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    size_t first = 0;
    while (first < text.size() && blank(text[first]))
        ++first;
    size_t last = text.size();
    // Stopping at first makes all-blank text come out empty.
    while (last > first && blank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::string UpperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}
