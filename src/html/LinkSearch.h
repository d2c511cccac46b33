#pragma once
// The link searches over the anchor snapshot of a partner page: the link-check worker's first
// search, the single-site probe's own first search, and the second search (own site names) both
// share. Own URL and site names are wildcard patterns: their pattern characters keep their meaning.
// The own URL's scheme and host are compared as link targets are reported (lower case, punycode),
// so that an own URL typed with a Japanese host name or in capitals finds its links; the path's
// letter case counts.
#include "html/Document.h"

#include <string>
#include <string_view>
#include <vector>

namespace html {

// "#ST_…" / "#SH_…" + the last 30 characters of target (the whole target when shorter).
std::string nameMarker(bool inText, std::string_view target);

// The worker's first search over the links (`a`/`area` with a target): the first link to the own
// site with visible text gives its rendered text; otherwise image links give "#B_" + the last
// non-blank child alt seen ("#B_" without one). Empty when there is no link to the own site.
std::string workerFirstSearch(const std::vector<AnchorRecord>& anchors, std::string_view ownUrl);

// Which anchors a second search walks: the worker walks links, the probe walks `a` elements.
enum class AnchorSet { Links, AElements };

// The own-site-name search: the first anchor whose rendered text (pattern "*name*") or else inner
// HTML contains one of the names, tried in order per anchor. Empty when none.
std::string secondSearch(const std::vector<AnchorRecord>& anchors, const std::vector<std::string>& names,
                         AnchorSet set);

// The whole worker search: first search, then the second when the first found nothing.
std::string workerLinkText(const std::vector<AnchorRecord>& anchors, std::string_view ownUrl,
                           const std::vector<std::string>& names);
// The same over a document, building one anchor record at a time (a large page's snapshot is
// never held whole).
std::string workerLinkText(const Document& doc, std::string_view ownUrl, const std::vector<std::string>& names);

// The worker's answer with the link it comes from: the anchor that last set the text (for image
// links, the one whose alt is reported; for "#B_" alone, the first image link).
struct WorkerHit {
    std::string linkText;
    std::string rel; // that anchor's rel attribute as written; empty when nothing was found
};
WorkerHit workerHit(const Document& doc, std::string_view ownUrl, const std::vector<std::string>& names);

// The single-site probe's scan: every item collected in order, and the text it chooses.
struct ProbeResult {
    std::vector<std::string> collected;
    std::string chosen;
    bool found() const { return !collected.empty(); }
};
// Its first search walks `a` elements: an image link collects "#B_" + the first child's alt when
// the first child is an image and nothing was collected yet; any other link to the own site
// collects its rendered text, trimmed (possibly empty). The second search runs when nothing was
// collected. The chosen text is the first non-empty item that is not a banner marker, else the
// banner marker.
ProbeResult probeScan(const std::vector<AnchorRecord>& anchors, std::string_view ownUrl,
                      const std::vector<std::string>& names);

} // namespace html
