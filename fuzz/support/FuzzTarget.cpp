/*
 * Judges what each fuzz input costs against its budget. measure runs the target body between two
 * readings of the thread's CPU clock and sets the heap peak to the current figure first, so its
 * heap cost is the rise above what was already in use. The heap figure comes from the sanitizer
 * allocator's hooks when AddressSanitizer is built in, and otherwise from the heap functions that
 * the replay's own allocator calls. Bytes reported through countOutput are added to the input size
 * before the limits are computed. The helpers split inputs, take option bytes, and put files or a
 * site database into a single scratch folder per process.
 */
#include "FuzzTarget.h"

#include "core/Schema.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <time.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// gcc announces AddressSanitizer with __SANITIZE_ADDRESS__ and clang through __has_feature, so
// both are checked.
#define KORVANE_FUZZ_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_FUZZ_HEAP 1
#endif
#endif

#ifdef KORVANE_FUZZ_HEAP
// The sanitizer runtime's allocator interface (gcc ships the runtime but not this header).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                              void (*freeHook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace fuzzing {
namespace {

// Multiplies the whole time limit, including its fixed part; setTimeSlack sets it.
double g_slack = 1.0;
// Output bytes reported by the body; measure clears this before every run.
size_t g_output = 0;

// Only this thread's CPU time counts, so waiting and other processes add nothing; 2 s plus 500000
// ns reads as 2000500 us.
double threadMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// g_heap is bytes allocated minus bytes freed since counting began; g_peak is its highest value
// since measure last reset it.
std::atomic<long long> g_heap{0};
std::atomic<long long> g_peak{0};
std::atomic<bool> g_heapCounted{false};

void grow(long long size) {
    const long long now = g_heap.fetch_add(size, std::memory_order_relaxed) + size;
    long long peak = g_peak.load(std::memory_order_relaxed);
    // compare_exchange_weak reloads peak when it fails, so the loop ends once this value is stored
    // or another thread has stored a higher one.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

#ifdef KORVANE_FUZZ_HEAP
void onMalloc(const volatile void*, size_t size) { grow(static_cast<long long>(size)); }
// The free hook is not given a size, so the allocator is asked how large the block is; null frees
// are skipped.
void onFree(const volatile void* p) {
    if (!p) return;
    g_heap.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(p)),
                     std::memory_order_relaxed);
}
// Installed during static initialisation, before any input runs.
const bool g_hooked = [] {
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    g_heapCounted = true;
    return true;
}();
#endif

struct Scratch {
    std::filesystem::path path;
    Scratch() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "korvane-fuzz-XXXXXX").string();
        if (mkdtemp(tmpl.data())) path = tmpl;
    }
    // Removes the folder when the process ends; errors are swallowed through the error_code.
    ~Scratch() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

} // namespace

namespace {

struct Cost {
    double micros;
    long long heap;
};

// Example: with 1000 bytes in use before the run and a peak of 5000 during it, the heap cost is
// 4000.
Cost measure(void (*body)(std::string_view), std::string_view input) {
    g_output = 0;
    const long long heapBefore = g_heap.load();
    g_peak.store(heapBefore);
    const double start = threadMicros();
    body(input);
    return {threadMicros() - start, g_peak.load() - heapBefore};
}

bool measuring() {
    static const bool on = std::getenv("KORVANE_FUZZ_MEASURE") != nullptr;
    return on;
}

std::string heapText(long long bytes) {
    return g_heapCounted ? std::to_string(bytes) : std::string("not measured");
}

} // namespace

void describeBudget(const Budget& budget) {
    static bool said = false;
    // Skipped while measuring rates, so a missing rate line does not stop the measurement that
    // would supply it.
    if (said || measuring()) return;
    said = true;
    const MeasuredRate& r = kMeasuredRate;
    // A negative rate marks a missing line in the table; the exit code 2 separates this from a
    // crash.
    if (r.microsPerByte < 0) {
        std::fprintf(stderr,
                     "==korvane-fuzz== %s: no rate measured on the %s build; run scripts/fuzz-rates on this "
                     "build folder and commit fuzz/rates.txt\n",
                     r.target, r.build);
        std::exit(2);
    }
    std::fprintf(stderr,
                 "==korvane-fuzz== %s: rate %.4g us/byte measured on the %s build, budget %.0f ms + %.4g us/byte "
                 "(x%.0f) x%.4g slack, heap %zu + %zu bytes/byte%s\n",
                 r.target, r.microsPerByte, r.build, budget.baseMillis, kHeadroom * r.microsPerByte, kHeadroom,
                 g_slack, budget.baseBytes, budget.bytesPerByte, g_heapCounted ? "" : " (heap not measured)");
}

int judge(const Budget& budget, const uint8_t* data, size_t size, void (*body)(std::string_view input)) {
    describeBudget(budget);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Cost cost = measure(body, input);
    // Output bytes count as input, so an input that asks for much work gets a larger budget.
    size += g_output;
    if (measuring()) {
        // The fastest of three runs, as an input over its time is judged.
        for (int again = 0; again < 2; ++again) {
            const Cost next = measure(body, input);
            cost = {std::min(cost.micros, next.micros), std::min(cost.heap, next.heap)};
        }
        std::fprintf(stderr, "==korvane-fuzz== measured: %zu bytes, %.1f us, heap %s\n", size, cost.micros,
                     heapText(cost.heap).c_str());
        return 0;
    }
    // Example: 50 ms base, 0.1 us/byte, 10000 bytes and slack 3 give (50000 + 20 × 0.1 × 10000) ×
    // 3 = 210000 us.
    const double timeLimit =
        (budget.baseMillis * 1000 + kHeadroom * kMeasuredRate.microsPerByte * double(size)) * g_slack;
    const auto heapLimit = static_cast<long long>(budget.baseBytes + budget.bytesPerByte * size);
    // Reruns happen only while over time, at most twice, and the minima of time and heap are kept
    // separately, so they may come from different runs.
    for (int again = 0; again < 2 && cost.micros > timeLimit; ++again) {
        const Cost next = measure(body, input);
        cost = {std::min(cost.micros, next.micros), std::min(cost.heap, next.heap)};
    }
    if (reportCosts())
        std::fprintf(stderr, "cost: %zu bytes, %.0f us (limit %.0f), heap %s (limit %lld)\n", size, cost.micros,
                     timeLimit, heapText(cost.heap).c_str(), heapLimit);
    const bool overTime = cost.micros > timeLimit, overHeap = cost.heap > heapLimit;
    if (overTime || overHeap) {
        std::fprintf(stderr,
                     "==korvane-fuzz== over budget (%s): %zu bytes (input and output counted) took %.0f us of CPU (budget "
                     "%.0f us) and %lld bytes of heap (budget %lld)\n",
                     overTime && overHeap ? "time and heap" : overTime ? "time" : "heap", size, cost.micros, timeLimit,
                     cost.heap, heapLimit);
        // abort makes libFuzzer keep the input as a crash.
        std::abort();
    }
    return 0;
}

void countOutput(size_t bytes) { g_output += bytes; }

void setTimeSlack(double factor) { g_slack = factor; }

namespace heap {
void counting() { g_heapCounted = true; }
void grew(size_t bytes) { grow(static_cast<long long>(bytes)); }
void shrank(size_t bytes) { g_heap.fetch_sub(static_cast<long long>(bytes), std::memory_order_relaxed); }
} // namespace heap

bool reportCosts() {
    static const bool on = std::getenv("KORVANE_FUZZ_COSTS") != nullptr;
    return on;
}

std::vector<std::string_view> splitParts(std::string_view data, size_t count) {
    std::vector<std::string_view> out;
    // Example: "a\0b" with count 3 gives "a", "b" and ""; a count of 0 or 1 still gives the whole
    // input as one part.
    for (size_t i = 0; i + 1 < count; ++i) {
        const size_t nul = data.find('\0');
        if (nul == std::string_view::npos) {
            out.push_back(data);
            data = {};
        } else {
            out.push_back(data.substr(0, nul));
            data.remove_prefix(nul + 1);
        }
    }
    out.push_back(data);
    return out;
}

uint8_t takeByte(std::string_view& data) {
    if (data.empty()) return 0;
    const auto b = static_cast<uint8_t>(data.front());
    data.remove_prefix(1);
    return b;
}

std::string scratchFolder() { return scratch().path.string() + "/"; }

std::string scratchFile(std::string_view name, std::string_view bytes) {
    const std::string path = scratchFolder() + std::string(name);
    // Opened with trunc, so a file of the same name from an earlier input is overwritten.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

std::unique_ptr<core::Database> scratchDatabase(const std::vector<std::string>& statements) {
    // Every call uses the same link.mdb path in the scratch folder; the statements run only after
    // the schema check.
    auto db = core::Database::create(scratchFolder() + "link.mdb");
    core::createMultiPageObjects(*db);
    core::runSchemaCheck(*db);
    for (const auto& sql : statements) db->exec(sql);
    return db;
}

} // namespace fuzzing
