#pragma once
// Questions to the caller and to the sysop, and the wait for a key.
#include <string>

// The default keys of a single-key question, backspace and Enter among them.
extern const std::string DefaultKeySet;

// A single-key question: a blank, the wait for one of the allowed keys (the
// default set when none are given), a blank in place of the key, the line's
// end. Returns the key.
std::string DoorInput(const std::string& allowed = "");
// Sleeps until `until` (at least to the next tick, when all the clock's
// readings change) unless a key, a hang-up or a signal comes first, so no
// polling loop spins. Ends the run, as a hang-up does, when no key can ever
// come again.
void DoorIdle(double until);
// The sysop's own questions, on the local keyboard only.
std::string LocalKeyWait();
std::string LocalLineInput();
