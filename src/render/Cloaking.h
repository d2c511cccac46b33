#pragma once
// Whether a page shows a search engine's crawler another link than it shows a browser: the source
// the worker got held against the source of one more fetch as the crawler. Source against source
// only; against the rendered page every link a script writes would read as cloaked.
#include <string_view>

namespace render {

enum class CrawlerFetch {
    Ok,        // a page came, and it is the page
    Refused,   // 403, 429 or any other answer that is not a page (5xx, 404)
    Challenge, // a page came, but it asks to prove a human is there (a captcha)
    NoAnswer,  // no answer within the time limit, or the connection failed
};

// How a crawler fetch ended, from its HTTP status (0 when no answer came) and whether the page that
// came is a challenge. Redirects are followed before this is asked.
CrawlerFetch crawlerFetchOutcome(int httpStatus, bool challengePage);

enum class CloakVerdict { None, Cloaked, NotJudged };

// A crawler that was turned away saw nothing to compare: never "cloaked" from such a fetch, or a
// site behind a bot shield would be accused of what its shield does.
CloakVerdict cloakVerdict(bool inWorkerSource, bool inCrawlerSource, CrawlerFetch crawlerFetch);

} // namespace render
