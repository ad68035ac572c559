#pragma once
// The caller's line on Linux. The back-ends (a serial device, the standard
// streams, an inherited descriptor) differ only in how the line is opened and
// given back; once open, every line is non-blocking and read and written the
// same way.
#include "platform/line.h"

struct Line : LineProtocol {
    int in = -1;
    int out = -1;
    bool ownsIn = false, ownsOut = false; // descriptors this run opened itself
    bool socket = false;                  // recv and send, never a blocking call
    bool modemLines = false;              // carrier from DCD
    int rawFd[2] = {-1, -1};              // terminals made raw, given back at the end
    // A descriptor shared with the BBS that had to be made non-blocking, and
    // its flags before.
    int sharedFlagsFd[2] = {-1, -1};
    int sharedFlags[2] = {0, 0};
};
