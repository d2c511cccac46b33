#pragma once
// A real FTP server for tests: Debian's pyftpdlib on 127.0.0.1, a free port, a temporary user and
// a temporary root folder, stopped when the object goes.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testing_support {

struct FtpServerOptions {
    bool mlsd = true;
    std::string tlsPem; // offer AUTH TLS with this self-signed certificate, made when missing
    std::string log;    // every command verb the server receives is appended here
    int port = 0;       // 0: a free one
};

class FtpServer {
  public:
    explicit FtpServer(bool mlsd = true) : FtpServer(FtpServerOptions{mlsd, {}, {}, 0}) {}
    explicit FtpServer(const FtpServerOptions& options) {
        char tmpl[] = "/tmp/korvane-ftp-XXXXXX";
        if (!::mkdtemp(tmpl)) return;
        m_root = std::string(tmpl) + "/";
        m_user = "u" + std::to_string(::getpid());
        m_password = "pw-" + std::to_string(std::rand());
        int out[2];
        if (::pipe(out) != 0) return;
        const std::string script = std::string(KORVANE_TEST_DATA) + "/../ftp/ftp_server.py";
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<std::string> args = {"python3", script, m_user, m_password, m_root};
            if (!options.mlsd) args.push_back("--no-mlsd");
            if (!options.tlsPem.empty()) args.insert(args.end(), {"--tls", options.tlsPem});
            if (!options.log.empty()) args.insert(args.end(), {"--log", options.log});
            if (options.port > 0) args.insert(args.end(), {"--port", std::to_string(options.port)});
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            // Debian's interpreter: the first python3 on PATH may lack Debian's modules.
            ::execv("/usr/bin/python3", argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* f = ::fdopen(out[0], "r");
        char line[32] = {};
        if (f && std::fgets(line, sizeof line, f)) m_port = std::atoi(line);
        if (f) std::fclose(f);
    }
    ~FtpServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        std::error_code ec;
        if (!m_root.empty()) std::filesystem::remove_all(m_root, ec);
    }
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    bool running() const { return m_port > 0; }
    int port() const { return m_port; }
    const std::string& user() const { return m_user; }
    const std::string& password() const { return m_password; }
    // The server's folder for the logged-in user, trailing "/".
    const std::string& root() const { return m_root; }
    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }

  private:
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_root, m_user, m_password;
};

} // namespace testing_support
