#pragma once
// An HTTP server on 127.0.0.1 for tests: routes are added before start(); it counts requests and
// the most served at once, and its stalling routes end when the server does.
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

class LoopbackServer {
public:
    LoopbackServer() {
        // More threads than the ten workers a batch check runs at once, plus stalled requests.
        m_server.new_task_queue = [] { return new httplib::ThreadPool(32); };
        m_server.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
            ++requests;
            const int now = ++m_active;
            int seen = maxConcurrent.load();
            while (now > seen && !maxConcurrent.compare_exchange_weak(seen, now)) {
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        m_server.set_post_routing_handler([this](const httplib::Request&, httplib::Response&) { --m_active; });
    }
    ~LoopbackServer() { stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return m_server; }

    void start() {
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void stop() {
        m_stopping = true;
        if (m_thread.joinable()) {
            m_server.stop();
            m_thread.join();
        }
    }
    int port() const { return m_port; }
    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    // Sends the headers (and firstBytes), then nothing until the server stops. Not a text type, so
    // that the server's compression does not hold the first bytes back.
    void addStall(const std::string& path, const std::string& firstBytes = {}) {
        m_server.Get(path, [this, firstBytes](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [this, firstBytes, sent = false](size_t, httplib::DataSink& sink) mutable {
                if (!sent && !firstBytes.empty()) sink.write(firstBytes.data(), firstBytes.size());
                sent = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return !m_stopping.load();
            });
        });
    }

    std::atomic<int> requests{0};
    std::atomic<int> maxConcurrent{0};

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<int> m_active{0};
    std::atomic<bool> m_stopping{false};
};

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
inline int unusedLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

} // namespace testing_support
