#pragma once
// The one failure that the program does not handle itself, from any layer: a
// file that cannot be read or written, a line that cannot be had, a command
// line that names no drop file. Its text, naming what failed and the system's
// reason, is what the error log gets.
#include <stdexcept>

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
