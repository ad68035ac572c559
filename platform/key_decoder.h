#pragma once
// The sysop's terminal sends cursor and function keys as escape sequences;
// the door wants them as a PC keyboard gives them: a NUL and the scan code.
// The caller's terminal sends the same sequences down the line, where each
// must be one key too.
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
// CSI and SS3 sequences the PC keyboard has no key for (Ctrl+arrows, paste
// markers, mouse reports) are swallowed whole. A sequence broken by a byte
// that cannot belong to it ends before that byte, which is then a key of its
// own. ESC followed by anything but [ or O is the ESC key, and what follows
// is the next key (ESC s is ESC, then s; ESC ESC [A is ESC, then the arrow).
// A sequence still going at 32 bytes is swallowed as it stands.
DecodedKey DecodeKey(std::string_view bytes, bool complete);

// The caller's line, framed by the same rules: a key comes as its bytes were
// sent, untranslated, and every sequence the keyboard's decoder takes whole
// is one key, a swallowed one included (Ctrl+arrow, a late cursor report).
// So an arrow never answers as three characters, and no sequence can ever
// equal a one-byte answer.
DecodedKey DecodeLineKey(std::string_view bytes, bool complete);
