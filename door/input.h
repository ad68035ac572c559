#pragma once
// Questions to the caller and to the sysop, and the wait for a key.
#include <cstdint>
#include <string>

// The default keys of a single-key question, backspace and Enter among them.
extern const std::string DefaultKeySet;

void DoorInput(const std::string& echo, const std::string& prompt, std::string& result,
               int16_t length, const std::string& allowed);
// Sleeps until `until` (at least to the next tick, when all the clock's
// readings change) unless a key, a hang-up or a signal comes first, so no
// polling loop spins. Ends the run, as a hang-up does, when no key can ever
// come again.
void DoorIdle(double until);
// The sysop's own questions, on the local keyboard only.
std::string LocalKeyWait();
std::string LocalLineInput();
