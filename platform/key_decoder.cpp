#include "platform/key_decoder.h"

namespace {

constexpr char kEsc = 0x1B;

// Longer than any key a terminal sends; a run-away sequence is cut off here so
// that it cannot hold back the keys behind it.
constexpr size_t kLongestSequence = 32;

struct KeyName {
    std::string_view sequence; // after the ESC
    unsigned char scan;
};

// The last nine: the arrows in application cursor mode, then the Linux
// console's F1-F5.
constexpr KeyName kKeys[] = {{"[A", 72},   {"[B", 80},   {"[C", 77},   {"[D", 75},    {"[H", 71},
                             {"[F", 79},   {"OH", 71},   {"OF", 79},   {"[1~", 71},   {"[4~", 79},
                             {"[2~", 82},  {"[3~", 83},  {"[5~", 73},  {"[6~", 81},   {"OP", 59},
                             {"OQ", 60},   {"OR", 61},   {"OS", 62},   {"[11~", 59},  {"[12~", 60},
                             {"[13~", 61}, {"[14~", 62}, {"[15~", 63}, {"[17~", 64},  {"[18~", 65},
                             {"[19~", 66}, {"[20~", 67}, {"[21~", 68}, {"[23~", 133}, {"[24~", 134},
                             {"OA", 72},   {"OB", 80},   {"OC", 77},   {"OD", 75},    {"[[A", 59},
                             {"[[B", 60},  {"[[C", 61},  {"[[D", 62},  {"[[E", 63}};

bool InRange(unsigned char c, unsigned char low, unsigned char high) {
    return c >= low && c <= high;
}

DecodedKey Wait() {
    return {};
}

DecodedKey Swallow(size_t n) {
    return {"", n};
}

// A sequence that ran to its end: the key it names, or nothing.
DecodedKey Finished(std::string_view bytes, size_t length) {
    const std::string_view body = bytes.substr(1, length - 1);
    for (const KeyName& k : kKeys) {
        if (k.sequence == body) return {std::string{'\0', static_cast<char>(k.scan)}, length};
    }
    return Swallow(length);
}

// Room left before the cut-off; when the bytes run out first, the rest may still come.
DecodedKey Unfinished(std::string_view bytes, bool complete) {
    if (bytes.size() >= kLongestSequence) return Swallow(kLongestSequence);
    return complete ? Swallow(bytes.size()) : Wait();
}

// CSI and SS3 after their two introducing bytes: parameter bytes,
// intermediate bytes, one final byte.
DecodedKey ControlSequence(std::string_view bytes, bool complete) {
    bool intermediates = false;
    for (size_t i = 2; i < bytes.size(); ++i) {
        if (i >= kLongestSequence) return Swallow(kLongestSequence);
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (InRange(c, 0x30, 0x3F) && !intermediates) continue;
        if (InRange(c, 0x20, 0x2F)) {
            intermediates = true;
            continue;
        }
        if (!InRange(c, 0x40, 0x7E)) return Swallow(i);
        // An old-style mouse report carries three raw bytes after ESC [ M.
        if (c == 'M' && i == 2 && bytes[1] == '[') {
            if (bytes.size() >= 6) return Swallow(6);
            return complete ? Swallow(bytes.size()) : Wait();
        }
        // The Linux console's F keys: ESC [ [ and one letter.
        if (c == '[' && i == 2 && bytes[1] == '[') {
            if (bytes.size() < 4) return complete ? Swallow(bytes.size()) : Wait();
            if (InRange(static_cast<unsigned char>(bytes[3]), 0x40, 0x7E))
                return Finished(bytes, 4);
            return Swallow(3);
        }
        return Finished(bytes, i + 1);
    }
    return Unfinished(bytes, complete);
}

DecodedKey PlainByte(char c) {
    if (c == 0x7F) return {"\x08", 1};
    if (c == '\n') return {"\r", 1};
    return {std::string(1, c), 1};
}

} // namespace

DecodedKey DecodeKey(std::string_view bytes, bool complete) {
    if (bytes.empty()) return Wait();
    if (bytes[0] != kEsc) return PlainByte(bytes[0]);
    if (bytes.size() == 1) return complete ? DecodedKey{std::string(1, kEsc), 1} : Wait();
    if (bytes[1] == '[' || bytes[1] == 'O') return ControlSequence(bytes, complete);
    // Nothing else continues a key's sequence: ESC pressed just before S, or
    // before a second ESC, comes in one read but is a key of its own.
    return {std::string(1, kEsc), 1};
}

DecodedKey DecodeLineKey(std::string_view bytes, bool complete) {
    const size_t length = DecodeKey(bytes, complete).consumed;
    return {std::string(bytes.substr(0, length)), length};
}
