// What a page says to search engines: robots directives of meta tags and headers, rel tokens.
#include "html/Document.h"
#include "html/RobotsMeta.h"

#include <gtest/gtest.h>

namespace {

// Each value is read into fresh directives. Tokens count only whole and regardless of case, split
// by commas or spaces. "none" sets both flags, and a "bot:" prefix applies its tokens whatever the
// bot. Tokens with their own values (max-image-preview:none) set nothing.
TEST(RobotsMeta, DirectivesOfMetaContentAndHeaderValues) {
    const struct {
        std::string value;
        bool noindex, nofollow;
    } cases[] = {
        {"", false, false},
        {"index, follow", false, false},
        {"NOINDEX", true, false},
        {"noindex,nofollow", true, true},
        {"noarchive  nofollow", false, true},
        {"None", true, true},
        {"googlebot: noindex", true, false},
        {"googlebot: noindex, nofollow", true, true},
        {"otherbot:none", true, true},
        {"unavailable_after: 25 Jun 2030 15:00:00 PST", false, false},
        {"max-image-preview:none, max-snippet:-1", false, false},
        {"googlebot: max-video-preview: none", false, false},
        {"noindexer, nofollowing", false, false},
        {",,,:,", false, false},
    };
    // A default-constructed d per case, so both flags come from this value alone; the value is
    // printed on failure.
    for (const auto& c : cases) {
        html::RobotsDirectives d;
        html::readRobotsDirectives(c.value, d);
        EXPECT_EQ(d.noindex, c.noindex) << c.value;
        EXPECT_EQ(d.nofollow, c.nofollow) << c.value;
    }
}

// Directives of several meta tags add up. The name is trimmed and matched regardless of case, and
// any bot's name counts. http-equiv, another name, or a missing name or content adds nothing.
TEST(RobotsMeta, MetaTagsForRobotsAndNamedBots) {
    const struct {
        std::string page;
        bool noindex, nofollow;
    } cases[] = {
        {"<meta name=robots content=noindex><meta name=robots content=nofollow>", true, true},
        {"<meta name=' Robots ' content='nofollow'>", false, true},
        {"<meta name=keywords content=none>", false, false},
        {"<meta name=BingBot content=noindex>", true, false},
        {"<meta http-equiv=robots content=noindex><meta content=noindex>", false, false},
        {"<meta name=robots>", false, false},
    };
    for (const auto& c : cases) {
        const html::Document doc("<html><head>" + c.page + "</head><body>x</body></html>", "http://p.example/");
        const html::RobotsDirectives d = html::metaRobots(doc);
        EXPECT_EQ(d.noindex, c.noindex) << c.page;
        EXPECT_EQ(d.nofollow, c.nofollow) << c.page;
    }
    using Tokens = std::vector<std::string>;
    // Splits on tab, space, newline, form feed and carriage return, lower-cases each token and
    // keeps their order; empty text gives no tokens.
    EXPECT_EQ(html::relTokens(""), Tokens{});
    EXPECT_EQ(html::relTokens("\t NoFollow\n\fUGC  noopener\r"), (Tokens{"nofollow", "ugc", "noopener"}));
}

} // namespace
