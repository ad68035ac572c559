/*
 * Translates between code page 437 bytes and Unicode through one glyph table. Going out,
 * Cp437ToUtf8 looks up each byte and encodes its glyph, letting control bytes through raw. Coming
 * in, Utf8ToCp437 gathers a character in the caller's Utf8Reader and hands the finished code point
 * to Cp437FromUnicode, which searches the same table sorted by glyph. The reader is the only state
 * kept between calls, so each stream needs its own.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>

namespace {

// clang-format off
constexpr std::array<char32_t, 256> kGlyphs = {
    // 0x00
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    // 0x10
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    // 0x40
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    // 0x50
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    // 0x60
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    // 0x70
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // 0xF0
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

} // namespace

char32_t Cp437ToUnicode(unsigned char b) {
    return kGlyphs[b];
}

// Both directions rely on this one list: a byte added here goes out raw from Cp437ToUtf8 and is
// accepted as itself by Cp437FromUnicode, so the round trip still holds.
bool Cp437IsControl(unsigned char b) {
    switch (b) {
    case 0x00:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x1B:
        return true;
    default:
        return false;
    }
}

unsigned char Cp437StandIn(unsigned char b) {
    // Faces, suits and notes, arrows and triangles by their shape; the control
    // bytes (0) are never glyphs and stay as they are.
    static const unsigned char kStandIns[32] = {
        0,   '@', '@', '*', '*', '*', '*', 0,   0,   0,   0,   0, 0,   0,   '*', '*',
        '>', '<', '|', '!', 'P', 'S', '_', '|', '^', 'v', '>', 0, 'L', '-', '^', 'v'};
    // The range test comes first because the table has only 32 entries. 0x10 gives '>', while 0x07
    // has a zero entry and comes back as 0x07.
    return b < 0x20 && kStandIns[b] != 0 ? kStandIns[b] : b;
}

// The lead byte's high bits tell the length and each later byte carries six bits: U+2588 becomes
// E2 96 88.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Cp437ToUtf8(std::string_view bytes) {
    std::string out;
    // Only a starting size: a glyph past U+007F takes two or three bytes, so the string may still
    // grow.
    out.reserve(bytes.size());
    for (char c : bytes) {
        // Where char is signed, 0xDB would be a negative index into the glyph table without this
        // cast.
        const auto b = static_cast<unsigned char>(c);
        if (Cp437IsControl(b)) {
            out += c;
        } else {
            AppendUtf8(out, kGlyphs[b]);
        }
    }
    return out;
}

namespace {

struct GlyphByte {
    char32_t glyph;
    unsigned char byte;
};

// Each glyph with its byte, in glyph order for a binary search.
constexpr std::array<GlyphByte, 256> SortedGlyphs() {
    std::array<GlyphByte, 256> table{};
    for (size_t b = 0; b < table.size(); ++b) {
        table[b] = {kGlyphs[b], static_cast<unsigned char>(b)};
    }
    std::sort(table.begin(), table.end(),
              [](const GlyphByte& a, const GlyphByte& b) { return a.glyph < b.glyph; });
    return table;
}

// Sorted at compile time, which lets the check below stop the build. Sorting brings equal glyphs
// together, so comparing neighbours is enough to find a duplicate.
constexpr std::array<GlyphByte, 256> kSortedGlyphs = SortedGlyphs();

// Two bytes sharing a glyph would make the way back ambiguous.
static_assert(std::adjacent_find(kSortedGlyphs.begin(), kSortedGlyphs.end(),
                                 [](const GlyphByte& a, const GlyphByte& b) {
                                     return a.glyph == b.glyph;
                                 }) == kSortedGlyphs.end());

} // namespace

int Cp437FromUnicode(char32_t cp) {
    if (cp < 0x80) {
        const auto b = static_cast<unsigned char>(cp);
        // The other codes below 0x80 are no byte's glyph: U+0001 gives -1, since byte 0x01 shows
        // U+263A, and so does U+007F, since byte 0x7F shows U+2302.
        if ((cp >= 0x20 && cp < 0x7F) || Cp437IsControl(b)) return b;
        return -1;
    }
    const auto it = std::lower_bound(
        kSortedGlyphs.begin(), kSortedGlyphs.end(), cp,
        [](const GlyphByte& entry, char32_t value) { return entry.glyph < value; });
    // The search stops at the first glyph not below cp, which may be a larger one or the end, so
    // equality must be checked. U+2588 is found and gives 0xDB.
    if (it == kSortedGlyphs.end() || it->glyph != cp) return -1;
    return it->byte;
}

namespace {

// Starts a character at byte; false when byte cannot begin one.
bool StartUtf8(Utf8Reader& reader, unsigned char byte) {
    // Set afresh for each character, as one broken off after E0, ED, F0 or F4 leaves a narrowed
    // range behind.
    reader.lowNext = 0x80;
    reader.highNext = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
        reader.pending = 1;
        reader.cp = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        reader.pending = 2;
        reader.cp = byte & 0x0Fu;
        if (byte == 0xE0) reader.lowNext = 0xA0;  // below: overlong
        if (byte == 0xED) reader.highNext = 0x9F; // above: surrogates
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        reader.pending = 3;
        reader.cp = byte & 0x07u;
        if (byte == 0xF0) reader.lowNext = 0x90;  // below: overlong
        if (byte == 0xF4) reader.highNext = 0x8F; // above: past U+10FFFF
    } else {
        // C0 and C1 only start overlong forms, F5-FF only code points past U+10FFFF.
        reader.pending = 0;
        return false;
    }
    return true;
}

} // namespace

// For E2 96 88 the lead byte sets cp to 2 with two bytes pending, 96 makes it 0x96 and 88 makes it
// 0x2588. The first two calls return -1, the last 0xDB.
int Utf8ToCp437(Utf8Reader& reader, unsigned char byte) {
    const bool continuation = (byte & 0xC0) == 0x80;
    if (reader.pending > 0) {
        if (continuation && byte >= reader.lowNext && byte <= reader.highNext) {
            reader.cp = (reader.cp << 6) | (byte & 0x3Fu);
            // Only the byte right after the lead can be narrowed; later ones take the full range
            // again.
            reader.lowNext = 0x80;
            reader.highNext = 0xBF;
            if (--reader.pending > 0) return -1;
            const int b = Cp437FromUnicode(reader.cp);
            return b < 0 ? -2 : b;
        }
        // The character is given up here. A continuation byte outside the range is dropped with
        // it, but any other byte falls through to be read as a new start: C3 followed by 'A'
        // returns 'A'.
        reader.pending = 0;
        if (continuation) return -2;
    }
    // Returned without asking Cp437FromUnicode, which would refuse 0x7F and most of the bytes
    // below 0x20.
    if (byte < 0x80) return byte;
    if (continuation) return -2;
    return StartUtf8(reader, byte) ? -1 : -2;
}
