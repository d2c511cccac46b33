/*
 * Reduces an absolute http(s) address to a key of host, path and query from which the differences
 * that leave the page the same are removed, then compares keys. pageKey relies on
 * html::UrlResolver to parse and normalise first. pageHost reads the host out of a key with its
 * port dropped, and canonicalNamesAnotherPage resolves the href against the page before comparing.
 */
#include "render/PageAddress.h"

#include "html/Url.h"

namespace render {

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// ASCII only, so the bytes of UTF-8 text pass unchanged.
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return true;
}

// Neither scheme nor fragment is part of the key, so http and https addresses with equal keys name
// one page.
struct PageKey {
    std::string host; // with a port other than the scheme's default
    std::string path;
    std::string query;
    bool operator==(const PageKey&) const = default;
};

// The parser has already lower-cased the host, dropped default ports and removed dot segments.
std::optional<PageKey> pageKey(std::string_view url) {
    const html::UrlResolver resolver(url);
    const std::optional<std::string> parsed = resolver.parse(url);
    if (!parsed) return std::nullopt;
    std::string_view s = *parsed;
    std::string_view rest;
    bool https = false;
    if (s.starts_with("http://")) {
        rest = s.substr(7);
    } else if (s.starts_with("https://")) {
        rest = s.substr(8);
        https = true;
    } else {
        // Any other scheme, such as mailto: or ftp:, names no page.
        return std::nullopt;
    }
    // The fragment goes first, so a '#' never reaches the path or query.
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    PageKey key;
    const size_t pathStart = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, pathStart);
    // Drops a user name and password: "u:p@h" keeps "h".
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    // The parser drops only the own scheme's default port: "http://h:443" is https's default, and
    // the same page as "https://h" once the scheme no longer counts.
    const std::string_view otherDefault = https ? ":80" : ":443";
    if (authority.ends_with(otherDefault)) authority.remove_suffix(otherDefault.size());
    key.host = std::string(authority);
    std::string_view pathAndQuery = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
    std::string_view path = pathAndQuery.substr(0, pathAndQuery.find('?'));
    // A bare "?" leaves an empty query, equal to having none.
    if (const size_t q = pathAndQuery.find('?'); q != std::string_view::npos) key.query = pathAndQuery.substr(q + 1);
    const size_t lastSlash = path.rfind('/');
    const std::string_view last = lastSlash == std::string_view::npos ? path : path.substr(lastSlash + 1);
    // Example: "/dir/Index.HTML" becomes "/dir/", then "/dir" once the loop below strips the
    // slash.
    if (equalsIgnoringCase(last, "index.html") || equalsIgnoringCase(last, "index.htm"))
        path.remove_suffix(last.size());
    while (path.ends_with('/')) path.remove_suffix(1);
    for (size_t i = 0; i < path.size(); ++i) {
        // "%e3%81%82" and "%E3%81%82" are one character.
        if (path[i] == '%' && i + 2 < path.size() && isHexDigit(path[i + 1]) && isHexDigit(path[i + 2])) {
            key.path += '%';
            key.path += upperAscii(path[i + 1]);
            key.path += upperAscii(path[i + 2]);
            // Skips the two hex digits just copied.
            i += 2;
        } else {
            key.path += path[i];
        }
    }
    return key;
}

} // namespace

std::optional<std::string> pageHost(std::string_view url) {
    std::optional<PageKey> key = pageKey(url);
    if (!key) return std::nullopt;
    std::string host = key->host;
    // An IPv6 host holds colons of its own; its port follows the closing bracket.
    const size_t colon = host.rfind(':');
    // Examples: "h:8080" becomes "h"; "[::1]:8080" becomes "[::1]"; in "[::1]" the last colon has
    // a bracket after it, so the host stays whole.
    if (colon != std::string::npos && host.find(']', colon) == std::string::npos) host.resize(colon);
    return host;
}

bool samePage(std::string_view a, std::string_view b) {
    const std::optional<PageKey> ka = pageKey(a), kb = pageKey(b);
    // An address that fails to parse makes the answer false, even for two identical strings.
    return ka && kb && *ka == *kb;
}

bool canonicalNamesAnotherPage(std::string_view pageUrl, std::string_view canonicalHref) {
    const html::UrlResolver resolver(pageUrl);
    const std::optional<std::string> canonical = resolver.parse(canonicalHref);
    // An empty or non-http result names nothing, so it is false rather than "another page".
    if (!canonical || !pageKey(*canonical)) return false;
    return !samePage(pageUrl, *canonical);
}

} // namespace render
