#pragma once
// A batch check as the window runs it (ten real workers, the pacer's event loop), timed from the
// first start to the last answer; the benchmarks compare it with other ways of doing the work.
#include "batchcheck/CheckPacer.h"
#include "batchcheck/Coordinator.h"
#include "core/Database.h"

#include <QEventLoop>
#include <QObject>

#include <chrono>
#include <string>
#include <vector>

namespace bench {

struct TimedCheck {
    double seconds = 0;
    int found = 0; // answers that found linkText
};

inline TimedCheck timedBatchCheck(const std::string& folder, core::Database& db,
                                  const std::vector<batchcheck::CheckRow>& work, const std::string& linkText) {
    TimedCheck run;
    batchcheck::SteadyClock clock;
    batchcheck::SpawnLauncher launcher;
    batchcheck::Coordinator c(folder, db, core::ModeContext{}, "http://me.example/", 10, work, clock, launcher,
                              {{}, [&](int, long long, const std::string& t) { run.found += t == linkText; }, {}});
    const auto t0 = std::chrono::steady_clock::now();
    batchcheck::CheckPacer pacer(c, folder);
    QEventLoop loop;
    QObject::connect(&pacer, &batchcheck::CheckPacer::finished, &loop, &QEventLoop::quit);
    pacer.start();
    if (!c.done()) loop.exec();
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return run;
}

} // namespace bench
