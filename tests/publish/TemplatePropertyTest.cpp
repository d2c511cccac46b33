// Thousands of random templates built from the language's tags and text: every expansion ends,
// within the output, step and depth limits.
#include "publish/TopPage.h"
#include "support/MakerSite.h"

#include <gtest/gtest.h>

#include <random>

using namespace publish;

namespace {

struct Fields : TopFieldWriter {
    std::string siteName(const SiteRecord& s) const override { return s.siteName; }
    std::string siteBanner(const SiteRecord& s) const override { return "<img alt=\"" + s.siteName + "\">"; }
};

const char* const kPieces[] = {
    "[[Loop=>NoData]]",
    "[[Loop=>5]]",
    "[[Loop=>50]]",
    "[[loop=>999999999]]",
    "[[Loop=>0]]",
    "[[Loop=>abc]]",
    "[[Loop=>-1]]",
    "[[/Loop]]",
    "[[/loop]]",
    "[[LoopNoData]]",
    "[[/LoopNoData]]",
    "[[SiteURL]]",
    "[[sitename]]",
    "[[SiteBanner]]",
    "[[Site]]",
    "[[/Site]]",
    "[[ SiteURL ]]",
    "[[1st]]",
    "[[",
    "]]",
    "[",
    "]",
    "<TD>",
    "　",
    "text",
    "\r\n",
    "&nbsp;",
    "[[Loop=>NoData",
    "/Loop]]",
};

// Loose pieces in any order, or balanced loops and filler blocks nested up to eight deep with
// loose pieces mixed in.
std::string randomTemplate(std::mt19937& rng, int depth = 0) {
    std::uniform_int_distribution<int> len(0, depth == 0 ? 12 : 4), pick(0, std::size(kPieces) - 1),
        kind(0, 9);
    const char* const counts[] = {"NoData", "3", "50", "120", "1", "x"};
    std::uniform_int_distribution<int> count(0, std::size(counts) - 1);
    std::string t;
    for (int i = len(rng); i > 0; --i) {
        int k = kind(rng);
        if (k < 3 && depth < 8)
            t += std::string("[[Loop=>") + counts[count(rng)] + "]]" + randomTemplate(rng, depth + 1) +
                 "[[/Loop]]";
        else if (k == 3 && depth < 8)
            t += "[[LoopNoData]]" + randomTemplate(rng, depth + 1) + "[[/LoopNoData]]";
        else
            t += kPieces[pick(rng)];
    }
    return t;
}

} // namespace

TEST(TemplatePropertyTest, RandomTemplatesAlwaysEndWithinTheLimits) {
    // With a maker's address the pending credit is searched for in the output, which costs work too.
    testing_support::MakerSiteScope maker(testing_support::kTestMakerSite);
    std::mt19937 rng(20061201);
    std::vector<SiteRecord> sites(7);
    for (size_t i = 0; i < sites.size(); ++i) {
        sites[i].siteName = "S" + std::to_string(i);
        sites[i].siteUrl = "http://s" + std::to_string(i) + ".example/";
    }
    // Smaller limits than a page build uses keep thousands of runs quick; the default ones are
    // checked on a sample below.
    const ExpandLimits small{64 * 1024, 20000, 6};
    const std::string errorTail = "</Font>";
    int cutOff = 0;
    for (int run = 0; run < 3000; ++run) {
        const std::string t = randomTemplate(rng);
        for (size_t n : {size_t(0), size_t(1), sites.size()}) {
            std::vector<SiteRecord> some(sites.begin(), sites.begin() + n);
            CreditFlag credit{run % 2 == 0};
            SiteCursor cursor{&some, 0};
            const std::string out = expandTemplate(credit, cursor, t, Fields{}, small);
            // The block never grows past the limit plus the one closing error.
            ASSERT_LE(out.size(), small.maxOutput + 200) << t;
            ASSERT_LE(cursor.pos, some.size()) << t;
            if (out.ends_with("ここで打ち切りました。" + errorTail) || out.ends_with("段まで）" + errorTail))
                ++cutOff;
        }
    }
    EXPECT_GT(cutOff, 0); // the generator does reach the limits

    const ExpandLimits full;
    for (int run = 0; run < 30; ++run) {
        const std::string t = randomTemplate(rng);
        CreditFlag credit;
        SiteCursor cursor{&sites, 0};
        ASSERT_LE(expandTemplate(credit, cursor, t, Fields{}, full).size(), full.maxOutput + 200) << t;
    }
}

TEST(TemplatePropertyTest, HugeTemplateIsExpandedInOnePass) {
    // 10 MB of tags and text: no recursion per tag, no rescans.
    std::string t;
    while (t.size() < 10 * 1024 * 1024)
        t += "<TD>[[SiteName]]</TD>[[x y]][[LoopNoData]]z[[/LoopNoData]]";
    std::vector<SiteRecord> one(1);
    one[0].siteName = "N";
    CreditFlag credit{false};
    SiteCursor cursor{&one, 0};
    const std::string out =
        expandTemplate(credit, cursor, t, Fields{}, ExpandLimits{64 * 1024 * 1024, 50'000'000, 20});
    EXPECT_NE(out.find("<TD>N</TD>[[x y]]z<TD>N</TD>"), std::string::npos);
}
