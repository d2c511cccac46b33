// The facts file between the worker and the coordinator: what is written reads back the same, and
// anything else is refused rather than misread.
#include "core/WorkerJob.h"
#include "core/TextCodec.h"

#include <gtest/gtest.h>

namespace {

using Robots = core::LinkFacts::Robots;

TEST(FactsFile, ReadsBackWhatWasWritten) {
    const core::LinkFacts cases[] = {
        {},
        {200, "http://partner.example/links/index.html", 0, {}, false, false, Robots::Allowed, "*"},
        {404, "https://127.0.0.1:8443/a b?q=1&r=日本語", 3, {"nofollow", "noopener"}, true, false, Robots::Disallowed,
         "googlebot"},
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

// The robots.txt group that decided travels too; the facts of a worker from before it read as no
// group known.
TEST(FactsFile, TheRobotsTxtGroupThatDecided) {
    for (const char* group : {"googlebot", "*", ""}) {
        core::LinkFacts f;
        f.robotsTxt = *group ? Robots::Disallowed : Robots::Allowed;
        f.robotsGroup = group;
        EXPECT_EQ(core::parseFactsFile(core::factsFileBytes(f)), f) << group;
    }
    const auto old = core::parseFactsFile("korvane-link-facts 1\nstatus 200\nfinal-url http://p.example/\nredirects 0\n"
                                          "rel \nnoindex 0\nnofollow 0\nrobots-txt disallowed\nend\n");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->robotsTxt, Robots::Disallowed);
    EXPECT_EQ(old->robotsGroup, "");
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

namespace {

// The read-roughly flag and the exact link text travel in the facts file; a file of a worker from
// before them still reads, as facts of a page read in full with no text beside the result.
TEST(FactsFile, RoughFlagAndExactLinkText) {
    core::LinkFacts f;
    f.httpStatus = 200;
    f.finalUrl = "http://p.example/";
    f.rel = {"ugc"};
    f.robotsTxt = Robots::Allowed;
    f.rough = true;
    f.linkText = " ねこ🐱の部屋 [+/RefferText+] % 100";
    const std::string bytes = core::factsFileBytes(f);
    EXPECT_EQ(core::parseFactsFile(bytes), f);
    EXPECT_NE(bytes.find("\nrough 1\n"), std::string::npos);

    core::LinkFacts broken;
    broken.linkText = "line one\r\nline two\nrough 1";
    const auto back = core::parseFactsFile(core::factsFileBytes(broken));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->rough) << "a line break in the text cannot start a line of its own";
    EXPECT_EQ(back->linkText, "line one  line two rough 1") << "line breaks become spaces, as in the result file";
    // A carriage return inside the line (a file edited by hand) reads as the space it is written as.
    std::string stray = core::factsFileBytes(f);
    stray.replace(stray.find("ねこ"), 0, "\r");
    const auto strayBack = core::parseFactsFile(stray);
    ASSERT_TRUE(strayBack);
    EXPECT_EQ(core::parseFactsFile(core::factsFileBytes(*strayBack)), strayBack);

    const std::string older = "korvane-link-facts 1\nstatus 200\nfinal-url http://p.example/\nredirects 0\nrel \n"
                              "noindex 0\nnofollow 0\nrobots-txt allowed\nend\n";
    const auto old = core::parseFactsFile(older);
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->rough);
    EXPECT_EQ(old->linkText, "");
    EXPECT_EQ(old->httpStatus, 200);

    for (const char* bad : {"rough 2", "rough yes", "rough "}) {
        std::string s = bytes;
        s.replace(s.find("rough 1"), 7, bad);
        EXPECT_EQ(core::parseFactsFile(s), std::nullopt) << bad;
    }
}

// The text stored for an answer: the facts' exact text where the result file holds its CP932 form,
// the result file's own text otherwise.
TEST(FactsFile, TheExactLinkTextIsTakenWhereTheResultIsItsCp932Form) {
    auto factsWith = [](std::string text) {
        core::LinkFacts f;
        f.linkText = std::move(text);
        return std::optional<core::LinkFacts>(f);
    };
    auto resultText = [](const std::string& text) {
        return core::resultLinkText(core::fromCp932(core::resultFileBytes("7", text)));
    };
    const struct {
        const char* name;
        std::string result;
        std::optional<core::LinkFacts> facts;
        std::string stored;
    } cases[] = {
        {"emoji", resultText("ねこ🐱の部屋"), factsWith("ねこ🐱の部屋"), "ねこ🐱の部屋"},
        {"cp932-only", resultText("相互リンク"), factsWith("相互リンク"), "相互リンク"},
        {"line-break", resultText("ねこ🐱\nの部屋"), factsWith("ねこ🐱\nの部屋"), "ねこ🐱 の部屋"},
        {"no-facts", resultText("ねこ🐱の部屋"), std::nullopt, "ねこ?の部屋"},
        {"older-worker", resultText("ねこ🐱の部屋"), factsWith(""), "ねこ?の部屋"},
        {"other-answer", resultText("いぬ🐶の部屋"), factsWith("ねこ🐱の部屋"), "いぬ?の部屋"},
        {"empty-result", "", factsWith("ねこ🐱の部屋"), ""},
        {"real-question-mark", "ねこ?の部屋", factsWith("ねこ?の部屋"), "ねこ?の部屋"},
    };
    EXPECT_EQ(resultText("ねこ🐱の部屋"), "ねこ?の部屋") << "what the result file alone keeps";
    for (const auto& c : cases) EXPECT_EQ(core::answerLinkText(c.result, c.facts), c.stored) << c.name;
}

} // namespace
