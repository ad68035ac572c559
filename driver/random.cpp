/*
 * Deals draws of 1..n: queued scripted ones first, which leave the generator unmoved, then numbers
 * scaled from Rnd().
 */
#include "driver/random.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <stdexcept>
#include <string>

namespace {
std::mt19937 Generator;
std::deque<int> Scripted;
} // namespace

void Randomize(double seconds, uint32_t node) {
    const auto nanoseconds = static_cast<uint64_t>(std::llround(seconds * 1e9));
    // A seed_seq keeps 32 bits of each value, so the count goes in as two halves.
    std::seed_seq seed{static_cast<uint32_t>(nanoseconds), static_cast<uint32_t>(nanoseconds >> 32),
                       node};
    Generator.seed(seed);
}

double Rnd() {
    // The top 24 of 32 bits over 2^24: at most 16777215/16777216, below 1.
    return static_cast<double>(Generator() >> 8) / 16777216.0;
}

int RandomDraw(int n) {
    if (!Scripted.empty()) {
        int draw = Scripted.front();
        Scripted.pop_front();
        if (draw < 1 || draw > n)
            throw std::logic_error("scripted draw " + std::to_string(draw) + " outside 1.." +
                                   std::to_string(n));
        return draw;
    }
    // For n = 6, 0.5 gives floor(3.0) + 1 = 4.
    return static_cast<int>(std::floor(Rnd() * n)) + 1;
}

void ScriptDraws(const std::vector<int>& draws) {
    Scripted.assign(draws.begin(), draws.end());
}
