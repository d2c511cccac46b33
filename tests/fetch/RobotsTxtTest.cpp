// robots.txt as the link check reads it, and the answers it keeps per origin for a check run.
#include "fetch/RobotsTxt.h"

#include <gtest/gtest.h>

namespace {

TEST(RobotsTxt, TheLongestMatchingRuleOfTheGroupForAllDecides) {
    const struct {
        const char* name;
        std::string robots;
        std::string path;
        bool allowed;
    } cases[] = {
        {"empty file", "", "/x", true},
        {"all disallowed", "User-agent: *\nDisallow: /\n", "/links.html", false},
        {"empty disallow", "User-agent: *\nDisallow:\n", "/links.html", true},
        {"prefix", "User-agent: *\nDisallow: /link\n", "/links.html", false},
        {"other prefix", "User-agent: *\nDisallow: /links/\n", "/links.html", true},
        {"longer allow", "User-agent: *\nDisallow: /a/\nAllow: /a/b\n", "/a/b.html", true},
        {"longer disallow", "User-agent: *\nAllow: /a/\nDisallow: /a/b\n", "/a/b.html", false},
        {"tie", "User-agent: *\nDisallow: /a\nAllow: /a\n", "/a", true},
        {"tie, allow first", "User-agent: *\nAllow: /a\nDisallow: /a\n", "/a", true},
        {"wildcard", "User-agent: *\nDisallow: /*.php\n", "/dir/links.php?x=1", false},
        {"anchored", "User-agent: *\nDisallow: /*.php$\n", "/links.php?x=1", true},
        {"anchored end", "User-agent: *\nDisallow: /*.php$\n", "/links.php", false},
        {"query", "User-agent: *\nDisallow: /*?sid=\n", "/p.html?sid=1", false},
        {"named agent only", "User-agent: Googlebot\nDisallow: /\n", "/x", true},
        {"agents share a group", "User-agent: a\nUser-agent: *\nDisallow: /x\n", "/x", false},
        {"agent after rules starts a group", "User-agent: *\nAllow: /y\nUser-agent: b\nDisallow: /x\n", "/x", true},
        {"groups for all are merged", "User-agent: *\nDisallow: /a\n\nUser-agent: b\nDisallow: /\n\nUser-agent: *\nDisallow: /x\n",
         "/x", false},
        {"rules before any agent", "Disallow: /\nUser-agent: *\nAllow: /z\n", "/x", true},
        {"case, comments, blanks", "\xEF\xBB\xBFUSER-AGENT : *  # all\r\n\tDISALLOW :  /x # not this\r\n", "/x/y", false},
        {"crawl-delay stays in its group", "User-agent: *\nCrawl-delay: 5\nDisallow: /x\n", "/x", false},
        {"sitemap between", "User-agent: *\nSitemap: http://h/s.xml\nUser-agent: b\nDisallow: /x\n", "/x", false},
        {"case of paths", "User-agent: *\nDisallow: /X\n", "/x", true},
        {"encoded path", "User-agent: *\nDisallow: /日本\n", "/%e6%97%a5%e6%9c%ac/", false},
        {"garbage", std::string("\0\xff:\n::\nUser-agent\n", 18), "/", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fetch::robotsAllow(fetch::parseRobotsTxt(c.robots), c.path), c.allowed) << c.name;
}

TEST(RobotsTxt, OriginsAndPathsOfAddresses) {
    const struct {
        std::string url, origin, path;
    } cases[] = {
        {"http://Example.COM/a/b.html?x=1#top", "http://example.com:80", "/a/b.html?x=1"},
        {"https://example.com", "https://example.com:443", "/"},
        {"HTTP://127.0.0.1:8080?q", "http://127.0.0.1:8080", "/?q"},
        {"http://user:pw@h.example:81/p", "http://h.example:81", "/p"},
        {"http://[::1]:8080/p", "http://[::1]:8080", "/p"},
        {"http://[::1]/p", "http://[::1]:80", "/p"},
        {"ftp://h.example/", "", "/"},
        {"http://", "", "/"},
        {"http://h:port/", "", "/"},
        {"no address", "", "/"},
        // No host holds blanks or control characters; such an answer could not be kept either.
        {"http://h.example\n1/p", "", "/p"},
        {"http://h example/", "", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fetch::robotsOrigin(c.url), c.origin) << c.url;
        EXPECT_EQ(fetch::robotsPath(c.url), c.path) << c.url;
    }
}

TEST(RobotsTxt, KeptAnswersReadBackOnlyForTheirOrigin) {
    const fetch::RobotsAnswer answers[] = {
        {},
        {true, {}},
        {true, {{false, "/a b"}, {true, "/a b/c"}}},
    };
    for (const auto& a : answers) {
        const std::string bytes = fetch::robotsCacheBytes("http://h:80", a);
        EXPECT_EQ(fetch::parseRobotsCache(bytes, "http://h:80"), a);
        EXPECT_EQ(fetch::parseRobotsCache(bytes, "http://h:8080"), std::nullopt);
        EXPECT_EQ(fetch::parseRobotsCache(bytes.substr(0, bytes.size() - 4), "http://h:80"), std::nullopt);
    }
    EXPECT_EQ(fetch::parseRobotsCache("", "http://h:80"), std::nullopt);
    EXPECT_EQ(fetch::parseRobotsCache("korvane-robots 1\norigin http://h:80\nanswered 1\nrule\nend\n", "http://h:80"),
              std::nullopt);
}

} // namespace
