#pragma once
// The one random generator of the program. Tests may script the draws.
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

struct RandomState {
    std::mt19937 generator;
    std::deque<int> scripted;
    bool scriptGiven = false; // since the run record was made
};
// The run record's (services/run_state.h); draws go through the calls below.
extern RandomState& Random;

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
