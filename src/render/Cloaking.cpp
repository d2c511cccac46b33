/*
 * Classifies a crawler fetch from its status and challenge flag; only an Ok fetch is judged, and a
 * link in one source but not the other reads as Cloaked.
 */
#include "render/Cloaking.h"

namespace render {

CrawlerFetch crawlerFetchOutcome(int httpStatus, bool challengePage) {
    if (httpStatus <= 0) return CrawlerFetch::NoAnswer;
    if (httpStatus < 200 || httpStatus >= 300) return CrawlerFetch::Refused;
    return challengePage ? CrawlerFetch::Challenge : CrawlerFetch::Ok;
}

CloakVerdict cloakVerdict(bool inWorkerSource, bool inCrawlerSource, CrawlerFetch crawlerFetch) {
    if (crawlerFetch != CrawlerFetch::Ok) return CloakVerdict::NotJudged;
    return inWorkerSource == inCrawlerSource ? CloakVerdict::None : CloakVerdict::Cloaked;
}

} // namespace render
