#include "batchcheck/CheckPacer.h"

#include "core/ProgramFolder.h"

namespace batchcheck {

CheckPacer::CheckPacer(Coordinator& check, const std::string& folder, int idleMs, QObject* parent)
    : QObject(parent), m_check(check) {
    const std::string data = core::inFolder(folder, "data");
    core::makeDir(data);
    const bool watched = m_watcher.addPath(QString::fromStdString(data));
    m_timer.setInterval(watched ? idleMs : kUnwatchedIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CheckPacer::step);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &CheckPacer::step);
}

void CheckPacer::start() {
    m_timer.start();
    step();
}

void CheckPacer::step() {
    if (m_over) return;
    m_check.tick();
    if (!m_check.done()) return;
    // Over before anyone hears of it: the summary box that follows runs an event loop of its own.
    m_over = true;
    m_timer.stop();
    m_watcher.disconnect(this);
    emit finished();
}

} // namespace batchcheck
