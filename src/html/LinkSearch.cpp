/*
 * Runs the link searches over anchor records, taken either from a vector held whole or from a
 * Document that builds one record at a time. FirstSearch and SecondSearch each keep their answer
 * in linkText and rel, and the two run templates feed them anchors through step() until it returns
 * false. The worker path runs the first search and falls back to the name search only when the
 * first found nothing. probeScan collects items with its own first pass, runs the name search over
 * `a` elements only when nothing was collected, then chooses among the items. Every own URL passes
 * through ownUrlAsReported before any comparison.
 */
#include "html/LinkSearch.h"

#include "core/Pattern.h"
#include "core/TextCodec.h"
#include "html/Url.h"

namespace html {
namespace {

bool linksToOwnSite(const AnchorRecord& a, std::string_view ownUrl) {
    // Most own URLs hold no pattern character; then the pattern is a plain prefix test.
    if (ownUrl.find_first_of("*?#[") == std::string_view::npos) return a.href.compare(0, ownUrl.size(), ownUrl) == 0;
    // A trailing "*" turns the own URL pattern into a prefix match on the target.
    return core::patternMatch(a.href, std::string(ownUrl) + "*");
}

bool contains(std::string_view text, std::string_view name) {
    // The name may sit anywhere in the text, and its own pattern characters keep their meaning.
    return core::patternMatch(text, "*" + std::string(name) + "*");
}

// The test runs on the lower-cased serialised markup, so "<IMG" counts, and an img anywhere among
// the children counts, not just the first child.
bool isImageLink(const AnchorRecord& a) { return core::toLowerAscii(a.innerHtml).find("<img") != std::string::npos; }

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

} // namespace

std::string nameMarker(bool inText, std::string_view target) {
    std::u32string t = core::toU32(target);
    // The cut counts code points, not bytes, so a multibyte character is never split; a
    // 45-character target keeps its characters 15 to 44.
    if (t.size() > 30) t = t.substr(t.size() - 30);
    return std::string(inText ? "#ST_…" : "#SH_…") + core::fromU32(t);
}

namespace {

// Each search takes anchors one at a time; step() returns false once the search is decided.
struct FirstSearch {
    std::string_view ownUrl;
    std::string linkText;
    std::string rel; // of the anchor that last set linkText
    bool step(const AnchorRecord& a) {
        if (!a.hasHref || !linksToOwnSite(a, ownUrl)) return true;
        if (!core::trimSpaces(a.text).empty()) {
            linkText = a.text;
            rel = a.rel;
            return false;
        }
        // An image link never ends the search, so a later link with visible text still replaces
        // whatever an image link wrote.
        if (!isImageLink(a)) return true;
        bool wrote = false;
        // Each non-blank alt overwrites linkText, so across all image links the last non-blank alt
        // seen wins.
        for (const auto& alt : a.childAlts) {
            std::string t = core::trimSpaces(alt);
            if (!t.empty()) {
                linkText = "#B_" + t;
                wrote = true;
            }
        }
        // A bare "#B_" is written only while nothing is set yet, so it never hides an earlier alt.
        if (linkText.empty()) {
            linkText = "#B_";
            wrote = true;
        }
        // rel moves only with a write; an image link with no alt after an earlier hit leaves that
        // hit's rel in place.
        if (wrote) rel = a.rel;
        return true;
    }
};

struct SecondSearch {
    const std::vector<std::string>& names;
    AnchorSet set;
    std::string linkText;
    std::string rel;
    bool step(const AnchorRecord& a) {
        // Links means any anchor with a target, `a` or `area`; AElements means every `a` element,
        // with or without href.
        if (set == AnchorSet::Links ? !a.hasHref : a.tagName != "a") return true;
        for (const auto& name : names) {
            if (contains(a.text, name)) {
                linkText = nameMarker(true, a.href);
                rel = a.rel;
                return false;
            }
            if (contains(a.innerHtml, name)) {
                linkText = nameMarker(false, a.href);
                rel = a.rel;
                return false;
            }
        }
        return true;
    }
};

template <class Search>
std::string run(Search search, const std::vector<AnchorRecord>& anchors) {
    for (const auto& a : anchors)
        if (!search.step(a)) break;
    return search.linkText;
}

template <class Search>
WorkerHit run(Search search, const Document& doc, const Document::AnchorFilter& wanted = {}) {
    doc.forEachAnchor([&](const AnchorRecord& a) { return search.step(a); }, wanted);
    return {std::move(search.linkText), std::move(search.rel)};
}

} // namespace

std::string workerFirstSearch(const std::vector<AnchorRecord>& anchors, std::string_view ownUrl) {
    // Targets come with their host as a browser reports it; the own URL is typed either way.
    const std::string own = ownUrlAsReported(ownUrl);
    return run(FirstSearch{own, {}, {}}, anchors);
}

std::string secondSearch(const std::vector<AnchorRecord>& anchors, const std::vector<std::string>& names,
                         AnchorSet set) {
    return run(SecondSearch{names, set, {}, {}}, anchors);
}

WorkerHit workerHit(const Document& doc, std::string_view ownUrl, const std::vector<std::string>& names) {
    const std::string own = ownUrlAsReported(ownUrl);
    // Only links to the own site need their text and markup in the first search.
    WorkerHit hit = run(FirstSearch{own, {}, {}}, doc,
                        [&](const AnchorRecord& a) { return a.hasHref && linksToOwnSite(a, own); });
    // The name search replaces the whole hit, rel included. It runs unfiltered, because a name can
    // match a link to any site.
    if (hit.linkText.empty() && !names.empty()) hit = run(SecondSearch{names, AnchorSet::Links, {}, {}}, doc);
    return hit;
}

std::string workerLinkText(const Document& doc, std::string_view ownUrl, const std::vector<std::string>& names) {
    return workerHit(doc, ownUrl, names).linkText;
}

std::string workerLinkText(const std::vector<AnchorRecord>& anchors, std::string_view ownUrl,
                           const std::vector<std::string>& names) {
    std::string text = workerFirstSearch(anchors, ownUrl);
    if (text.empty()) text = secondSearch(anchors, names, AnchorSet::Links);
    return text;
}

ProbeResult probeScan(const std::vector<AnchorRecord>& anchors, std::string_view ownUrl,
                      const std::vector<std::string>& names) {
    ProbeResult r;
    const std::string own = ownUrlAsReported(ownUrl);
    for (const auto& a : anchors) {
        // Only `a` elements are walked here; `area` links never count in the probe.
        if (a.tagName != "a" || !linksToOwnSite(a, own)) continue;
        if (isImageLink(a)) {
            const bool firstIsImage = core::toLowerAscii(a.firstChildName) == "img";
            // Only an image link whose first child is an image collects anything, and only when
            // nothing has been collected yet; an empty alt gives a bare "#B_".
            if (firstIsImage && r.collected.empty()) r.collected.push_back("#B_" + a.firstChildAlt);
        } else {
            // Trimmed text that comes out empty is still collected, which makes found() true and
            // keeps the name search from running.
            r.collected.push_back(core::trimSpaces(a.text));
        }
    }
    if (r.collected.empty()) {
        std::string hit = secondSearch(anchors, names, AnchorSet::AElements);
        if (!hit.empty()) r.collected.push_back(hit);
    }
    for (const auto& item : r.collected)
        if (!item.empty() && !startsWith(item, "#B_")) {
            r.chosen = item;
            return r;
        }
    for (const auto& item : r.collected)
        if (startsWith(item, "#B_")) {
            r.chosen = item;
            break;
        }
    return r;
}

} // namespace html
