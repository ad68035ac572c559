#pragma once

#include <string>
#include <string_view>

// Callers' terminals speak IBM PC code page 437; the sysop's console and the
// screen tests speak UTF-8. These helpers bridge the two.

// The glyph a PC shows for byte b (0x01 is a smiley, 0xDB a full block, ...).
// 0x00 maps to U+0000.
char32_t Cp437ToUnicode(unsigned char b);

// True for the bytes a terminal must still act on rather than draw:
// NUL, BEL, BS, HT, LF, VT, FF, CR and ESC.
bool Cp437IsControl(unsigned char b);

// A printable byte (0x20 and up) that looks like the glyph of byte b below
// 0x20, for a terminal that acts on those bytes instead of drawing them (a
// BBS that turns CP437 into UTF-8 hands them on as controls); any other byte
// is itself.
unsigned char Cp437StandIn(unsigned char b);

// Appends the UTF-8 encoding of cp to out.
void AppendUtf8(std::string& out, char32_t cp);

// Every byte becomes the UTF-8 of its glyph, except the controls above, which
// pass through unchanged so that ANSI sequences and line breaks still work.
std::string Cp437ToUtf8(std::string_view bytes);

// The CP437 byte whose glyph is cp, or -1 when none has it. ASCII (0x20-0x7E)
// and the controls above map to themselves, so this undoes Cp437ToUtf8.
int Cp437FromUnicode(char32_t cp);

// What is left of a UTF-8 character while its bytes arrive one at a time.
struct Utf8Reader {
    char32_t cp = 0; // the bits gathered so far
    int pending = 0; // continuation bytes still to come
    // The range the next continuation byte must lie in; narrower than 80-BF
    // right after the lead bytes that could start an overlong form, a
    // surrogate or a code point past U+10FFFF.
    unsigned char lowNext = 0x80;
    unsigned char highNext = 0xBF;
};

// Feeds one byte of a caller's UTF-8 stream. Returns the CP437 byte of a
// completed character, -1 while a character is incomplete, and -2 for a byte or
// character to drop: invalid UTF-8, an overlong form, a surrogate, or a
// character with no CP437 glyph. A byte that cannot go on an incomplete
// character drops the broken part silently and is read afresh. One-byte
// characters (0x00-0x7F) come back unchanged: they are keys as well as text,
// and Ctrl keys or DEL must reach the caller's key handling.
int Utf8ToCp437(Utf8Reader& reader, unsigned char byte);
