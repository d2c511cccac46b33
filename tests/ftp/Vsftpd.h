#pragma once
// A stock vsftpd for tests: Debian's /usr/sbin/vsftpd on 127.0.0.1 and a free port, started as the
// user who runs the test. Such a vsftpd cannot log a system user in (that needs root), so the
// test logs in as "anonymous", given write rights in a temporary folder; it also runs without
// chroot, so its login folder is that folder's absolute path, not "/". With TLS it has a
// self-signed certificate and otherwise vsftpd's defaults, require_ssl_reuse=YES among them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace testing_support {

struct VsftpdOptions {
    bool tls = true;
    long fileSizeLimit = 0; // bytes; a larger upload breaks off half way (the server's write fails)
};

class Vsftpd {
  public:
    explicit Vsftpd(const VsftpdOptions& options = {}) {
        char tmpl[] = "/tmp/korvane-vsftpd-XXXXXX";
        if (!::mkdtemp(tmpl)) return;
        m_base = tmpl;
        // Readable on the way down from the top, as a home folder is: the server lists it.
        std::filesystem::permissions(m_base, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                 std::filesystem::perms::group_exec |
                                                 std::filesystem::perms::others_read |
                                                 std::filesystem::perms::others_exec);
        m_root = m_base + "/home/";
        std::filesystem::create_directories(m_root);
        if (options.tls) {
            const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes"
                                     " -days 2 -subj /CN=ftp.test.example -keyout " +
                                     m_base + "/key.pem -out " + m_base + "/cert.pem 2>/dev/null";
            if (std::system(make.c_str()) != 0) return;
        }
        // A port that was just free may be taken before vsftpd binds it: then another is tried.
        for (int attempt = 0; attempt < 5 && m_port == 0; ++attempt)
            start(options, freePort());
    }
    ~Vsftpd() {
        stop();
        std::error_code ec;
        if (!m_base.empty()) std::filesystem::remove_all(m_base, ec);
    }
    Vsftpd(const Vsftpd&) = delete;
    Vsftpd& operator=(const Vsftpd&) = delete;

    bool running() const { return m_port > 0; }
    int port() const { return m_port; }
    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }
    static std::string user() { return "anonymous"; }
    static std::string password() { return "korvane@test.example"; }
    // The login folder, an absolute path with a trailing "/".
    const std::string& root() const { return m_root; }
    // Without its trailing "/", as the server names it.
    std::string loginFolder() const { return m_root.substr(0, m_root.size() - 1); }

  private:
    static int freePort() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        return port;
    }

    static bool accepts(int port) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    }

    void start(const VsftpdOptions& options, int port) {
        if (port <= 0) return;
        const std::string conf = m_base + "/vsftpd.conf";
        {
            std::ofstream f(conf, std::ios::trunc);
            f << "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" << port
              << "\nrun_as_launching_user=YES\n"
                 "anonymous_enable=YES\nanon_root="
              << m_root
              << "\nwrite_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                 "anon_other_write_enable=YES\n";
            if (options.tls)
                f << "ssl_enable=YES\nallow_anon_ssl=YES\nrsa_cert_file=" << m_base
                  << "/cert.pem\nrsa_private_key_file=" << m_base << "/key.pem\n";
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setpgid(0, 0); // its session processes go with it
            if (options.fileSizeLimit > 0) {
                const rlimit size{rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
                const rlimit noCore{0, 0};
                ::setrlimit(RLIMIT_FSIZE, &size);
                ::setrlimit(RLIMIT_CORE, &noCore);
            }
            ::execl("/usr/sbin/vsftpd", "vsftpd", conf.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (m_pid < 0) return;
        // Listening when it accepts a connection; given up on when it ended (a port taken) or
        // after half a minute.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            if (accepts(port)) {
                m_port = port;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop();
    }

    void stop() {
        if (m_pid > 0) {
            ::kill(-m_pid, SIGTERM);
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_base, m_root;
};

} // namespace testing_support
