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

void Randomize(double seed) {
    Generator.seed(static_cast<uint32_t>(std::llround(seed * 1000.0)));
}

double Rnd() {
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
    return static_cast<int>(std::floor(Rnd() * n)) + 1;
}

void ScriptDraws(const std::vector<int>& draws) {
    Scripted.assign(draws.begin(), draws.end());
}
