#pragma once
// The README's pictures of a visit, in the order a caller meets them. Each is
// kept as <name>.ans (the caller's 80 x 25 screen) and rendered to <name>.png.
#include <array>
#include <string_view>

struct Shot {
    std::string_view name;
    std::string_view moment;
};

inline constexpr std::array<Shot, 6> Shots = {{
    {"invitation", "the invitation"},
    {"prize-cards", "the prize cards"},
    {"letter-turner", "the letter-turner walking the board"},
    {"solving", "solving, the time gauge half full"},
    {"outcome", "a solved puzzle's prize"},
    {"lost-by-time", "the last frame of the loss by time"},
}};
