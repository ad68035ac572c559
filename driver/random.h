#pragma once
// The one random generator of the program. Tests may script the draws.
#include <vector>

void Randomize(double seed);
double Rnd(); // uniform in [0, 1)
// INT(RND x n) + 1: each of 1..n equally likely.
int RandomDraw(int n);
// The next draws come from this list, in order, before the generator again.
void ScriptDraws(const std::vector<int>& draws);
