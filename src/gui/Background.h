#pragma once
// Runs a blocking call (a download) on a thread of its own while the window's events go on, and
// returns its result. The caller's window should be guarded against re-entry meanwhile.
#include <QEventLoop>
#include <QMetaObject>

#include <optional>
#include <thread>

namespace gui {

// Waits of the kind below that hold the user's clicks and keys back now (they arrive once the wait
// ends). Whatever acts as the user in a test holds its own back too.
inline int& userInputHeld() {
    static int depth = 0;
    return depth;
}

// A window whose controls are all out of reach meanwhile may let the user's input through, so that
// a close is answered.
template <typename Fn>
auto runInBackground(Fn fn, QEventLoop::ProcessEventsFlags flags = QEventLoop::ExcludeUserInputEvents) -> decltype(fn()) {
    using Result = decltype(fn());
    std::optional<Result> result;
    QEventLoop loop;
    std::thread worker([&] {
        result.emplace(fn());
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    const bool holdsInput = flags.testFlag(QEventLoop::ExcludeUserInputEvents);
    if (holdsInput) ++userInputHeld();
    loop.exec(flags);
    if (holdsInput) --userInputHeld();
    worker.join();
    return std::move(*result);
}

} // namespace gui
