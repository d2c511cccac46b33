#include "worker/PageCheck.h"

#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "core/WorkerJob.h"
#include "fetch/PageLoad.h"
#include "html/LinkSearch.h"
#include "html/RobotsMeta.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

namespace worker {
namespace {

char g_pageFile[4096];
char g_resultFile[4096];
char g_resultTemp[4096];
char g_emptyResult[256];
size_t g_emptyResultSize = 0;
bool g_prepared = false;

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

void installHandler() {
    struct sigaction sa {};
    sa.sa_handler = &onHardLimit;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGALRM, &sa, nullptr);
}

void setAlarmMask(int how) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    ::sigprocmask(how, &set, nullptr);
}

} // namespace

bool prepareHardLimit(const std::string& pageFile, const std::string& resultFile, std::string_view emptyResult) {
    g_prepared = copyTo(g_pageFile, pageFile) && copyTo(g_resultFile, resultFile) &&
                 copyTo(g_resultTemp, resultFile + ".late") && emptyResult.size() <= sizeof g_emptyResult;
    if (g_prepared) {
        std::memcpy(g_emptyResult, emptyResult.data(), emptyResult.size());
        g_emptyResultSize = emptyResult.size();
    }
    return g_prepared;
}

void armHardLimit() {
    if (!g_prepared) return;
    installHandler();
    ::alarm(kHardLimitSeconds);
}

void holdHardLimit() { setAlarmMask(SIG_BLOCK); }

void resumeHardLimit() {
    if (g_prepared) installHandler();
    else ::alarm(0); // without the file names the handler could not answer; the default would kill
    setAlarmMask(SIG_UNBLOCK);
}

void disarmHardLimit() {
    ::alarm(0);
    // Neither the memory limit nor a crash while ending may write the empty answer over the real one.
    g_prepared = false;
    std::set_new_handler(nullptr);
}

namespace {

void onOutOfMemory() { onHardLimit(0); }

void onCrash(int signal) {
    if (g_prepared) onHardLimit(signal);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

void limitMemory() {
    rlimit limit{};
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for its shadow memory: under a cap on the
    // address space the checked build could not even start. Only that build runs without it.
    constexpr bool capAddressSpace = false;
#else
    constexpr bool capAddressSpace = true;
#endif
    if (capAddressSpace && ::getrlimit(RLIMIT_AS, &limit) == 0) {
        const rlim_t wanted = static_cast<rlim_t>(kMemoryLimitBytes);
        if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > wanted) limit.rlim_cur = wanted;
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_AS, &limit);
    }
    if (!g_prepared) return;
    std::set_new_handler(&onOutOfMemory);
    // A crash out of memory may be a stack that cannot grow: the handler runs on a stack of its own.
    static char altStack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    ::sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_handler = &onCrash;
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGSEGV, &sa, nullptr);
    ::sigaction(SIGBUS, &sa, nullptr);
}

std::string linkTextOfPage(std::string bytes, const std::string& pageUrl, std::string_view contentType,
                           const std::string& folder, std::string_view searchUrl, core::LinkFacts& facts) {
    auto doc = fetch::loadPage(std::move(bytes), pageUrl, contentType);
    if (!doc) return {};
    facts.rough = doc->readRoughly();
    const auto names = core::readOwnSiteNames(core::inFolder(folder, "LCSiteNames.txt"));
    html::WorkerHit hit = html::workerHit(*doc, searchUrl, names);
    facts.rel = html::relTokens(hit.rel);
    const html::RobotsDirectives meta = html::metaRobots(*doc);
    facts.noindex = facts.noindex || meta.noindex;
    facts.nofollow = facts.nofollow || meta.nofollow;
    return std::move(hit.linkText);
}

int answer(const std::string& folder, std::string_view linkId, std::string_view linkText, const core::LinkFacts& facts) {
    // Written first, so that a result in place always has its facts beside it; without them the
    // result still counts.
    const std::string factsFile = core::inFolder(folder, core::factsFileName(linkId));
    core::LinkFacts withText = facts;
    withText.linkText = std::string(linkText);
    if (!core::writeFileAtomic(factsFile, core::factsFileBytes(withText)))
        std::fprintf(stderr, "Korvane.dll: cannot write %s\n", factsFile.c_str());
    const std::string resultFile = core::inFolder(folder, core::resultFileName(linkId));
    if (!core::writeFileAtomic(resultFile, core::resultFileBytes(linkId, linkText))) {
        std::fprintf(stderr, "Korvane.dll: cannot write %s\n", resultFile.c_str());
        core::removeFile(factsFile); // facts of an answer that never came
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

} // namespace worker
