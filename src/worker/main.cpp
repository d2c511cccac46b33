// Korvane.dll: one link-check job per process. Started by the main program with the field text
// "[ LinkID;… ][ ValueURL;… ][ SearchURL;… ]"; answers with data/~retftpchk<LinkID>.txt.
#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "core/WorkerJob.h"
#include "fetch/PageDownload.h"
#include "fetch/PageLoad.h"
#include "html/LinkSearch.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// The coordinator gives up on a job after 30 s. The worker ends by 25 s whatever the page does,
// with an empty result, so that its answer is never late and never half a file.
constexpr unsigned kHardLimitSeconds = 25;
constexpr long kDownloadLimitMs = 20'000;

// Prepared before the alarm is armed: the signal handler only uses async-signal-safe calls.
char g_pageFile[4096];
char g_resultFile[4096];
char g_resultTemp[4096];
char g_emptyResult[256];
size_t g_emptyResultSize = 0;

void onHardLimit(int) {
    ::unlink(g_pageFile);
    int fd = ::open(g_resultTemp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        ssize_t w = ::write(fd, g_emptyResult, g_emptyResultSize);
        ::close(fd);
        if (w == static_cast<ssize_t>(g_emptyResultSize)) ::rename(g_resultTemp, g_resultFile);
        else ::unlink(g_resultTemp);
    }
    ::_exit(3);
}

bool copyTo(char (&dst)[4096], const std::string& s) {
    if (s.size() >= sizeof dst) return false;
    std::memcpy(dst, s.c_str(), s.size() + 1);
    return true;
}

void armHardLimit(const std::string& pageFile, const std::string& resultFile, const std::string& emptyResult) {
    if (!copyTo(g_pageFile, pageFile) || !copyTo(g_resultFile, resultFile) ||
        !copyTo(g_resultTemp, resultFile + ".late") || emptyResult.size() > sizeof g_emptyResult)
        return;
    std::memcpy(g_emptyResult, emptyResult.data(), emptyResult.size());
    g_emptyResultSize = emptyResult.size();
    struct sigaction sa {};
    sa.sa_handler = &onHardLimit;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGALRM, &sa, nullptr);
    ::alarm(kHardLimitSeconds);
}

std::string checkPage(const core::WorkerJob& job, const std::string& folder, const std::string& pageFile) {
    fetch::DownloadOptions options;
    options.totalTimeoutMs = kDownloadLimitMs;
    fetch::Download page = fetch::downloadPage(job.valueUrl, options);
    if (page.body.empty()) return {};
    // The page file is kept for the length of the check, as the job protocol has it; the document
    // is read from the same bytes in memory, so a data folder that cannot be written costs nothing.
    if (std::FILE* f = std::fopen(pageFile.c_str(), "wb")) {
        std::fwrite(page.body.data(), 1, page.body.size(), f);
        std::fclose(f);
    }
    std::string text;
    if (auto doc = fetch::loadPage(std::move(page.body), page.finalUrl, page.contentType)) {
        const auto names = core::readOwnSiteNames(core::inFolder(folder, "LCSiteNames.txt"));
        text = html::workerLinkText(*doc, job.searchUrl, names);
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const std::string folder = core::executableFolder();
    core::makeDir(core::inFolder(folder, "data"));

    // The coordinator passes the field text as one argument; split arguments are joined again.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    const core::WorkerJob job = core::parseWorkerJob(commandLine);
    const std::string pageFile = core::inFolder(folder, core::pageFileName(job.linkId));
    const std::string resultFile = core::inFolder(folder, core::resultFileName(job.linkId));
    armHardLimit(pageFile, resultFile, core::resultFileBytes(job.linkId, ""));

    std::string linkText;
    if (job.valid) {
        linkText = checkPage(job, folder, pageFile);
        core::removeFile(pageFile);
    }

    ::alarm(0); // from here the real answer is written; the limit must not write over it
    if (!core::writeFileAtomic(resultFile, core::resultFileBytes(job.linkId, linkText))) {
        std::fprintf(stderr, "Korvane.dll: cannot write %s\n", resultFile.c_str());
        return 1;
    }
    // The beep that ends a job: only a terminal can sound it; started by the main program the
    // worker has none and stays silent.
    if (::isatty(STDOUT_FILENO)) {
        std::fputs("\a", stdout);
        std::fflush(stdout);
    }
    return 0;
}
