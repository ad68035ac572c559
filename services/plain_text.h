#pragma once
// The small text routines the whole program uses, below every layer that
// reads a file or a command line.
#include <string>
#include <vector>

std::string Strip(const std::string& text);
// The lines of a text file as the host writes them, each ended CR LF.
std::string TextLines(const std::vector<std::string>& lines);
std::string UpperCase(std::string text);
