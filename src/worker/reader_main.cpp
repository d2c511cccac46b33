// korvane-reader: the second half of a Korvane.dll job, which hands over to it with execv once the
// page is in data/~ftpchk<LinkID>.html. Arguments: LinkID, the page's final address, its
// Content-Type, the own URL searched for, and the facts found so far in the facts file's form.
// With "--describe <page file> <page address> <Content-Type>" it reads a page for the web import
// instead and writes its title and description to standard output (exchange::describeAnswerBytes).
#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "core/WorkerJob.h"
#include "exchange/PageDescription.h"
#include "worker/PageCheck.h"

#include <cstdio>
#include <new>
#include <string>
#include <unistd.h>

namespace {

// The same limits as a job's: past the time the alarm's default action ends the process, past the
// memory a failed allocation does; either way the import sees no answer.
int describe(const std::string& pageFile, const std::string& pageUrl, const std::string& contentType) {
    ::alarm(worker::kHardLimitSeconds);
    worker::limitMemory();
    try {
        auto bytes = core::readFileBytes(pageFile);
        if (!bytes) return 1;
        const auto d = exchange::describePage(std::move(*bytes), pageUrl, contentType);
        if (!d) return 1;
        const std::string answer = exchange::describeAnswerBytes(*d);
        const bool written = std::fwrite(answer.data(), 1, answer.size(), stdout) == answer.size();
        return std::fflush(stdout) == 0 && written ? 0 : 1;
    } catch (const std::bad_alloc&) {
        return 3;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--describe") return describe(argv[2], argv[3], argv[4]);
    if (argc != 6) {
        std::fprintf(stderr, "korvane-reader is started by Korvane.dll\n");
        return 2;
    }
    const std::string linkId = argv[1];
    // The ID names the work files: only an ID the worker itself accepted may.
    const size_t digits = linkId.rfind('-', 0) == 0 ? 1 : 0;
    if (linkId.size() == digits || linkId.find_first_not_of("0123456789", digits) != std::string::npos) return 2;
    const std::string folder = core::programFolder().folder;
    const std::string pageFile = core::inFolder(folder, core::pageFileName(linkId));
    const std::string resultFile = core::inFolder(folder, core::resultFileName(linkId));
    worker::prepareHardLimit(pageFile, resultFile, core::resultFileBytes(linkId, ""));
    worker::resumeHardLimit();
    worker::limitMemory();

    // Facts that cannot be read are facts not known; the link text is still the job's answer.
    core::LinkFacts facts = core::parseFactsFile(argv[5]).value_or(core::LinkFacts{});
    std::string linkText;
    if (auto bytes = core::readFileBytes(pageFile))
        linkText = worker::linkTextOfPage(std::move(*bytes), argv[2], argv[3], folder, argv[4], facts);
    core::removeFile(pageFile);

    worker::disarmHardLimit();
    return worker::answer(folder, linkId, linkText, facts);
}
