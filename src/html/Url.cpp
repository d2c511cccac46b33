#include "html/Url.h"

#include <uriparser/Uri.h>

#include <cctype>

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

// What RFC 3986 lets stand in a reference outside the host; the rest is percent-encoded.
bool allowedAsIs(char c) {
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    switch (c) {
    case '-': case '.': case '_': case '~': case ':': case '/': case '?': case '@':
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

// Characters a browser leaves as written but a strict parser refuses; they travel percent-encoded
// through the parser and are restored by restoreKept(). The page's own escapes travel with their
// "%" escaped, so that they come back exactly as written.
bool keptAsWritten(char c) { return c == '[' || c == ']' || c == '|' || c == '^' || c == '\\'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1; // the parser's own escapes are upper case
}

std::string restoreKept(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            const char c = static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            if (c == '%' || keptAsWritten(c)) {
                out += c;
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Pages write links no strict parser takes (blanks, Japanese, "\", a lone "%"). They are made
// into what a browser reports: blanks, controls, quotes, angle brackets and non-ASCII bytes
// percent-encoded, "\" as "/" in the path of a web address.
std::string encodeReference(std::string_view r) {
    size_t schemeEnd = 0;
    if (!r.empty() && std::isalpha(static_cast<unsigned char>(r[0]))) {
        size_t i = 1;
        while (i < r.size() && (std::isalnum(static_cast<unsigned char>(r[i])) || r[i] == '+' || r[i] == '-' || r[i] == '.')) ++i;
        if (i < r.size() && r[i] == ':') schemeEnd = i + 1;
    }
    std::string scheme(r.substr(0, schemeEnd));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool webAddress = schemeEnd == 0 || scheme == "http:" || scheme == "https:";
    size_t hostBegin = std::string_view::npos, hostEnd = std::string_view::npos;
    if (r.substr(schemeEnd, 2) == "//") {
        hostBegin = schemeEnd + 2;
        hostEnd = r.find_first_of(webAddress ? "/?#\\" : "/?#", hostBegin);
        if (hostEnd == std::string_view::npos) hostEnd = r.size();
    }
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(r.size() + 16);
    // "memo_2005:1.html" names no scheme (a scheme has only letters, digits, "+", "-" and "."), so
    // a browser takes it as a relative path; a strict parser refuses a ":" in a relative first
    // segment. "./" in front means the same path and passes.
    if (schemeEnd == 0) {
        const size_t segmentEnd = r.find_first_of("/?#\\");
        if (r.substr(0, segmentEnd).find(':') != std::string_view::npos) out += "./";
    }
    bool inQuery = false, inFragment = false;
    for (size_t i = 0; i < r.size(); ++i) {
        const char c = r[i];
        const bool inHost = hostBegin != std::string_view::npos && i >= hostBegin && i < hostEnd;
        if (c == '#' && !inFragment) {
            inFragment = inQuery = true;
            out += c;
        } else if (c == '?' && !inQuery) {
            inQuery = true;
            out += c;
        } else if (c == '\\' && webAddress && !inQuery) {
            out += '/';
        } else if (c == '%') {
            out += "%25";
        } else if ((c == '[' || c == ']') && inHost) {
            out += c;
        } else if (allowedAsIs(c)) {
            out += c;
        } else {
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

bool parse(UriUriA& uri, const std::string& text) {
    const char* error = nullptr;
    return uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &error) == URI_SUCCESS;
}

std::string range(const UriTextRangeA& r) {
    return r.first && r.afterLast ? std::string(r.first, r.afterLast) : std::string();
}

// The form a browser reports: scheme in lower case, no default port, "/" as the least path of a
// web address. Letter case elsewhere is the page's own.
std::string reported(UriUriA& uri) {
    uriNormalizeSyntaxExA(&uri, URI_NORMALIZE_SCHEME);
    const std::string scheme = range(uri.scheme);
    const std::string port = range(uri.portText);
    const bool web = scheme == "http" || scheme == "https";
    // Parts left out or shown differently are put back before the URI is freed, which frees them.
    const UriTextRangeA portText = uri.portText;
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443") || (web && port.empty()))
        uri.portText.first = uri.portText.afterLast = nullptr;
    // An IPv6 host is written as the page wrote it, not expanded: shown as a bracketed literal.
    UriIp6* ip6 = uri.hostData.ip6;
    if (ip6) {
        uri.hostData.ip6 = nullptr;
        uri.hostData.ipFuture = uri.hostText;
    }
    int length = 0;
    std::string out;
    if (uriToStringCharsRequiredA(&uri, &length) == URI_SUCCESS) {
        out.assign(static_cast<size_t>(length) + 1, '\0');
        if (uriToStringA(out.data(), &uri, length + 1, nullptr) == URI_SUCCESS) out.resize(static_cast<size_t>(length));
        else out.clear();
    }
    uri.portText = portText;
    if (ip6) {
        uri.hostData.ip6 = ip6;
        uri.hostData.ipFuture = {};
    }
    if (out.empty()) return out;
    if (web && uri.hostText.first && !uri.pathHead) {
        const size_t authority = out.find("//");
        const size_t end = authority == std::string::npos ? std::string::npos : out.find_first_of("?#", authority + 2);
        const size_t at = end == std::string::npos ? out.size() : end;
        out = out.substr(0, at) + '/' + out.substr(at);
    }
    return restoreKept(out);
}

// ref (already encoded) against base; empty when it has no absolute form.
std::string resolveAgainst(const UriUriA& base, const std::string& ref) {
    UriUriA rel{};
    if (!parse(rel, ref)) return {};
    UriUriA abs{};
    std::string out;
    if (uriAddBaseUriExA(&abs, &rel, &base, URI_RESOLVE_STRICTLY) == URI_SUCCESS) {
        out = reported(abs);
        uriFreeUriMembersA(&abs);
    }
    uriFreeUriMembersA(&rel);
    return out;
}

} // namespace

struct UrlResolver::Base {
    std::string text; // the parsed URI points into it
    UriUriA uri{};
    ~Base() { uriFreeUriMembersA(&uri); }
};

UrlResolver::UrlResolver(std::string_view base) {
    auto parsed = std::make_unique<Base>();
    parsed->text = encodeReference(cleanRef(base));
    if (parsed->text.empty() || !parse(parsed->uri, parsed->text)) return;
    if (!parsed->uri.scheme.first) return; // a base must be absolute
    m_normalised = resolveAgainst(parsed->uri, parsed->text);
    if (!m_normalised.empty()) m_parsed = std::move(parsed);
}

UrlResolver::~UrlResolver() = default;

std::string UrlResolver::resolve(std::string_view ref) const {
    const std::string r = cleanRef(ref);
    if (!m_parsed) {
        // No base: only an absolute reference has an absolute form (it is its own base).
        UrlResolver self(r);
        return self.m_parsed ? self.m_normalised : r;
    }
    // Same-document references keep the base's query.
    if (r.empty()) return withoutFragment(m_normalised);
    if (r[0] == '#') return withoutFragment(m_normalised) + r;
    std::string s = resolveAgainst(m_parsed->uri, encodeReference(r));
    return s.empty() ? r : s;
}

std::string resolveUrl(std::string_view base, std::string_view ref) { return UrlResolver(base).resolve(ref); }

} // namespace html
