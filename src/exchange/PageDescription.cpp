/*
 * Gets a page's title and its description meta content, either directly through fetch::loadPage or
 * from a separate reader process. describeAnswerBytes and parseDescribeAnswer share a small text
 * format: a header line, length-prefixed title and description values, and an "end" line.
 * readPageDescription starts the reader with "--describe" plus the page file, URL and content
 * type. It collects the reader's standard output under a cancel flag, a time ceiling and a size
 * cap, and parses the answer only after a zero exit.
 */
#include "exchange/PageDescription.h"

#include "fetch/PageLoad.h"
#include "worker/PageCheck.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace exchange {

std::optional<PageDescription> describePage(std::string bytes, const std::string& pageUrl, std::string_view contentType) {
    auto doc = fetch::loadPage(std::move(bytes), pageUrl, contentType);
    if (!doc) return std::nullopt;
    return PageDescription{doc->title(), doc->metaContent("description")};
}

namespace {

constexpr std::string_view kDescribeHeader = "korvane-page-description 1\n";

// The length is the value's byte count, so a value may hold newlines or any other bytes, as in
// "title 5\nHello\n".
void appendValue(std::string& out, std::string_view key, std::string_view value) {
    out += std::string(key) + " " + std::to_string(value.size()) + "\n";
    out += value;
    out += '\n';
}

// Takes "key <length>\n<bytes>\n" from the front of rest.
std::optional<std::string> takeValue(std::string_view& rest, std::string_view key) {
    const std::string prefix = std::string(key) + " ";
    if (rest.substr(0, prefix.size()) != prefix) return std::nullopt;
    rest.remove_prefix(prefix.size());
    const size_t eol = rest.find('\n');
    // eol == 0 rejects a line with no length.
    if (eol == std::string_view::npos || eol == 0) return std::nullopt;
    size_t length = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + eol, length);
    // from_chars must consume all the text up to the newline, so a sign, a space or trailing
    // characters make the value fail.
    if (ec != std::errc() || end != rest.data() + eol) return std::nullopt;
    rest.remove_prefix(eol + 1);
    // The value must be followed by exactly one newline, so a value shorter or longer than its
    // stated length fails.
    if (rest.size() < length + 1 || rest[length] != '\n') return std::nullopt;
    std::string value(rest.substr(0, length));
    rest.remove_prefix(length + 1);
    return value;
}

} // namespace

std::string describeAnswerBytes(const PageDescription& d) {
    std::string out(kDescribeHeader);
    appendValue(out, "title", d.title);
    appendValue(out, "description", d.description);
    out += "end\n";
    return out;
}

std::optional<PageDescription> parseDescribeAnswer(std::string_view bytes) {
    if (bytes.substr(0, kDescribeHeader.size()) != kDescribeHeader) return std::nullopt;
    bytes.remove_prefix(kDescribeHeader.size());
    auto title = takeValue(bytes, "title");
    if (!title) return std::nullopt;
    auto description = takeValue(bytes, "description");
    // The values must come in the order title, then description, and nothing may follow the end
    // line.
    if (!description || bytes != "end\n") return std::nullopt;
    return PageDescription{std::move(*title), std::move(*description)};
}

std::optional<PageDescription> readPageDescription(const std::string& reader, const std::string& pageFile,
                                                   const std::string& pageUrl, const std::string& contentType,
                                                   const std::atomic<bool>* cancelled) {
    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the reader, apart from the copy that dup2 places on
    // its standard output.
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Standard input is /dev/null, while standard error stays the caller's.
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    // The calling thread may block or catch signals the reader's time limit relies on.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGALRM, SIGPIPE, SIGSEGV, SIGBUS}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const char* argv[] = {reader.c_str(), "--describe", pageFile.c_str(), pageUrl.c_str(), contentType.c_str(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, reader.c_str(), &files, &attr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    // The reader ends itself at its hard limit; this ceiling only guards against a reader that
    // does not (an older one, or one stopped by a debugger).
    const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(worker::kHardLimitSeconds + 5);
    constexpr size_t kMostAnswerBytes = 16 * 1024 * 1024; // two values of a page within the download cap
    std::string answer;
    bool ended = false;
    for (;;) {
        // These checks run on every turn, at least every 100 ms because of the poll timeout. The
        // size is checked only after a read, so the answer can pass the cap by up to one 64 KiB
        // buffer before the kill.
        if ((cancelled && *cancelled) || std::chrono::steady_clock::now() > ceiling || answer.size() > kMostAnswerBytes) {
            ::kill(pid, SIGKILL);
            ended = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR) break;
        // A timeout or an EINTR loops back to the checks.
        if (ready <= 0) continue;
        char buffer[64 * 1024];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) answer.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(out[0]);
    int status = 0;
    // The child is reaped in every case, including after a kill, and waitpid is retried when a
    // signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A killed reader, a death by signal or a nonzero exit gives nullopt, even when part of an
    // answer arrived.
    if (ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return parseDescribeAnswer(answer);
}

} // namespace exchange
