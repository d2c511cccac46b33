#include "html/Url.h"

#include <curl/curl.h>

namespace html {
namespace {

// Browsers strip leading/trailing C0 controls and spaces and drop tabs and line breaks inside.
std::string cleanRef(std::string_view ref) {
    size_t b = 0, e = ref.size();
    while (b < e && static_cast<unsigned char>(ref[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(ref[e - 1]) <= 0x20) --e;
    std::string out;
    out.reserve(e - b);
    for (size_t i = b; i < e; ++i)
        if (ref[i] != '\t' && ref[i] != '\n' && ref[i] != '\r') out += ref[i];
    return out;
}

std::string withoutFragment(std::string_view url) {
    size_t h = url.find('#');
    return std::string(h == std::string_view::npos ? url : url.substr(0, h));
}

struct UrlHandle {
    CURLU* h = curl_url();
    ~UrlHandle() { curl_url_cleanup(h); }
};

std::string normalised(CURLU* h) {
    char* out = nullptr;
    if (curl_url_get(h, CURLUPART_URL, &out, CURLU_NO_DEFAULT_PORT) != CURLUE_OK || !out) return {};
    std::string s(out);
    curl_free(out);
    return s;
}

} // namespace

constexpr unsigned kSetFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE;

UrlResolver::UrlResolver(std::string_view base) : m_base(base) {
    CURLU* h = curl_url();
    if (h && !base.empty() && curl_url_set(h, CURLUPART_URL, m_base.c_str(), kSetFlags) == CURLUE_OK) {
        m_normalised = normalised(h);
        if (!m_normalised.empty()) {
            m_handle = h;
            return;
        }
    }
    curl_url_cleanup(h);
}

UrlResolver::~UrlResolver() { curl_url_cleanup(static_cast<CURLU*>(m_handle)); }

std::string UrlResolver::resolve(std::string_view ref) const {
    const std::string r = cleanRef(ref);
    if (!m_handle) {
        // No base: only an absolute reference has an absolute form.
        UrlHandle a;
        if (a.h && curl_url_set(a.h, CURLUPART_URL, r.c_str(), kSetFlags) == CURLUE_OK) {
            std::string s = normalised(a.h);
            if (!s.empty()) return s;
        }
        return r;
    }
    // Same-document references keep the base's query; libcurl would drop it.
    if (r.empty()) return withoutFragment(m_normalised);
    if (r[0] == '#') return withoutFragment(m_normalised) + r;
    UrlHandle u;
    curl_url_cleanup(u.h);
    u.h = curl_url_dup(static_cast<CURLU*>(m_handle));
    if (!u.h || curl_url_set(u.h, CURLUPART_URL, r.c_str(), kSetFlags) != CURLUE_OK) return r;
    std::string s = normalised(u.h);
    return s.empty() ? r : s;
}

std::string resolveUrl(std::string_view base, std::string_view ref) { return UrlResolver(base).resolve(ref); }

} // namespace html
