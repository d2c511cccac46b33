/*
 * Runs a program with standard input from /dev/null, standard output into a pipe and standard
 * error appended to a file. readSome is the only reader of the pipe and appends to m_out;
 * waitForLine scans m_out from m_scanned, so each line is compared once. wait and waitStopped poll
 * waitpid while reading the pipe, so the child never blocks on a full pipe. Once m_collected is
 * set, kill and the destructor leave the pid alone.
 */
#include "KillProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kill_test {

Child::Child(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
             const std::string& errFile) {
    // The char pointers point into argv's strings, which must outlive posix_spawn below.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);

    // Keyed by name, so an entry of env replaces an inherited one of the same name, e.g.
    // "QT_QPA_PLATFORM=offscreen".
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        vars[entry.substr(0, entry.find('='))] = entry;
    }
    for (const auto& entry : env) vars[entry.substr(0, entry.find('='))] = entry;
    std::vector<std::string> envStrings;
    for (auto& [name, entry] : vars) envStrings.push_back(entry);
    std::vector<char*> e;
    for (auto& s : envStrings) e.push_back(s.data());
    e.push_back(nullptr);

    int fds[2];
    // On failure m_pid and m_pipe stay -1: readSome returns false and wait returns -1.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (posix_spawn(&m_pid, program.c_str(), &fa, nullptr, a.data(), e.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    // The parent's write end is closed above so that end-of-file comes once the child and its
    // descendants close theirs.
    m_pipe = fds[0];
}

Child::~Child() {
    if (m_pid > 0 && !m_collected) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_pipe >= 0) ::close(m_pipe);
}

bool Child::readSome(int timeoutMs) {
    if (m_pipe < 0) return false;
    pollfd p{m_pipe, POLLIN, 0};
    // A timeout counts as "still open"; only end-of-file or a read error returns false and closes
    // the pipe.
    if (::poll(&p, 1, timeoutMs) <= 0) return true; // nothing yet
    char buf[4096];
    const ssize_t n = ::read(m_pipe, buf, sizeof buf);
    if (n <= 0) {
        ::close(m_pipe);
        m_pipe = -1;
        return false;
    }
    m_out.append(buf, static_cast<size_t>(n));
    return true;
}

bool Child::waitForLine(const std::string& line, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    auto scan = [&] {
        // A last line without its newline stays unscanned until the newline arrives; the
        // comparison needs equal length, so "beginning" does not match "begin".
        for (size_t nl; (nl = m_out.find('\n', m_scanned)) != std::string::npos;) {
            const bool found = m_out.compare(m_scanned, nl - m_scanned, line) == 0;
            m_scanned = nl + 1;
            if (found) return true;
        }
        return false;
    };
    for (;;) {
        if (scan()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        // Workers the child started keep the pipe open after the child is gone: its end is
        // noticed by collecting it, and what it wrote before is read to the last byte.
        if (!m_collected && m_pid > 0 && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_collected = true;
        if (m_collected) {
            while (m_pipe >= 0) {
                pollfd p{m_pipe, POLLIN, 0};
                // Zero-timeout polls read only what is ready, without waiting for workers that
                // hold the pipe.
                if (::poll(&p, 1, 0) <= 0 || !readSome(0)) break;
            }
            return scan();
        }
        // False means the pipe ended: one last scan decides.
        if (!readSome(50)) return scan();
    }
}

void Child::kill() {
    if (m_pid > 0 && !m_collected) ::kill(m_pid, SIGKILL);
}

int Child::wait(std::chrono::milliseconds limit) {
    if (m_pid <= 0) return -1;
    const auto end = std::chrono::steady_clock::now() + limit;
    // Reading every 20 ms while waiting keeps a child that writes much from blocking; a status
    // already collected by waitForLine is reused.
    while (!m_collected) {
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_collected = true;
            m_status = status;
            break;
        }
        if (std::chrono::steady_clock::now() >= end) return -1;
        readSome(20);
    }
    while (m_pipe >= 0) {
        pollfd p{m_pipe, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !readSome(0)) break;
    }
    // E.g. a child ended by SIGKILL (9) gives 128 + 9 = 137.
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status);
}

bool Child::waitStopped(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!m_collected) {
        int status = 0;
        // WUNTRACED reports a stop without collecting, so a stopped child can still be killed and
        // then waited for.
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG | WUNTRACED);
        if (r == m_pid) {
            if (WIFSTOPPED(status)) return true;
            m_collected = true;
            m_status = status;
            return false;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        readSome(10);
    }
    return false;
}

void becomeSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

bool collectOrphans(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // -1 collects any child, those of Child objects too; ECHILD means none is left, 0 that
        // some still run, and a positive pid loops at once for the next.
        const pid_t r = ::waitpid(-1, nullptr, WNOHANG);
        if (r < 0 && errno == ECHILD) return true;
        if (r > 0) continue;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace kill_test
