#pragma once
// The line a benchmark prints for each figure, which `make bench` gathers
// into one table: FIGURE, the figure, what was measured and its bound,
// separated by tabs.
#include <cstdarg>
#include <cstdio>
#include <string>

__attribute__((format(printf, 1, 2))) inline std::string Printed(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

inline void PrintFigure(const std::string& figure, const std::string& measured,
                        const std::string& bound) {
    std::printf("FIGURE\t%s\t%s\t%s\n", figure.c_str(), measured.c_str(), bound.c_str());
    std::fflush(stdout);
}
