#pragma once
// Where the walk is: its seed and step, printed with every step and with every fault, so that a
// crash log or a hang report names the step it stopped at.
#include <atomic>
#include <string>

namespace walk {

struct Position {
    std::atomic<unsigned long long> seed{0};
    std::atomic<long> step{0};
    std::atomic<int> run{0}; // how often the program was started in this walk
};

Position& position();

// One line to standard error, prefixed with the step, written at once.
void note(const std::string& line);

// Prints why the walk stops, with the seed and step.
void report(const std::string& why);
// Reports and ends the process at once: a hang or an exception leaves the program in a state no
// later step can be trusted on.
[[noreturn]] void fatal(const std::string& why);

} // namespace walk
