// Whether a canonical address names another page, and the page hosts the facts compare.
#include "render/PageAddress.h"

#include <gtest/gtest.h>

namespace {

TEST(PageAddress, TheSamePageWrittenOtherwiseIsNoOtherCanonicalPage) {
    const std::string page = "http://partner.example.jp/links/index.html";
    const struct {
        const char* canonical;
        bool another;
    } cases[] = {
        {"http://partner.example.jp/links/index.html", false},
        {"https://partner.example.jp/links/index.html", false},
        {"HTTP://Partner.Example.JP/links/index.html", false},
        {"http://partner.example.jp/links/", false},
        {"http://partner.example.jp/links", false},
        {"http://partner.example.jp/links/index.htm", false},
        {"http://partner.example.jp/links/INDEX.HTML", false},
        {"http://partner.example.jp/links/index.html#top", false},
        {"http://partner.example.jp:80/links/", false},
        {"https://partner.example.jp:443/links/", false},
        {"http://partner.example.jp/links/?", false},
        {"http://partner.example.jp/links/./", false},
        {"http://partner.example.jp/x/../links/", false},
        // Relative addresses resolve against the page.
        {"./", false},
        {"index.html", false},
        {"/links/", false},
        {"//partner.example.jp/links/", false},
        {"#", false},
        {"  http://partner.example.jp/links/  ", false},
        // What a search engine would not follow names no page.
        {"", false},
        {"mailto:webmaster@partner.example.jp", false},
        {"javascript:void(0)", false},
        {"http://[broken/", false},
        // Another page.
        {"http://partner.example.jp/", true},
        {"/", true},
        {"../", true},
        {"http://partner.example.jp/Links/", true},
        {"http://partner.example.jp/links/main.html", true},
        {"http://partner.example.jp/links/?page=2", true},
        {"http://www.partner.example.jp/links/", true},
        {"http://other.example.com/links/", true},
        {"http://partner.example.jp:8080/links/", true},
        {"http://partner.example.jp/links/index.html/", true},
        {"http://partner.example.jp/links/index.php", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(render::canonicalNamesAnotherPage(page, c.canonical), c.another) << c.canonical;
}

// samePage must give the same answer in both orders. Percent escapes in either case and raw UTF-8
// match, an internationalised host matches its xn-- form, user info is ignored, and http on port
// 443 matches https. A query, a path case, another file name or another scheme makes the pages
// differ. An address that does not parse matches nothing, and one empty string does not match
// another.
TEST(PageAddress, PagesCompareAsAWebmasterCountsThem) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"http://example.jp", "https://example.jp/", true},
        {"http://example.jp/index.htm", "http://EXAMPLE.jp", true},
        {"http://example.jp/%e3%81%82/", "http://example.jp/%E3%81%82", true},
        {"http://example.jp/あ/", "http://example.jp/%E3%81%82", true},
        {"http://日本語.jp/", "http://xn--wgv71a119e.jp/", true},
        {"http://user@example.jp/", "http://example.jp/", true},
        {"http://example.jp:443/", "https://example.jp/", true},
        {"http://example.jp/?a=1", "http://example.jp/?a=2", false},
        {"http://example.jp/a", "http://example.jp/A", false},
        {"http://example.jp/myindex.html", "http://example.jp/", false},
        {"http://example.jp/", "ftp://example.jp/", false},
        {"http://example.jp/", "not an address", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render::samePage(c.a, c.b), c.same) << c.a << " | " << c.b;
        EXPECT_EQ(render::samePage(c.b, c.a), c.same) << c.b << " | " << c.a;
    }
}

// pageHost lowercases the host, drops the port, keeps IPv6 brackets and gives an internationalised
// host in its xn-- form. Addresses that are not http or https, relative addresses and empty
// strings have no host.
TEST(PageAddress, HostOfAPage) {
    const struct {
        const char* url;
        std::optional<std::string> host;
    } cases[] = {
        {"http://Partner.Example.JP/links.html", "partner.example.jp"},
        {"https://partner.example.jp:8443/", "partner.example.jp"},
        {"http://[::1]:8080/", "[::1]"},
        {"http://[::1]/", "[::1]"},
        {"http://日本語.jp/", "xn--wgv71a119e.jp"},
        {"ftp://example.jp/", std::nullopt},
        {"links.html", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(render::pageHost(c.url), c.host) << c.url;
}

} // namespace
