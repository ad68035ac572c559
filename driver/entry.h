#pragma once
// The program's entry: one run does exactly one thing.
#include <string>

enum class RunMode { Help, Uninstall, Install, Visit };

struct RunChoice {
    RunMode mode;
    std::string dropFileName; // for a visit; empty when the node suffix is refused
};

// From the upper-cased command tail.
RunChoice ChooseRunMode(const std::string& commandLine);
// A whole run on the platform set before; returns the exit status.
int RunProgram(const std::string& commandTail);
// The command tail as the system would pass it: a blank, then the arguments.
std::string CommandTail(int argc, char** argv);
