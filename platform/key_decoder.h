#pragma once
// The sysop's terminal sends cursor and function keys as escape sequences;
// the door wants them as a PC keyboard gives them: a NUL and the scan code.
#include <cstddef>
#include <string>
#include <string_view>

struct DecodedKey {
    std::string key;     // "" (nothing, or a swallowed sequence), one byte, or '\0' + scan code
    size_t consumed = 0; // bytes taken from the front; 0 with `key` empty means: wait for more
};

// Decodes the first key at the front of `bytes`. With `complete` false, an
// escape sequence that may still go on is left alone (consumed 0) so the caller
// can wait briefly for the rest; with `complete` true, what is there is
// decided: a lone ESC is the key ESC (0x1B).
//
// Sequences the PC keyboard has no key for (Ctrl+arrows, paste markers, mouse
// reports, Alt+key) are swallowed whole. A sequence broken by a byte that
// cannot belong to it ends before that byte, which is then a key of its own;
// ESC ESC is the ESC key followed by whatever the second ESC starts. A
// sequence still going at 32 bytes is swallowed as it stands.
DecodedKey DecodeKey(std::string_view bytes, bool complete);
