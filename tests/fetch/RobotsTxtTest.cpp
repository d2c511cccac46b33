// robots.txt as the search engine reads it, and the answers kept per origin for a check run.
#include "fetch/RobotsTxt.h"

#include <gtest/gtest.h>

namespace {

// Each case: the file, an address's path, whether the search engine may fetch it, and the group
// that decided ("" when no group speaks for it). The ideas follow the public reference tests of the
// robots.txt standard; the agent is the search engine's.
TEST(RobotsTxt, TheSearchEnginesGroupOrElseTheGroupForAllDecides) {
    // The UTF-8 byte order mark. It is skipped only at the very start of a file, and the cases
    // below also feed it in part or in the middle.
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* name;
        std::string robots;
        std::string path;
        bool allowed;
        std::string group;
    } cases[] = {
        // The group for all agents, its longest rule, Allow on a tie.
        {"empty file", "", "/x", true, ""},
        {"all disallowed", "User-agent: *\nDisallow: /\n", "/links.html", false, "*"},
        {"empty disallow", "User-agent: *\nDisallow:\n", "/links.html", true, "*"},
        {"prefix", "User-agent: *\nDisallow: /link\n", "/links.html", false, "*"},
        {"other prefix", "User-agent: *\nDisallow: /links/\n", "/links.html", true, "*"},
        {"longer allow", "User-agent: *\nDisallow: /a/\nAllow: /a/b\n", "/a/b.html", true, "*"},
        {"longer disallow", "User-agent: *\nAllow: /a/\nDisallow: /a/b\n", "/a/b.html", false, "*"},
        {"tie", "User-agent: *\nDisallow: /a\nAllow: /a\n", "/a", true, "*"},
        {"tie, allow first", "User-agent: *\nAllow: /a\nDisallow: /a\n", "/a", true, "*"},
        {"tie of everything", "User-agent: *\nDisallow: /\nAllow: /\n", "/x/page.html", true, "*"},
        {"directory and its name", "User-agent: *\nDisallow: /x\nAllow: /x/\n", "/x", false, "*"},
        {"directory and its name, slash", "User-agent: *\nDisallow: /x\nAllow: /x/\n", "/x/", true, "*"},
        {"longer wildcard", "User-agent: *\nAllow: /page\nDisallow: /*.html\n", "/page.html", false, "*"},
        {"shorter wildcard", "User-agent: *\nAllow: /page\nDisallow: /*.html\n", "/page", true, "*"},
        {"wildcard", "User-agent: *\nDisallow: /*.php\n", "/dir/links.php?x=1", false, "*"},
        {"anchored", "User-agent: *\nDisallow: /*.php$\n", "/links.php?x=1", true, "*"},
        {"anchored end", "User-agent: *\nDisallow: /*.php$\n", "/links.php", false, "*"},
        {"anchored root", "User-agent: *\nAllow: /$\nDisallow: /\n", "/", true, "*"},
        {"anchored root, page", "User-agent: *\nAllow: /$\nDisallow: /\n", "/page.html", false, "*"},
        {"query", "User-agent: *\nDisallow: /*?sid=\n", "/p.html?sid=1", false, "*"},
        {"case of paths", "User-agent: *\nDisallow: /X\n", "/x", true, "*"},
        {"comment in a rule", "User-agent: *\nDisallow: /foo/quz#qux\n", "/foo/quz", false, "*"},
        // The search engine's own group.
        {"named group", "User-agent: Googlebot\nDisallow: /links\n", "/links.html", false, "googlebot"},
        {"name in any case", "USER-AGENT: gOOGLEBOT\nDISALLOW: /\n", "/x", false, "googlebot"},
        {"name with a version", "User-agent: Googlebot/2.1\nDisallow: /\n", "/x", false, "googlebot"},
        {"name up to a blank", "User-agent: Googlebot Images\nDisallow: /\n", "/x", false, "googlebot"},
        {"another product", "User-agent: Googlebot-Image\nDisallow: /\n", "/x", true, ""},
        {"another agent", "User-agent: FooBot\nDisallow: /\n", "/x", true, ""},
        {"named group lets in what all may not", "User-agent: *\nDisallow: /\n\nUser-agent: Googlebot\nDisallow:\n",
         "/links.html", true, "googlebot"},
        {"named group without rules", "User-agent: *\nDisallow: /\nUser-agent: Googlebot\n", "/x", true, "googlebot"},
        {"named group, rule for all only", "User-agent: *\nDisallow: /x/\nUser-agent: Googlebot\nDisallow: /y/\n",
         "/x/page", true, "googlebot"},
        {"named group, its own rule", "User-agent: *\nDisallow: /x/\nUser-agent: Googlebot\nDisallow: /y/\n", "/y/page",
         false, "googlebot"},
        {"named groups are merged",
         "User-agent: Googlebot\nDisallow: /a\n\nUser-agent: FooBot\nDisallow: /\n\nUser-agent: googlebot\nDisallow: /b\n",
         "/b", false, "googlebot"},
        {"named groups are merged, first", "User-agent: Googlebot\nDisallow: /a\n\nUser-agent: googlebot\nAllow: /b\n", "/a",
         false, "googlebot"},
        {"named among others", "User-agent: BazBot\n\nUser-agent: Googlebot\nAllow: /z/\nDisallow: /\n", "/z/d", true,
         "googlebot"},
        {"named among others, the rest", "User-agent: BazBot\n\nUser-agent: Googlebot\nAllow: /z/\nDisallow: /\n", "/y/c",
         false, "googlebot"},
        // The groups for all, when the search engine has none.
        {"other agents only, then all", "User-agent: FooBot\nDisallow: /\nUser-agent: *\nDisallow: /x\n", "/y", true, "*"},
        {"agents share a group", "User-agent: a\nUser-agent: *\nDisallow: /x\n", "/x", false, "*"},
        {"agent after rules starts a group", "User-agent: *\nAllow: /y\nUser-agent: b\nDisallow: /x\n", "/x", true, "*"},
        {"groups for all are merged",
         "User-agent: *\nDisallow: /a\n\nUser-agent: b\nDisallow: /\n\nUser-agent: *\nDisallow: /x\n", "/x", false, "*"},
        {"rules before any agent", "Disallow: /\nUser-agent: *\nAllow: /z\n", "/x", true, "*"},
        {"rules before the named group", "Allow: /foo/\nUser-agent: Googlebot\nDisallow: /\n", "/foo/bar", false,
         "googlebot"},
        {"case, comments, blanks", bom + "USER-AGENT : *  # all\r\n\tDISALLOW :  /x # not this\r\n", "/x/y", false, "*"},
        {"crawl-delay stays in its group", "User-agent: *\nCrawl-delay: 5\nDisallow: /x\n", "/x", false, "*"},
        {"sitemap between", "User-agent: *\nSitemap: http://h/s.xml\nUser-agent: b\nDisallow: /x\n", "/x", false, "*"},
        {"no colon", "User-agent Googlebot\nDisallow /\n", "/x", false, "googlebot"},
        {"no colon, more words", "User-agent: Googlebot\nDisallow / x\n", "/x", true, "googlebot"},
        {"not a record", "foo: Googlebot\nbar: /\n", "/x", true, ""},
        {"old Mac line ends", "User-agent: Googlebot\rDisallow: /\r", "/x", false, "googlebot"},
        {"no final line end", "User-agent: Googlebot\nDisallow: /", "/x", false, "googlebot"},
        {"garbage", std::string("\0\xff:\n::\nUser-agent\n", 18), "/", true, ""},
        // A byte-order mark, or the start of one, opens the file; anywhere else it is garbage.
        {"byte-order mark", bom + "User-agent: Googlebot\nDisallow: /x\n", "/x", false, "googlebot"},
        {"two bytes of one", "\xEF\xBBUser-agent: Googlebot\nDisallow: /x\n", "/x", false, "googlebot"},
        {"one byte of one", "\xEFUser-agent: Googlebot\nDisallow: /x\n", "/x", false, "googlebot"},
        {"a broken one", "\xEF\x11\xBFUser-agent: Googlebot\nDisallow: /x\n", "/x", true, ""},
        {"one inside", "User-agent: Googlebot\n" + bom + "Disallow: /x\n", "/x", true, "googlebot"},
        // Raw UTF-8 and its escapes are the same octets; an escaped unreserved character is itself.
        {"raw pattern, escaped path", "User-agent: *\nDisallow: /日本\n", "/%e6%97%a5%e6%9c%ac/", false, "*"},
        {"escaped pattern, raw path", "User-agent: *\nDisallow: /foo/bar/%e3%83%84\n", "/foo/bar/ツ", false, "*"},
        {"both raw", "User-agent: *\nDisallow: /foo/bar/ツ\n", "/foo/bar/ツ", false, "*"},
        {"escapes in either case", "User-agent: *\nAllow: /%E3%83%84\nDisallow: /\n", "/%e3%83%84", true, "*"},
        {"unreserved escape in pattern", "User-agent: *\nDisallow: /foo/bar/%62%61%7A\n", "/foo/bar/baz", false, "*"},
        {"unreserved escape in path", "User-agent: *\nDisallow: /~me/\n", "/%7Eme/links.html", false, "*"},
        {"escaped slash is no slash", "User-agent: *\nDisallow: /a%2Fb\n", "/a/b", true, "*"},
        {"escaped star is no wildcard", "User-agent: *\nDisallow: /a%2Ab\n", "/axxb", true, "*"},
        {"query as written", "User-agent: *\nDisallow: /\nAllow: /foo/bar?qux=taz&baz=http://foo.bar?tar&par\n",
         "/foo/bar?qux=taz&baz=http://foo.bar?tar&par", true, "*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fetch::RobotsGroup group = fetch::parseRobotsTxt(c.robots);
        EXPECT_EQ(fetch::robotsAllow(group.rules, c.path), c.allowed);
        EXPECT_EQ(group.agent, c.group);
    }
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

// The answers cover the default, an answer with no rules, rules whose paths contain a blank, and a
// single allow rule.
TEST(RobotsTxt, KeptAnswersReadBackOnlyForTheirOrigin) {
    const fetch::RobotsAnswer answers[] = {
        {},
        {true, {}},
        {true, {{false, "/a b"}, {true, "/a b/c"}}, "googlebot"},
        {true, {{true, "/"}}, "*"},
    };
    for (const auto& a : answers) {
        // The kept bytes name their origin, so parseRobotsCache returns the answer only for that
        // same origin.
        const std::string bytes = fetch::robotsCacheBytes("http://h:80", a);
        EXPECT_EQ(fetch::parseRobotsCache(bytes, "http://h:80"), a);
        EXPECT_EQ(fetch::parseRobotsCache(bytes, "http://h:8080"), std::nullopt);
        // Dropping the last four bytes leaves the record incomplete, and an incomplete record is
        // refused rather than read in part.
        EXPECT_EQ(fetch::parseRobotsCache(bytes.substr(0, bytes.size() - 4), "http://h:80"), std::nullopt);
    }
    EXPECT_EQ(fetch::parseRobotsCache("", "http://h:80"), std::nullopt);
    // A header with another format number is refused even when the rest would parse.
    EXPECT_EQ(fetch::parseRobotsCache("korvane-robots 2\norigin http://h:80\nanswered 1\ngroup *\nrule\nend\n",
                                      "http://h:80"),
              std::nullopt);
    // An answer kept by an earlier version says nothing of its group: asked again.
    EXPECT_EQ(fetch::parseRobotsCache("korvane-robots 1\norigin http://h:80\nanswered 1\ndisallow /\nend\n", "http://h:80"),
              std::nullopt);
}

} // namespace
