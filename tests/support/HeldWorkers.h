#pragma once
// Link-check workers that answer only when the test says so, and a clock under which no worker is
// ever given up on while its answer is held back.
#include "batchcheck/Coordinator.h"
#include "core/TextCodec.h"
#include "core/WorkerJob.h"

#include <string>
#include <vector>

namespace testing_support {

struct HeldWorkers : batchcheck::Launcher {
    std::string folder;
    std::vector<std::string> started;
    void start(const std::string&, const std::vector<std::string>& args) override {
        started.push_back(core::parseWorkerJob(args.at(0)).linkId);
    }
    void answer(const std::string& id, const std::string& text) {
        core::writeFileAtomic(folder + core::resultFileName(id), core::resultFileBytes(id, text));
    }
};

struct StillClock : batchcheck::Clock {
    long long nowMs() override { return 0; }
};

} // namespace testing_support
