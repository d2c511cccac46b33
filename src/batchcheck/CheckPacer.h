#pragma once
// Runs a Coordinator from the event loop. It ticks as soon as something changes in data/ (an answer
// renamed into place, so a free slot takes the next site at once) and on a slow timer for the
// give-ups; in between nothing runs.
#include "batchcheck/Coordinator.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

namespace batchcheck {

class CheckPacer : public QObject {
    Q_OBJECT
public:
    // idleMs: the timer's interval while data/ is watched (it only has give-ups to find).
    CheckPacer(Coordinator& check, const std::string& folder, int idleMs = kWatchedIntervalMs,
               QObject* parent = nullptr);
    // The first round; finished() follows, at once when there was nothing to check.
    void start();
    // A round now (the cancel question was answered, say).
    void step();

    // Without change notifications (a folder inotify cannot watch) the timer is all there is.
    static constexpr int kWatchedIntervalMs = 250;
    static constexpr int kUnwatchedIntervalMs = 20;

signals:
    void finished();

private:
    Coordinator& m_check;
    QTimer m_timer;
    QFileSystemWatcher m_watcher;
    bool m_over = false;
};

} // namespace batchcheck
