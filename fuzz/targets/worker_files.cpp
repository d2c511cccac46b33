// What passes between the coordinator and the worker: the job's field text, the result file and
// the facts file, each of which a worker killed half way or a stray file may have left broken.
#include "FuzzTarget.h"

#include "core/TextCodec.h"
#include "core/WorkerJob.h"

#include <cstdio>
#include <cstdlib>

namespace {

void run(std::string_view input) {
    const auto parts = fuzzing::splitParts(input, 3);
    const auto job = core::parseWorkerJob(parts[0]);
    core::workerField(parts[0], "SearchURL");
    if (job.valid) {
        core::resultFileName(job.linkId);
        core::factsFileName(job.linkId);
    }
    core::resultLinkText(core::fromCp932(parts[1]));

    // A facts file read is the facts written: the coordinator stores what it reads.
    if (const auto facts = core::parseFactsFile(parts[2])) {
        const auto again = core::parseFactsFile(core::factsFileBytes(*facts));
        if (!again || !(*again == *facts)) {
            std::fprintf(stderr, "facts do not survive being written again\n");
            std::abort();
        }
        core::linkIsNofollow(*facts);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzing::judge({20, 256 * 1024, 64}, data, size, run);
}
