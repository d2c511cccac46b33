#pragma once
// Page download: one HTTP(S) GET of a partner page into bytes, fetched from the origin server
// (no cache), redirects followed. No status code is inspected: an error page's body is the page.
#include "core/WorkerJob.h"

#include <string>
#include <vector>

namespace fetch {

// The user agent of the link-check worker and the page loads that share its download.
// The language every request of the program asks for, whatever the desktop's locale.
inline constexpr const char* kAcceptLanguage = "ja,en;q=0.8";
inline constexpr const char* kWorkerUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)";
// The user agent of the banner file download.
inline constexpr const char* kFileUserAgent = "WinInet";

struct DownloadOptions {
    std::string userAgent = kWorkerUserAgent;
    long connectTimeoutMs = 10'000;
    long totalTimeoutMs = 20'000;
    // Bodies are cut here: a link page is a few hundred kB; tens of MB would only cost memory.
    size_t maxBytes = 4 * 1024 * 1024;
};

struct Download {
    std::string body;        // empty = failure (nothing received)
    std::string finalUrl;    // the address after redirects
    std::string contentType; // the Content-Type header, as sent
    long status = 0;         // of the final answer; 0 when none came
    int redirects = 0;       // followed on the way to it
    std::vector<std::string> robotsTags; // its X-Robots-Tag headers, in order
    bool truncated = false;  // the body was cut at maxBytes or by a time limit
    std::string error;       // why nothing (or not everything) was received
};

// Only http and https are fetched, also after a redirect. A body that stops part way (time limit,
// connection lost, size cap) keeps the bytes received so far.
Download downloadPage(const std::string& url, const DownloadOptions& options = {});

// How long robots.txt may keep the page's answer waiting once the page is in.
constexpr long kRobotsGraceMs = 1000;

struct PageAndRobots {
    Download page;
    // What the robots.txt of the page's final origin says about its address; Unknown when it did
    // not answer within the grace, or no page came.
    core::LinkFacts::Robots robotsTxt = core::LinkFacts::Robots::Unknown;
    std::string robotsGroup; // the group of the robots.txt that decided; empty when none did
};

// The page as downloadPage fetches it and, at the same time and with the same options, the
// robots.txt of the origin it finally comes from: started with the page, and again for the final
// origin as soon as a redirect to another one is seen. A robots.txt that answers 4xx or 5xx, or
// cannot be fetched at all, allows everything. Answers are kept per origin in folder's data/ (see
// core::robotsCacheFileName) and taken from there; nothing is kept when folder is empty. The
// robots.txt never delays the page beyond graceMs, nor beyond the options' total time limit.
PageAndRobots downloadPageAndRobots(const std::string& url, const DownloadOptions& options, const std::string& folder,
                                    long graceMs = kRobotsGraceMs);

} // namespace fetch
