#include "fetch/PageDownload.h"

#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "fetch/RobotsTxt.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

namespace fetch {
namespace {

struct Sink {
    CURL* curl;
    std::string* body;
    size_t maxBytes;
    bool capped = false;
    bool started = false;  // body bytes came: the answer they belong to is the final one
    long answeredHop = -1; // the last request (counted in redirects followed) whose answer began
};

// libcurl keeps the last status it received when the request after a redirect gets no answer;
// the status line tells which request an answer belongs to.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0)
        curl_easy_getinfo(sink->curl, CURLINFO_REDIRECT_COUNT, &sink->answeredHop);
    return n;
}

size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    sink->started = true;
    if (sink->body->empty()) {
        // One buffer of the announced size: growing by doubling would hold the page twice.
        curl_off_t length = -1;
        if (curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            sink->body->reserve(std::min<size_t>(static_cast<size_t>(length), sink->maxBytes));
    }
    const size_t room = sink->maxBytes - sink->body->size();
    if (n > room) {
        sink->body->append(data, room);
        sink->capped = true;
        return 0; // ends the transfer
    }
    sink->body->append(data, n);
    return n;
}

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One GET with the options every download of the program shares.
class Transfer {
public:
    Transfer(const std::string& url, const DownloadOptions& options) : m_url(url) {
        globalInit();
        m_curl = curl_easy_init();
        if (!m_curl) return;
        m_sink = {m_curl, &m_download.body, options.maxBytes};
        m_headers = curl_slist_append(m_headers, "Cache-Control: no-cache");
        m_headers = curl_slist_append(m_headers, "Pragma: no-cache");
        // Partner pages that speak more than one language answer in the user's.
        m_headers = curl_slist_append(m_headers, (std::string("Accept-Language: ") + kAcceptLanguage).c_str());

        curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(m_curl, CURLOPT_USERAGENT, options.userAgent.c_str());
        curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers);
        curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(m_curl, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(m_curl, CURLOPT_AUTOREFERER, 1L);
        // A partner page must not send the client to file:// or other protocols.
        curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // The system's proxy settings apply, except to this machine itself, as browsers do.
        curl_easy_setopt(m_curl, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
        curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
        curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &onData);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_sink);
        curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &onHeader);
        curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, &m_sink);
    }
    ~Transfer() {
        if (m_curl) curl_easy_cleanup(m_curl);
        curl_slist_free_all(m_headers);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    CURL* handle() const { return m_curl; }
    bool bodyStarted() const { return m_sink.started; }
    // Whether the request made last has had an answer.
    bool answered() const {
        long redirects = 0;
        curl_easy_getinfo(m_curl, CURLINFO_REDIRECT_COUNT, &redirects);
        return m_sink.answeredHop == redirects;
    }
    std::string currentUrl() const {
        char* effective = nullptr;
        if (curl_easy_getinfo(m_curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) return effective;
        return m_url;
    }

    // What came, once the transfer has ended with rc.
    Download finish(CURLcode rc) {
        Download& d = m_download;
        if (!m_curl) {
            d.error = "cannot set up the HTTP client";
            return std::move(d);
        }
        char* effective = nullptr;
        if (curl_easy_getinfo(m_curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) d.finalUrl = effective;
        char* type = nullptr;
        if (curl_easy_getinfo(m_curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) d.contentType = type;
        if (answered()) curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &d.status);
        long redirects = 0;
        if (curl_easy_getinfo(m_curl, CURLINFO_REDIRECT_COUNT, &redirects) == CURLE_OK) d.redirects = static_cast<int>(redirects);
        // The headers of the last answer only: a redirect's own do not speak for the page.
        curl_header* h = nullptr;
        for (size_t i = 0; curl_easy_header(m_curl, "X-Robots-Tag", i, CURLH_HEADER, -1, &h) == CURLHE_OK; ++i) {
            d.robotsTags.emplace_back(h->value ? h->value : "");
            if (i + 1 >= h->amount) break;
        }
        if (rc != CURLE_OK) {
            d.truncated = !d.body.empty();
            if (!m_sink.capped) d.error = curl_easy_strerror(rc);
        }
        if (d.finalUrl.empty()) d.finalUrl = m_url;
        return std::move(d);
    }

private:
    std::string m_url;
    CURL* m_curl = nullptr;
    curl_slist* m_headers = nullptr;
    Download m_download;
    Sink m_sink{nullptr, nullptr, 0};
};

using Clock = std::chrono::steady_clock;

// The robots.txt of one origin at a time, as a transfer beside the page's on the same multi handle.
class RobotsFetch {
public:
    RobotsFetch(CURLM* multi, const DownloadOptions& options, std::string folder)
        : m_multi(multi), m_options(options), m_folder(std::move(folder)) {}
    ~RobotsFetch() { drop(); }

    // Asks origin; an answer kept from earlier in the run is taken as it is.
    void ask(const std::string& origin) {
        if (origin == m_origin && (m_done || m_transfer)) return;
        drop();
        m_origin = origin;
        m_done = false;
        m_answer = {};
        if (origin.empty()) {
            m_done = true; // nothing to ask: no answer
            return;
        }
        if (!m_folder.empty())
            if (auto bytes = core::readFileBytes(cacheFile()))
                if (auto kept = parseRobotsCache(*bytes, origin)) {
                    m_answer = *kept;
                    m_done = true;
                    return;
                }
        m_transfer = std::make_unique<Transfer>(origin + "/robots.txt", m_options);
        if (!m_transfer->handle() || curl_multi_add_handle(m_multi, m_transfer->handle()) != CURLM_OK) {
            m_transfer.reset();
            m_done = true; // no client: as a robots.txt that cannot be fetched
            m_answer.answered = true;
        }
    }

    bool owns(CURL* handle) const { return m_transfer && m_transfer->handle() == handle; }

    void finished(CURLcode rc) {
        curl_multi_remove_handle(m_multi, m_transfer->handle());
        const Download d = m_transfer->finish(rc);
        m_transfer.reset();
        m_done = true;
        if (d.status == 0 && rc == CURLE_OPERATION_TIMEDOUT) {
            // No answer in its time: the same as no answer within the grace.
            keep(false);
            return;
        }
        m_answer.answered = true;
        // Only a robots.txt that is there says anything; an error answer, or none at all, allows all.
        if (d.status >= 200 && d.status < 300) {
            RobotsGroup group = parseRobotsTxt(d.body);
            m_answer.rules = std::move(group.rules);
            m_answer.group = std::move(group.agent);
        }
        // A host that cannot be reached now may be reached by the next page of it.
        if (d.status != 0) keep(true);
    }

    // Given up on: no answer in time; later pages of the origin in this run do not wait for it again.
    void giveUp() {
        if (m_done || m_origin.empty()) return;
        drop();
        m_done = true;
        keep(false);
    }

    bool done() const { return m_done; }
    const RobotsAnswer& answer() const { return m_answer; }
    const std::string& origin() const { return m_origin; }

private:
    std::string cacheFile() const { return core::inFolder(m_folder, core::robotsCacheFileName(m_origin)); }
    void keep(bool answered) {
        if (m_folder.empty()) return;
        // A real answer another worker kept is not overwritten by having none.
        if (!answered && core::fileExists(cacheFile())) return;
        core::writeFileAtomic(cacheFile(), robotsCacheBytes(m_origin, m_answer));
    }
    void drop() {
        if (!m_transfer) return;
        curl_multi_remove_handle(m_multi, m_transfer->handle());
        m_transfer.reset();
    }

    CURLM* m_multi;
    const DownloadOptions& m_options;
    std::string m_folder;
    std::string m_origin;
    std::unique_ptr<Transfer> m_transfer;
    bool m_done = false;
    RobotsAnswer m_answer;
};

struct MultiHandle {
    CURLM* multi = curl_multi_init();
    ~MultiHandle() {
        if (multi) curl_multi_cleanup(multi);
    }
};

} // namespace

Download downloadPage(const std::string& url, const DownloadOptions& options) {
    Transfer t(url, options);
    const CURLcode rc = t.handle() ? curl_easy_perform(t.handle()) : CURLE_FAILED_INIT;
    return t.finish(rc);
}

PageAndRobots downloadPageAndRobots(const std::string& url, const DownloadOptions& options, const std::string& folder,
                                    long graceMs) {
    PageAndRobots out;
    globalInit();
    MultiHandle m; // outlives both transfers, which leave it before they end
    Transfer page(url, options);
    if (!m.multi || !page.handle() || curl_multi_add_handle(m.multi, page.handle()) != CURLM_OK) {
        out.page = page.handle() ? downloadPage(url, options) : page.finish(CURLE_FAILED_INIT);
        return out;
    }
    RobotsFetch robots(m.multi, options, folder);
    robots.ask(robotsOrigin(url));

    const auto start = Clock::now();
    const auto latest = start + std::chrono::milliseconds(options.totalTimeoutMs);
    bool pageDone = false, finalKnown = false, noHost = false;
    CURLcode pageRc = CURLE_OK;
    Clock::time_point waitUntil{};
    for (;;) {
        int running = 0;
        curl_multi_perform(m.multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m.multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            if (msg->easy_handle == page.handle()) {
                pageDone = true;
                pageRc = msg->data.result;
                curl_multi_remove_handle(m.multi, page.handle());
                waitUntil = std::min(Clock::now() + std::chrono::milliseconds(graceMs), latest);
            } else if (robots.owns(msg->easy_handle)) {
                robots.finished(msg->data.result);
            }
        }
        // Once the body comes, or the page is in, its address is final: its origin's robots.txt counts.
        if (!finalKnown && (pageDone || page.bodyStarted())) {
            finalKnown = true;
            if (page.answered()) robots.ask(robotsOrigin(page.currentUrl()));
            else noHost = true;
        }
        if (pageDone && (noHost || robots.done() || Clock::now() >= waitUntil)) break;
        const long long wait =
            pageDone ? std::chrono::duration_cast<std::chrono::milliseconds>(waitUntil - Clock::now()).count() : 1000;
        curl_multi_poll(m.multi, nullptr, 0, static_cast<int>(std::clamp<long long>(wait, 1, 1000)), nullptr);
    }
    out.page = page.finish(pageRc);
    if (out.page.status == 0) return out;
    if (!robots.done()) robots.giveUp();
    const RobotsAnswer& answer = robots.answer();
    if (answer.answered && robots.origin() == robotsOrigin(out.page.finalUrl)) {
        out.robotsTxt = robotsAllow(answer.rules, robotsPath(out.page.finalUrl)) ? core::LinkFacts::Robots::Allowed
                                                                                 : core::LinkFacts::Robots::Disallowed;
        out.robotsGroup = answer.group;
    }
    return out;
}

} // namespace fetch
