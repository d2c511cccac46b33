#pragma once
// Link targets in the absolute form a browser reports them, parsed as the WHATWG URL standard
// parses them: "http://host" -> "http://host/", dot segments removed, spaces and non-ASCII
// characters percent-encoded, host names in lower case and in punycode, the forms a browser
// repairs ("http:///h/", "http://@h/", "\" for "/") repaired.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace html {

// ref resolved against base. A reference that cannot be resolved (an odd scheme such as
// "mailto:", a broken address) is returned as written, stripped of surrounding white space.
std::string resolveUrl(std::string_view base, std::string_view ref);

// The same for many references against one base, which is parsed once.
class UrlResolver {
public:
    explicit UrlResolver(std::string_view base);
    ~UrlResolver();
    UrlResolver(const UrlResolver&) = delete;
    UrlResolver& operator=(const UrlResolver&) = delete;
    std::string resolve(std::string_view ref) const;
    // The browser's answer alone: nothing where it refuses the address.
    std::optional<std::string> parse(std::string_view ref) const;

    struct Parsed;

private:
    std::unique_ptr<Parsed> m_base; // absent when the base is no absolute address
};

// A host name as a browser reports it: lower case, international names in punycode ("日本語.jp",
// "ＥＸＡＭＰＬＥ。jp" and "xn--wgv71a119e.jp" alike). Nothing when no browser would take it.
std::optional<std::string> hostAsReported(std::string_view host);

// The own URL, which is a pattern the link targets must begin with, in the form those targets are
// reported in: scheme and host in lower case, the host in punycode; the rest (the path's letter
// case, pattern characters) as typed. A host label holding a pattern character is only lower-cased.
std::string ownUrlAsReported(std::string_view ownUrl);

} // namespace html
