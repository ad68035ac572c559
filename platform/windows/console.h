#pragma once
// The sysop's screen and keyboard on Windows: the Win32 console when the
// program has one, standard output and input when they are a pipe or a file
// (a script), or none.
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/windows/api.h"
#include "platform/windows/reader.h"

struct LocalConsole {
    HANDLE out = INVALID_HANDLE_VALUE;
    bool plain = false; // standard output, not a console
    bool ownsOut = false;
    DWORD outModeBefore = 0;
    bool outModeChanged = false;
    PlainLines plainLines;
    std::string pending;

    HANDLE in = INVALID_HANDLE_VALUE;
    bool inIsConsole = false;
    bool ownsIn = false;
    DWORD inModeBefore = 0;
    bool inModeChanged = false;
    bool keyboardEnded = false;
    bool afterCarriageReturn = false;
    std::string keyBytes;
    std::shared_ptr<ByteStream> stream; // standard input, when it is no console
};

// What a wait for keys waits on; none when no key can come.
HANDLE LocalConsoleWaitable(LocalConsole& console);
