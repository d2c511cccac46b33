// The built programs as processes in a temporary program folder.
#include "core/TextCodec.h"
#include "support/TempFolder.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

using testing_support::TempFolder;

namespace {

pid_t spawn(const std::string& program, const std::vector<std::string>& args, const std::string& errFile = {}) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!errFile.empty()) posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// Waits up to the limit; the exit status, or -1 while still running.
int waitFor(pid_t pid, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

} // namespace

TEST(ProgramProcess, SecondInstanceEndsSilently) {
    TempFolder dir;
    dir.installPrograms();
    const std::string main = dir.file("コルヴェイン");
    pid_t first = spawn(main, {}, dir.file("first.err"));
    ASSERT_GT(first, 0);
    // The first instance has taken the lock once link.mdb exists and the window waits. The
    // ceilings here only end a hang: a loaded machine starts a program slowly.
    for (int i = 0; i < 1200 && !dir.exists("data/backup.dat"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(dir.exists("data/backup.dat"));
    EXPECT_EQ(waitFor(first, std::chrono::milliseconds(300)), -1) << "the first instance keeps running";

    pid_t second = spawn(main, {}, dir.file("second.err"));
    ASSERT_GT(second, 0);
    EXPECT_EQ(waitFor(second, std::chrono::seconds(60)), 0);
    kill(first, SIGTERM);
    waitFor(first, std::chrono::seconds(60));
}

TEST(ProgramProcess, WorkerAnswersEveryJob) {
    TempFolder dir;
    dir.installPrograms(false);
    const std::string worker = dir.file("Korvane.dll");
    // The coordinator passes the whole field text as one argument; split arguments are joined.
    pid_t p = spawn(worker, {"[", "LinkID;abc", "][", "SearchURL;http://me/", "]"});
    EXPECT_EQ(waitFor(p, std::chrono::seconds(60)), 0);
    EXPECT_EQ(core::fromCp932(dir.read("data/~retftpchk0.txt")), "[+LinkID+]0[+/LinkID+]\r\n[+RefferText+][+/RefferText+]\r\n");

    // A valid job whose page cannot be fetched answers with an empty link text.
    p = spawn(worker, {"[ LinkID;4 ][ ValueURL;http://127.0.0.1:1/ ][ SearchURL;http://me/ ]"}, dir.file("w.err"));
    EXPECT_EQ(waitFor(p, std::chrono::seconds(60)), 0);
    EXPECT_EQ(core::fromCp932(dir.read("data/~retftpchk4.txt")), "[+LinkID+]4[+/LinkID+]\r\n[+RefferText+][+/RefferText+]\r\n");
    EXPECT_FALSE(dir.exists("data/~ftpchk4.html"));
}
