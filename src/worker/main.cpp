// Korvane.dll: one link-check job per process. Started by the main program with the field text
// "[ LinkID;… ][ ValueURL;… ][ SearchURL;… ]"; answers with data/~retftpchk<LinkID>.txt, and
// before it with what else it saw in data/~retinfo<LinkID>.txt.
#include "core/ProgramFolder.h"
#include "core/StarterWatch.h"
#include "core/WorkerJob.h"
#include "fetch/PageDownload.h"
#include "html/RobotsMeta.h"
#include "worker/PageCheck.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr long kDownloadLimitMs = 20'000;
// Below this size a page's tree adds little to the libraries' memory, and reading it here saves
// starting the reader.
constexpr size_t kHandOverBytes = 256 * 1024;

bool writePageFile(const std::string& path, const std::string& body) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(body.data(), 1, body.size(), f) == body.size();
    return std::fclose(f) == 0 && written;
}

// The facts of the answer itself; the page's own are added once it is read.
core::LinkFacts factsOfAnswer(const fetch::PageAndRobots& fetched) {
    const fetch::Download& page = fetched.page;
    core::LinkFacts facts;
    facts.httpStatus = static_cast<int>(page.status);
    if (page.status != 0) facts.finalUrl = page.finalUrl;
    facts.redirects = page.redirects;
    html::RobotsDirectives headers;
    for (const auto& value : page.robotsTags) html::readRobotsDirectives(value, headers);
    facts.noindex = headers.noindex;
    facts.nofollow = headers.nofollow;
    facts.robotsTxt = fetched.robotsTxt;
    facts.robotsGroup = fetched.robotsGroup;
    return facts;
}

// Replaces this process by the reader, which gets the facts so far in the facts file's own form;
// returns only when that cannot be done.
void handOver(const core::WorkerJob& job, const fetch::Download& page, const core::LinkFacts& facts) {
    // The reader is installed beside the worker, which may be outside the program folder.
    const std::string reader = core::inFolder(core::executableFolder(), worker::kReaderName);
    const std::string factsSoFar = core::factsFileBytes(facts);
    const char* argv[] = {reader.c_str(), job.linkId.c_str(), page.finalUrl.c_str(), page.contentType.c_str(),
                          job.searchUrl.c_str(), factsSoFar.c_str(), nullptr};
    worker::holdHardLimit();
    ::execv(reader.c_str(), const_cast<char* const*>(argv));
    worker::resumeHardLimit();
}

} // namespace

int main(int argc, char** argv) {
    // A job whose check has ended, killed or not, is no one's: its answer could only be taken by a
    // later check of the same site as that check's own.
    if (!core::followStarter()) return 4;
    const std::string folder = core::programFolder().folder;
    core::makeDirs(core::inFolder(folder, "data"));

    // The coordinator passes the field text as one argument; split arguments are joined again.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    const core::WorkerJob job = core::parseWorkerJob(commandLine);
    const std::string pageFile = core::inFolder(folder, core::pageFileName(job.linkId));
    const std::string resultFile = core::inFolder(folder, core::resultFileName(job.linkId));
    // Facts of an earlier job must not stand beside the empty answer a time limit or crash leaves.
    core::removeFile(core::inFolder(folder, core::factsFileName(job.linkId)));
    worker::prepareHardLimit(pageFile, resultFile, core::resultFileBytes(job.linkId, ""));
    worker::armHardLimit();
    worker::limitMemory();

    std::string linkText;
    core::LinkFacts facts;
    if (job.valid) {
        fetch::DownloadOptions options;
        options.totalTimeoutMs = kDownloadLimitMs;
        fetch::PageAndRobots fetched = fetch::downloadPageAndRobots(job.valueUrl, options, folder);
        facts = factsOfAnswer(fetched);
        fetch::Download& page = fetched.page;
        if (!page.body.empty()) {
            // The page file is kept for the length of the check, as the job protocol has it, and
            // carries a large page to the reader. A data folder that cannot be written only means
            // the page is read here.
            if (writePageFile(pageFile, page.body) && page.body.size() >= kHandOverBytes) handOver(job, page, facts);
            linkText = worker::linkTextOfPage(std::move(page.body), page.finalUrl, page.contentType, folder,
                                              job.searchUrl, facts);
        }
        core::removeFile(pageFile);
    }

    worker::disarmHardLimit();
    return worker::answer(folder, job.linkId, linkText, facts);
}
