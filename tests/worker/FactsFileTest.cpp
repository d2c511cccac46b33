// The facts file between the worker and the coordinator: what is written reads back the same, and
// anything else is refused rather than misread.
#include "core/WorkerJob.h"

#include <gtest/gtest.h>

namespace {

using Robots = core::LinkFacts::Robots;

TEST(FactsFile, ReadsBackWhatWasWritten) {
    const core::LinkFacts cases[] = {
        {},
        {200, "http://partner.example/links/index.html", 0, {}, false, false, Robots::Allowed},
        {404, "https://127.0.0.1:8443/a b?q=1&r=日本語", 3, {"nofollow", "noopener"}, true, false, Robots::Disallowed},
        {301, "http://x.example/", 10, {"sponsored"}, false, true, Robots::Unknown},
    };
    for (const auto& f : cases) {
        SCOPED_TRACE(f.finalUrl);
        const std::string bytes = core::factsFileBytes(f);
        EXPECT_EQ(core::parseFactsFile(bytes), f);
        // Line ends a text editor may have turned into CR LF read the same.
        std::string crlf;
        for (char c : bytes) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(core::parseFactsFile(crlf), f);
        // A file cut anywhere before its end is broken, never a file with fewer facts.
        for (size_t n = 0; n + 1 < bytes.size(); ++n) EXPECT_EQ(core::parseFactsFile(bytes.substr(0, n)), std::nullopt) << n;
    }
    EXPECT_EQ(core::factsFileName("42"), "data/~retinfo42.txt");
    // A line break in an address cannot start a line of its own.
    core::LinkFacts odd;
    odd.finalUrl = "http://x.example/\nnoindex 1";
    const auto back = core::parseFactsFile(core::factsFileBytes(odd));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->noindex);
    EXPECT_EQ(back->finalUrl.find('\n'), std::string::npos);
}

TEST(FactsFile, BrokenFilesAreRefused) {
    const std::string good = core::factsFileBytes({200, "http://p.example/", 1, {"ugc"}, true, false, Robots::Allowed});
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"garbage", "garbage"},
        {"binary", std::string("\0\xff\xfe\n\0end\n", 9)},
        {"result-file", "[+LinkID+]1[+/LinkID+]\r\n[+RefferText+]x[+/RefferText+]\r\n"},
        {"other-version", replaced(" 1\n", " 2\n")},
        {"no-end", replaced("end\n", "")},
        {"missing-key", replaced("redirects 1\n", "")},
        {"duplicate-key", replaced("redirects 1\n", "redirects 1\nredirects 2\n")},
        {"status-text", replaced("status 200", "status abc")},
        {"status-negative", replaced("status 200", "status -1")},
        {"status-huge", replaced("status 200", "status 99999999999999999999")},
        {"status-empty", replaced("status 200", "status ")},
        {"redirects-float", replaced("redirects 1", "redirects 1e3")},
        {"flag-two", replaced("noindex 1", "noindex 2")},
        {"flag-word", replaced("nofollow 0", "nofollow false")},
        {"robots-word", replaced("robots-txt allowed", "robots-txt maybe")},
        {"empty-key", replaced("rel ugc\n", "rel ugc\n extra\n")},
    };
    for (const auto& c : cases) EXPECT_EQ(core::parseFactsFile(c.bytes), std::nullopt) << c.name;
}

TEST(FactsFile, NofollowMeansAnyOfTheThreeTokens) {
    const struct {
        std::vector<std::string> rel;
        bool nofollow;
    } cases[] = {
        {{}, false},
        {{"nofollow"}, true},
        {{"sponsored"}, true},
        {{"noopener", "ugc"}, true},
        {{"noopener", "noreferrer", "external"}, false},
        {{"follow"}, false},
    };
    for (const auto& c : cases) {
        core::LinkFacts f;
        f.rel = c.rel;
        EXPECT_EQ(core::linkIsNofollow(f), c.nofollow) << testing::PrintToString(c.rel);
    }
}

} // namespace
