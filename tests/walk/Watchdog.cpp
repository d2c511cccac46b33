#include "walk/Watchdog.h"

#include "walk/WalkLog.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

namespace walk {
namespace {

constexpr long long kHangMs = 5000;
constexpr long long kStuckMs = 60000;

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

pthread_t g_mainThread;

// Runs on the main thread, wherever it hangs: its stack shows where.
void printStack(int) {
    static const char head[] = "main thread's stack (addr2line -f -C -e walk_tests <the +0x offset>):\n";
    (void)!::write(2, head, sizeof head - 1);
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, 2);
}

} // namespace

Watchdog::Watchdog(std::function<long long()> msSinceStep) : m_msSinceStep(std::move(msSinceStep)) {
    g_mainThread = ::pthread_self();
    std::signal(SIGUSR2, printStack);
    m_beat.setInterval(100);
    QObject::connect(&m_beat, &QTimer::timeout, [this] { m_lastBeat = nowMs(); });
}

Watchdog::~Watchdog() { stop(); }

void Watchdog::start() {
    m_lastBeat = nowMs();
    m_beat.start();
    m_stop = false;
    m_thread = std::thread([this] { watch(); });
}

void Watchdog::stop() {
    m_beat.stop();
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

void Watchdog::watch() {
    long long previous = nowMs();
    long long lastSeen = m_lastBeat;
    long long staleSince = previous;
    while (!m_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long long now = nowMs();
        const long long beat = m_lastBeat;
        if (beat != lastSeen) {
            lastSeen = beat;
            staleSince = now;
        } else if (now - previous > 1000) {
            // This thread did not run for a second either: the machine stalled the whole process,
            // which is no hang of the event loop. Only the time it was seen to run counts.
            staleSince += now - previous - 100;
        }
        previous = now;
        if (now - staleSince > kHangMs) {
            report("the event loop did not run for " + std::to_string(now - staleSince) + " ms");
            ::pthread_kill(g_mainThread, SIGUSR2);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            std::abort();
        }
        if (m_msSinceStep() > kStuckMs)
            fatal("no step for " + std::to_string(m_msSinceStep() / 1000) + " s: a wait never ends");
    }
}

} // namespace walk
