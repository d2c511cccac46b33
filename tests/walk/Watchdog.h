#pragma once
// Watches the walk from a thread of its own: a heartbeat timer in the event loop must beat at
// least every 5 s (else the event loop is blocked: a hang), and the walk must take a step at least
// every minute (else the program waits on something that never comes). Either ends the process
// with the main thread's stack, the seed and the step.
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

namespace walk {

class Watchdog {
public:
    explicit Watchdog(std::function<long long()> msSinceStep);
    ~Watchdog();

    void start();
    void stop();

private:
    void watch();

    std::function<long long()> m_msSinceStep;
    QTimer m_beat;
    std::atomic<long long> m_lastBeat{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace walk
