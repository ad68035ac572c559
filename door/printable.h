#pragma once
// The one gate between bytes from outside (the host's files, the caller's and
// the sysop's keys, what a telnet client reports) and a screen: they are shown,
// never obeyed, so no control byte (ESC, a form feed, a bell) reaches the
// caller's terminal or the sysop's.
#include <string>

// True for a byte with a glyph of its own: neither a C0 control nor DEL.
bool ShownByte(char c);
// The text without the bytes that have no glyph.
std::string Printable(const std::string& text);
// What a screen shows for a key: a one-byte key with a glyph is itself; any
// other key (a control, an escape sequence, NUL and a scan code) one blank.
std::string KeyFace(const std::string& key);
