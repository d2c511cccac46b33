// Korvane.dll: one link-check job per process. Started by the main program with the field text
// "[ LinkID;… ][ ValueURL;… ][ SearchURL;… ]"; answers with data/~retftpchk<LinkID>.txt.
#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "core/WorkerJob.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const std::string folder = core::executableFolder();
    core::makeDir(core::inFolder(folder, "data"));

    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    const core::WorkerJob job = core::parseWorkerJob(commandLine);

    if (job.valid) {
        // The page download and the link search are not part of this build yet; say so rather
        // than answer with a result that was never checked.
        std::fprintf(stderr, "Korvane.dll: the page check is not available in this build\n");
        return 2;
    }
    const std::string result = core::inFolder(folder, core::resultFileName(job.linkId));
    if (!core::writeFileAtomic(result, core::resultFileBytes(job.linkId, ""))) {
        std::fprintf(stderr, "Korvane.dll: cannot write %s\n", result.c_str());
        return 1;
    }
    return 0;
}
