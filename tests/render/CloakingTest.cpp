// Whether a crawler is shown another link than the worker was, and when that cannot be judged.
#include "render/Cloaking.h"

#include <gtest/gtest.h>

namespace {

using render::CloakVerdict;
using render::CrawlerFetch;

// Statuses 200 and 204 count as a good fetch unless a challenge page came back. 403, 429, 503, 404
// and 301 are Refused, with or without a challenge. A status of 0 or -1 means no answer.
TEST(Cloaking, HowACrawlerFetchEnded) {
    const struct {
        int status;
        bool challenge;
        CrawlerFetch outcome;
    } cases[] = {
        {200, false, CrawlerFetch::Ok},
        {204, false, CrawlerFetch::Ok},
        {200, true, CrawlerFetch::Challenge},
        {403, false, CrawlerFetch::Refused},
        {403, true, CrawlerFetch::Refused},
        {429, false, CrawlerFetch::Refused},
        {503, false, CrawlerFetch::Refused},
        {404, false, CrawlerFetch::Refused},
        {301, false, CrawlerFetch::Refused},
        {0, false, CrawlerFetch::NoAnswer},
        {-1, false, CrawlerFetch::NoAnswer},
    };
    for (const auto& c : cases)
        EXPECT_EQ(render::crawlerFetchOutcome(c.status, c.challenge), c.outcome) << c.status << " " << c.challenge;
}

// A verdict is given only after an Ok fetch: a link that only one side saw is Cloaked, and
// agreement gives None. Refused, Challenge and NoAnswer all give NotJudged, even when both sides
// agree.
TEST(Cloaking, OnlyAPageTheCrawlerReallyGotCanBeCalledCloaked) {
    const struct {
        bool inWorker, inCrawler;
        CrawlerFetch fetch;
        CloakVerdict verdict;
    } cases[] = {
        {true, true, CrawlerFetch::Ok, CloakVerdict::None},
        {false, false, CrawlerFetch::Ok, CloakVerdict::None},
        {true, false, CrawlerFetch::Ok, CloakVerdict::Cloaked},
        {false, true, CrawlerFetch::Ok, CloakVerdict::Cloaked},
        // A turned-away crawler has no link: that is the shield's doing, not cloaking.
        {true, false, CrawlerFetch::Refused, CloakVerdict::NotJudged},
        {true, false, CrawlerFetch::Challenge, CloakVerdict::NotJudged},
        {true, false, CrawlerFetch::NoAnswer, CloakVerdict::NotJudged},
        {true, true, CrawlerFetch::Refused, CloakVerdict::NotJudged},
        {false, true, CrawlerFetch::Challenge, CloakVerdict::NotJudged},
    };
    for (const auto& c : cases)
        EXPECT_EQ(render::cloakVerdict(c.inWorker, c.inCrawler, c.fetch), c.verdict)
            << c.inWorker << c.inCrawler << " fetch " << static_cast<int>(c.fetch);
}

} // namespace
