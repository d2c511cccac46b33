#include "fetch/PageDownload.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace fetch {
namespace {

struct Sink {
    CURL* curl;
    std::string* body;
    size_t maxBytes;
    bool capped = false;
};

size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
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

} // namespace

Download downloadPage(const std::string& url, const DownloadOptions& options) {
    Download d;
    globalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        d.error = "cannot set up the HTTP client";
        return d;
    }
    Sink sink{curl, &d.body, options.maxBytes};
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    // Partner pages that speak more than one language answer in the user's.
    headers = curl_slist_append(headers, (std::string("Accept-Language: ") + kAcceptLanguage).c_str());

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options.userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_AUTOREFERER, 1L);
    // A partner page must not send the client to file:// or other protocols.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // The system's proxy settings apply, except to this machine itself, as browsers do.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

    const CURLcode rc = curl_easy_perform(curl);
    char* effective = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) d.finalUrl = effective;
    char* type = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) d.contentType = type;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &d.status);
    if (rc != CURLE_OK) {
        d.truncated = !d.body.empty();
        if (!sink.capped) d.error = curl_easy_strerror(rc);
    }
    if (d.finalUrl.empty()) d.finalUrl = url;
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return d;
}

} // namespace fetch
