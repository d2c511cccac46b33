/*
 * Prints step lines and fault reports to standard error, each flushed at once, from one shared
 * Position holding seed, step and start count.
 */
#include "walk/WalkLog.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace walk {

Position& position() {
    static Position p;
    return p;
}

void note(const std::string& line) {
    std::fprintf(stderr, "walk %ld: %s\n", position().step.load(), line.c_str());
    std::fflush(stderr);
}

void report(const std::string& why) {
    // Replay steps are one more than taken, so a replay reaches the step that faulted.
    std::fprintf(stderr, "\nWALK FAULT: %s\n  seed %llu, step %ld, program start %d\n"
                         "  replay: walk_tests --walk-seed=%llu --walk-steps=%ld\n",
                 why.c_str(), position().seed.load(), position().step.load(), position().run.load(),
                 position().seed.load(), position().step.load() + 1);
    std::fflush(stderr);
}

void fatal(const std::string& why) {
    report(why);
    std::abort();
}

} // namespace walk
