#pragma once
// The one random generator of the program. Tests may script the draws.
#include <cstdint>
#include <vector>

// Seeded from the time of day and something that tells apart the nodes that
// start in the same instant (the process id): each node deals its own game.
void Randomize(double seconds, uint32_t node);
double Rnd(); // uniform in [0, 1)
// INT(RND x n) + 1: each of 1..n equally likely.
int RandomDraw(int n);
// The next draws come from this list, in order, before the generator again.
// A script is for the run that comes next: it outlasts the reset at that
// run's start, and the reset after that drops what was left of it.
void ScriptDraws(const std::vector<int>& draws);
// The generator as at start-up; a script given before the last reset dropped.
void ResetRandom();
