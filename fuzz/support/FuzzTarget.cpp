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

double g_slack = 1.0;
size_t g_output = 0;

double threadMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

std::atomic<long long> g_heap{0};
std::atomic<long long> g_peak{0};

#ifdef KORVANE_FUZZ_HEAP
void onMalloc(const volatile void*, size_t size) {
    const long long now = g_heap.fetch_add(static_cast<long long>(size), std::memory_order_relaxed) +
                          static_cast<long long>(size);
    long long peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
void onFree(const volatile void* p) {
    if (!p) return;
    g_heap.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(p)),
                     std::memory_order_relaxed);
}
const bool g_hooked = [] {
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    return true;
}();
#endif

struct Scratch {
    std::filesystem::path path;
    Scratch() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "korvane-fuzz-XXXXXX").string();
        if (mkdtemp(tmpl.data())) path = tmpl;
    }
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

Cost measure(void (*body)(std::string_view), std::string_view input) {
    g_output = 0;
    const long long heapBefore = g_heap.load();
    g_peak.store(heapBefore);
    const double start = threadMicros();
    body(input);
    return {threadMicros() - start, g_peak.load() - heapBefore};
}

} // namespace

int judge(const Budget& budget, const uint8_t* data, size_t size, void (*body)(std::string_view input)) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Cost cost = measure(body, input);
    size += g_output;
    const double timeLimit = (budget.baseMillis * 1000 + budget.microsPerByte * double(size)) * g_slack;
    const auto heapLimit = static_cast<long long>(budget.baseBytes + budget.bytesPerByte * size);
    for (int again = 0; again < 2 && cost.micros > timeLimit; ++again) {
        const Cost next = measure(body, input);
        cost = {std::min(cost.micros, next.micros), std::min(cost.heap, next.heap)};
    }
    if (reportCosts())
        std::fprintf(stderr, "cost: %zu bytes, %.0f us (limit %.0f), heap %lld (limit %lld)\n", size, cost.micros,
                     timeLimit, cost.heap, heapLimit);
    if (cost.micros > timeLimit || cost.heap > heapLimit) {
        std::fprintf(stderr,
                     "==korvane-fuzz== over budget: %zu bytes (input and output counted) took %.0f us of CPU (budget %.0f us) and "
                     "%lld bytes of heap (budget %lld)\n",
                     size, cost.micros, timeLimit, cost.heap, heapLimit);
        std::abort();
    }
    return 0;
}

void countOutput(size_t bytes) { g_output += bytes; }

void setTimeSlack(double factor) { g_slack = factor; }

bool reportCosts() {
    static const bool on = std::getenv("KORVANE_FUZZ_COSTS") != nullptr;
    return on;
}

std::vector<std::string_view> splitParts(std::string_view data, size_t count) {
    std::vector<std::string_view> out;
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
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

std::unique_ptr<core::Database> scratchDatabase(const std::vector<std::string>& statements) {
    auto db = core::Database::create(scratchFolder() + "link.mdb");
    core::createMultiPageObjects(*db);
    core::runSchemaCheck(*db);
    for (const auto& sql : statements) db->exec(sql);
    return db;
}

} // namespace fuzzing
