/*
 * Deals each draw from one shared generator, unless scripted draws are queued: those go first, one
 * by one, until none is left.
 */
#include "services/random.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <stdexcept>
#include <string>

void Randomize(double seconds, uint32_t node) {
    const auto nanoseconds = static_cast<uint64_t>(std::llround(seconds * 1e9));
    std::seed_seq seed{static_cast<uint32_t>(nanoseconds), static_cast<uint32_t>(nanoseconds >> 32),
                       node};
    Random.generator.seed(seed);
}

double Rnd() {
    // The top 24 of the 32 bits over 2^24: the largest result stays below 1, so RandomDraw(6) ends
    // at 5 + 1 = 6.
    return static_cast<double>(Random.generator() >> 8) / 16777216.0;
}

int RandomDraw(int n) {
    if (!Random.scripted.empty()) {
        int draw = Random.scripted.front();
        Random.scripted.pop_front();
        if (draw < 1 || draw > n)
            throw std::logic_error("scripted draw " + std::to_string(draw) + " outside 1.." +
                                   std::to_string(n));
        return draw;
    }
    return static_cast<int>(std::floor(Rnd() * n)) + 1;
}

void ScriptDraws(const std::vector<int>& draws) {
    // Replaces whatever an earlier script left.
    Random.scripted.assign(draws.begin(), draws.end());
    Random.scriptGiven = true;
}
