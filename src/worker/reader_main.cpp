// korvane-reader: the second half of a Korvane.dll job, which hands over to it with execv once the
// page is in data/~ftpchk<LinkID>.html. Arguments: LinkID, the page's final address, its
// Content-Type, the own URL searched for, and the facts found so far in the facts file's form.
#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "core/WorkerJob.h"
#include "worker/PageCheck.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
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
