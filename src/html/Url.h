#pragma once
// Link targets in the absolute form a browser reports them: "http://host" -> "http://host/",
// dot segments removed, spaces and non-ASCII characters percent-encoded.
#include <memory>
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

private:
    std::string m_normalised; // as a browser reports it; empty when the base is no address
    struct Base;
    std::unique_ptr<Base> m_parsed; // absent when the base is no absolute address
};

} // namespace html
