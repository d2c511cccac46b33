#pragma once
// What the walk is told on its command line (--walk-seed=S --walk-steps=N) and found at its start.
#include <string>

namespace walk {

struct Options {
    unsigned long long seed = 1;
    long steps = 100;
    std::string isolationError; // empty when the walk has a network of its own
};

Options& options();

} // namespace walk
