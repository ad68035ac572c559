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

// Appends the UTF-8 encoding of cp to out.
void AppendUtf8(std::string& out, char32_t cp);

// Every byte becomes the UTF-8 of its glyph, except the controls above, which
// pass through unchanged so that ANSI sequences and line breaks still work.
std::string Cp437ToUtf8(std::string_view bytes);
