// The judge every fuzz target shares, on bodies whose cost is known: an input over its heap or
// CPU-time budget aborts, one within it passes, on every build that runs the replays (the heap is
// counted by the replay's own allocation functions, or by AddressSanitizer's).
#include "FuzzTarget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <time.h>
#include <vector>

// 0.01 us per byte measured: with the headroom an input may take 0.2 us per byte beyond 1 ms.
const fuzzing::MeasuredRate fuzzing::kMeasuredRate{"judge_test", "test", 0.01};

namespace {

// Heap: 1 MiB and 16 bytes per input byte, time enough for any of these bodies on a loaded machine.
constexpr fuzzing::Budget kHeap{2000, 1 << 20, 16};
// Time: 1 ms and what the measured rate gives, heap enough for all.
constexpr fuzzing::Budget kTime{1, 1 << 30, 0};

volatile unsigned char g_sink;

// Blocks of 4 kB written to and read from, so that no allocation can be optimised away.
unsigned char* touched(void* p, size_t size) {
    auto* bytes = static_cast<unsigned char*>(p);
    std::memset(bytes, 1, size);
    g_sink = g_sink + bytes[size - 1];
    return bytes;
}

// 64 bytes per input byte, all held until the end.
void holdsEverything(std::string_view in) {
    std::vector<void*> blocks;
    for (size_t held = 0; held < in.size() * 64; held += 4096) blocks.push_back(touched(std::malloc(4096), 4096));
    for (void* p : blocks) std::free(p);
}

// The same 64 bytes per input byte, one block at a time.
void holdsOneBlock(std::string_view in) {
    for (size_t done = 0; done < in.size() * 64; done += 4096) std::free(touched(std::malloc(4096), 4096));
}

// One buffer grown by realloc to 64 bytes per input byte.
void growsOneBuffer(std::string_view in) {
    void* p = nullptr;
    for (size_t size = 4096; size <= in.size() * 64; size *= 2) {
        void* q = std::realloc(p, size);
        if (!q) break;
        p = touched(q, size);
    }
    std::free(p);
}

// Held through the C++ allocator, aligned and zeroed allocations alike.
void holdsThroughNewAndCalloc(std::string_view in) {
    std::vector<std::unique_ptr<char[]>> news;
    std::vector<void*> others;
    for (size_t held = 0; held < in.size() * 64; held += 3 * 4096) {
        news.emplace_back(new char[4096]);
        touched(news.back().get(), 4096);
        others.push_back(touched(std::calloc(1, 4096), 4096));
        others.push_back(touched(std::aligned_alloc(64, 4096), 4096));
    }
    for (void* p : others) std::free(p);
}

double threadMillis() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// CPU time, not wall time: a loaded machine only makes it last longer.
void burns50Millis(std::string_view) {
    const double start = threadMillis();
    while (threadMillis() - start < 50) g_sink = g_sink + 1;
}

void costsNothing(std::string_view in) { g_sink = in.empty() ? 0 : static_cast<unsigned char>(in[0]); }

struct Case {
    const char* what;
    void (*body)(std::string_view);
    size_t inputBytes;
    const fuzzing::Budget& budget;
    const char* verdict; // the judge's words when over, nullptr when within
};

const Case kCases[] = {
    {"holds 64 bytes per input byte at once", holdsEverything, 64 * 1024, kHeap, "over budget \\(heap\\)"},
    {"allocates as much one block at a time", holdsOneBlock, 64 * 1024, kHeap, nullptr},
    {"grows one buffer by realloc", growsOneBuffer, 64 * 1024, kHeap, "over budget \\(heap\\)"},
    {"holds through new, calloc and aligned_alloc", holdsThroughNewAndCalloc, 64 * 1024, kHeap,
     "over budget \\(heap\\)"},
    {"holds 64 bytes per byte of a small input", holdsEverything, 1024, kHeap, nullptr},
    {"burns 50 ms of CPU on 1 kB", burns50Millis, 1024, kTime, "over budget \\(time\\)"},
    {"costs nothing on 64 kB", costsNothing, 64 * 1024, kTime, nullptr},
};

TEST(FuzzJudge, InputsOverTheirBudgetAbortAndOthersPass) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> input(c.inputBytes, 'x');
        if (c.verdict)
            EXPECT_DEATH(fuzzing::judge(c.budget, input.data(), input.size(), c.body), c.verdict);
        else
            EXPECT_EQ(fuzzing::judge(c.budget, input.data(), input.size(), c.body), 0);
    }
}

} // namespace
