#pragma once
// What every fuzz target shares. Besides crashes, a target fails when one input costs more than its
// budget: CPU time and heap grow with the input, and an input that makes them grow faster (a parse
// whose memory is the square of the page, a template whose time is its steps times its length) is
// a fault even when it ends. The budget is a fixed part plus a part per input byte.
#include "core/Database.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

struct Budget {
    double baseMillis;     // CPU time any input may take
    size_t baseBytes;      // heap in use at once beyond what was in use before the input
    size_t bytesPerByte;
};

// The CPU time per input byte is not guessed per target but measured: the worst cost per byte of
// the stored inputs on each kind of build (fuzz/rates.txt, written by scripts/fuzz-rates), and an
// input may take kHeadroom times that. Each target's executable is linked with its own line of the
// table for the build it belongs to; a negative rate means that line is missing.
struct MeasuredRate {
    const char* target;
    const char* build;      // "replay", "sanitize" or "fuzz"
    double microsPerByte;
};
extern const MeasuredRate kMeasuredRate;
constexpr double kHeadroom = 20;

// Runs one input through the target's body and judges what it cost; over budget, it names the cost
// and aborts, so that libFuzzer keeps the input as a crash. Time is the thread's CPU time, so a busy
// machine does not make an input look slow; an input over its time is run twice more and judged by
// its fastest run, since a first run may pay for a cold cache or the scratch folder. Heap is the
// peak of the bytes allocated and not yet freed while the input runs: AddressSanitizer's allocator
// tells every allocation, and the replay without it counts through malloc and free of its own.
// With KORVANE_FUZZ_MEASURE set nothing is judged: each input runs three times and its fastest cost
// is printed for scripts/fuzz-rates. Returns 0 for libFuzzer.
int judge(const Budget& budget, const uint8_t* data, size_t size, void (*body)(std::string_view input));

// Where a format makes the output a product of the input (a base file may name the site list a
// thousand times, and each time the whole list is written), the body tells what it built: those
// bytes count toward the budget like input bytes, so the cost is judged per byte of work asked for.
void countOutput(size_t bytes);

// The replay of stored inputs runs on machines busier and slower than the one that measured the
// rates (other tests beside it, another processor, a build without optimisation), so it gives time
// this factor; 1 while fuzzing.
void setTimeSlack(double factor);
// One line naming the measured rate and the budget it gives, printed once per process.
void describeBudget(const Budget& budget);
// Prints each input's cost and its budget (replay with KORVANE_FUZZ_COSTS set).
bool reportCosts();

// What the allocation hooks of a build without AddressSanitizer report (fuzz/support/ReplayHeap.cpp).
namespace heap {
void counting();  // the hooks are linked: heap figures are real
void grew(size_t bytes);
void shrank(size_t bytes);
} // namespace heap

// Splits an input into count parts at its first count - 1 NUL bytes; missing parts are empty.
// Seeds keep their parts apart with NUL, which text formats never hold.
std::vector<std::string_view> splitParts(std::string_view data, size_t count);

// A byte taken from the front of the input to choose an option; 0 when the input is empty.
uint8_t takeByte(std::string_view& data);

// A file in this process's scratch folder holding bytes, for parsers that read from a path. The
// folder is removed when the process ends.
std::string scratchFile(std::string_view name, std::string_view bytes);
std::string scratchFolder();

// A site database in the scratch folder, laid out as a new collection's, the statements run on it.
std::unique_ptr<core::Database> scratchDatabase(const std::vector<std::string>& statements);

} // namespace fuzzing
