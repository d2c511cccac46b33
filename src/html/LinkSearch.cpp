#include "html/LinkSearch.h"

#include "core/Pattern.h"
#include "core/TextCodec.h"

namespace html {
namespace {

bool linksToOwnSite(const AnchorRecord& a, std::string_view ownUrl) {
    return core::patternMatch(a.href, std::string(ownUrl) + "*");
}

bool contains(std::string_view text, std::string_view name) {
    return core::patternMatch(text, "*" + std::string(name) + "*");
}

bool isImageLink(const AnchorRecord& a) { return core::toLowerAscii(a.innerHtml).find("<img") != std::string::npos; }

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

} // namespace

std::string nameMarker(bool inText, std::string_view target) {
    std::u32string t = core::toU32(target);
    if (t.size() > 30) t = t.substr(t.size() - 30);
    return std::string(inText ? "#ST_…" : "#SH_…") + core::fromU32(t);
}

std::string workerFirstSearch(const std::vector<AnchorRecord>& anchors, std::string_view ownUrl) {
    std::string linkText;
    for (const auto& a : anchors) {
        if (!a.hasHref || !linksToOwnSite(a, ownUrl)) continue;
        if (!core::trimSpaces(a.text).empty()) return a.text;
        if (!isImageLink(a)) continue;
        for (const auto& alt : a.childAlts) {
            std::string t = core::trimSpaces(alt);
            if (!t.empty()) linkText = "#B_" + t;
        }
        if (linkText.empty()) linkText = "#B_";
    }
    return linkText;
}

std::string secondSearch(const std::vector<AnchorRecord>& anchors, const std::vector<std::string>& names,
                         AnchorSet set) {
    for (const auto& a : anchors) {
        if (set == AnchorSet::Links ? !a.hasHref : a.tagName != "a") continue;
        for (const auto& name : names) {
            if (contains(a.text, name)) return nameMarker(true, a.href);
            if (contains(a.innerHtml, name)) return nameMarker(false, a.href);
        }
    }
    return {};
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
    for (const auto& a : anchors) {
        if (a.tagName != "a" || !linksToOwnSite(a, ownUrl)) continue;
        if (isImageLink(a)) {
            const bool firstIsImage = core::toLowerAscii(a.firstChildName) == "img";
            if (firstIsImage && r.collected.empty()) r.collected.push_back("#B_" + a.firstChildAlt);
        } else {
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
