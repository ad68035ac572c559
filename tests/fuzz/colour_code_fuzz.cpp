// Texts of any content through the door's colour codes (0x03 and a
// selector) and through the host-coloured name printers, on a local or a
// remote call, with ANSI on or off.
//
// Input: a flags byte (bit 0: ANSI, bit 1: remote), then the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/door_state.h"
#include "door/lifecycle.h"
#include "door/output.h"
#include "door/watch.h"
#include "host/text.h"
#include "services/caller.h"
#include "services/plain_text.h"
#include "tests/fuzz/fuzz_host.h"

namespace {

constexpr char ColourCode = 0x03;

// What the caller should get for a text: each code gives way to its colour.
std::string CodesApplied(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ColourCode) {
            out += text[i];
        } else if (i + 1 < text.size()) {
            ColourPair pair = ColourCodePair(text[++i]);
            out += AnsiColour(pair.fg, pair.bg);
        }
    }
    return out;
}

// The text without the colour sequences the door sends.
std::string WithoutColours(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\x1b[") == 0) {
            size_t end = text.find_first_not_of("0123456789;", i + 2);
            if (end != std::string::npos && text[end] == 'm') {
                i = end;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// What a printer sent, and to whom: both sides alike on a remote call.
template <class Print> std::string Shown(FakePlatform& os, Print print) {
    os.ClearCapture();
    print();
    if (Door.LocalMode) {
        Check(os.line.empty(), "a local call sent bytes down the line");
    } else {
        Check(os.line == os.local, "the caller and the sysop saw different bytes");
    }
    return os.local;
}

void CheckStrip(const std::string& text) {
    const std::string stripped = Strip(text);
    Check(text.find(stripped) != std::string::npos, "Strip made up bytes");
    Check(stripped.empty() || (static_cast<unsigned char>(stripped.front()) > 32 &&
                               static_cast<unsigned char>(stripped.back()) > 32),
          "Strip left a blank at an end");
    Check(Strip(stripped) == stripped, "Strip is not done in one go");

    std::string plain = "kept:";
    StripCodes(text, plain);
    Check(plain.rfind("kept:", 0) == 0, "StripCodes lost what the target held");
    Check(plain.find('`', 5) == std::string::npos, "StripCodes left a code");
    Check(plain.size() - 5 <= text.size(), "StripCodes made up bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzHost fuzz;
    if (size < 1) return -1;
    FakePlatform& os = fuzz.Fresh();
    const std::string text = Bytes(data + 1, size - 1);
    CheckStrip(text);

    Door.BaudRate = data[0] & 2 ? 38400 : 0;
    Door.ComPort = 1;
    Door.AnsiMode = (data[0] & 1) != 0;
    try {
        SetTimeLimit(3600);
        DoorStart();
        const std::string printed = Shown(os, [&] { DoorPrint(text); });
        Check(printed == CodesApplied(text), "the colour codes were not applied as they stand");

        // The name starts anywhere on a row and must stop at its edge.
        const int column = 1 + data[0] / 4 % 80;
        Caller.CallerName = text;
        const std::string caller = Shown(os, [&] { PrintCallerName(column); });
        const std::string rival = Shown(os, [&] { PrintRivalName(text, column); });
        Check(caller == rival, "the caller's and the rival's names print differently");
        // The caller sees the plain name, shown and never obeyed: no control
        // byte of it, and no more of it than the row holds.
        std::string plain;
        StripCodes(text, plain);
        const std::string seen = Door.AnsiMode ? WithoutColours(caller) : caller;
        Check(seen == Printable(plain).substr(0, static_cast<size_t>(81 - column)),
              "the name's letters are not the plain name as a row can show it");
    } catch (const ProgramEnd& end) {
        Fail("printing ended the call: status " + std::to_string(end.status));
    }
    return 0;
}
