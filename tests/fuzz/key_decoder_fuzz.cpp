// The sysop's keyboard bytes of any content through the key decoder, key by
// key as the console reads them; and the same bytes as the caller's line
// frames them, which must give back every byte, in order, a key at a time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/key_decoder.h"
#include "tests/fuzz/fuzz_host.h"

namespace {

// Longer than any key; at this length a sequence is cut off.
constexpr size_t LongestSequence = 32;

bool Same(const DecodedKey& a, const DecodedKey& b) {
    return a.key == b.key && a.consumed == b.consumed;
}

bool Waits(const DecodedKey& k) {
    return k.consumed == 0 && k.key.empty();
}

void CheckShape(const DecodedKey& k, std::string_view bytes) {
    Check(k.consumed <= bytes.size(), "consumed more than there was");
    Check(k.consumed <= LongestSequence, "a key longer than the cut-off");
    const bool shaped = k.key.empty() || k.key.size() == 1 || (k.key.size() == 2 && k.key[0] == 0);
    Check(shaped, "a key that is neither nothing, one byte nor NUL and a scan code");
    Check(k.key.empty() || k.consumed >= 1, "a key made of no bytes");
}

void CheckAt(std::string_view rest) {
    const DecodedKey done = DecodeKey(rest, true);
    const DecodedKey open = DecodeKey(rest, false);
    CheckShape(done, rest);
    CheckShape(open, rest);
    Check(done.consumed >= 1, "a complete input left its first byte");
    Check(Waits(open) || Same(open, done), "waiting for more changed a decided key");
    Check(!Waits(open) || rest.size() < LongestSequence, "waiting past the cut-off");
    // A key decided on fewer bytes stays so when the rest arrives.
    for (size_t length = 1; length < rest.size() && length <= LongestSequence + 1; ++length) {
        const DecodedKey early = DecodeKey(rest.substr(0, length), false);
        Check(Waits(early) || Same(early, open), "more bytes changed a decided key");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Check(Waits(DecodeKey({}, true)) && Waits(DecodeKey({}, false)), "a key out of nothing");
    size_t at = 0;
    std::string lineKeys;
    while (at < bytes.size()) {
        const std::string_view rest = bytes.substr(at);
        CheckAt(rest);
        const size_t consumed = DecodeKey(rest, true).consumed;
        const DecodedKey line = DecodeLineKey(rest, true);
        Check(line.consumed == consumed, "the line framed a key unlike the keyboard");
        Check(line.key.size() == 1 || line.key[0] == '\x1b',
              "a line key of several bytes not led by ESC");
        const DecodedKey open = DecodeLineKey(rest, false);
        Check(Waits(open) || (open.key == line.key && open.consumed == line.consumed),
              "waiting for more changed a decided line key");
        lineKeys += line.key;
        at += consumed;
    }
    Check(lineKeys == bytes, "the line's keys are not the bytes that came");
    return 0;
}
