#pragma once
// Processes of the kill tests: started with posix_spawn, their standard output read line by line,
// stopped, killed and collected; workers orphaned by a killed program are collected too.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kill_test {

class Child {
public:
    // env: "NAME=value" entries added to (or replacing those of) this process's environment.
    // Standard output comes through a pipe (see waitForLine); standard error goes to errFile.
    Child(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
          const std::string& errFile);
    ~Child(); // kills and collects a child still running
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return m_pid; }
    // Reads standard output until a line equal to `line` came; false when the output ended or the
    // time ran out first.
    bool waitForLine(const std::string& line, std::chrono::milliseconds limit);
    // Everything read from standard output so far.
    const std::string& output() const { return m_out; }

    // SIGKILL (an ended child is a zombie until collected, so the signal never reaches another).
    void kill();
    // Waits for the end: the exit status, 128 + the signal, or -1 when the time ran out.
    int wait(std::chrono::milliseconds limit);
    // Waits until the child stops itself (SIGSTOP) or ends: true when it stopped.
    bool waitStopped(std::chrono::milliseconds limit);

private:
    bool readSome(int timeoutMs);

    pid_t m_pid = -1;
    int m_pipe = -1;
    std::string m_out;
    size_t m_scanned = 0;
    bool m_collected = false;
    int m_status = 0;
};

// Makes this process the one that inherits the children of its children that die: the workers of
// a killed program then end here, where they can be waited for.
void becomeSubreaper();
// Waits until every child of this process has ended (false when the time ran out). Only for when
// no Child object is running: it collects whatever ends.
bool collectOrphans(std::chrono::milliseconds limit);

} // namespace kill_test
