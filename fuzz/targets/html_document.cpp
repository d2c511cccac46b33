// A partner page as the link check, the probe and the web import read it: the document, its
// anchors, the link searches with the own address and site names, robots meta tags.
#include "FuzzTarget.h"

#include "exchange/WebImport.h"
#include "html/Document.h"
#include "html/LinkSearch.h"
#include "html/RobotsMeta.h"

namespace {

void run(std::string_view input) {
    const auto parts = fuzzing::splitParts(input, 3);
    const std::string ownUrl = parts[1].empty() ? "http://127.0.0.1/*" : std::string(parts[1].substr(0, 512));
    std::vector<std::string> names;
    for (auto rest = parts[2]; !rest.empty();) {
        const size_t nl = rest.find('\n');
        if (auto n = rest.substr(0, nl); !n.empty() && names.size() < 8) names.emplace_back(n.substr(0, 256));
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }

    html::Document doc(std::string(parts[0]), "http://127.0.0.1/dir/page.html?x=1");
    doc.isEmpty();
    doc.title();
    doc.metaContent("description");
    html::metaRobots(doc);
    html::workerHit(doc, ownUrl, names);

    std::vector<html::AnchorRecord> anchors;
    std::vector<exchange::PageLink> links;
    doc.forEachAnchor([&](const html::AnchorRecord& a) {
        if (anchors.size() < 2000) anchors.push_back(a);
        html::relTokens(a.rel);
        if (a.hasHref && links.size() < 2000)
            links.push_back({a.href, a.text, a.innerHtml, a.firstChildName, a.firstChildAlt, ""});
        return true;
    });
    html::probeScan(anchors, ownUrl, names);
    html::workerLinkText(anchors, ownUrl, names);
    exchange::importRows(links, "http://127.0.0.1/dir/page.html", true, true);

    // The same page past its budget: read by the scan of its tags, whatever it holds.
    html::Document rough(std::string(parts[0]), "http://127.0.0.1/dir/page.html?x=1", html::ParseBudget{1, 1500});
    if (!rough.readRoughly()) __builtin_trap();
    rough.title();
    html::metaRobots(rough);
    html::workerHit(rough, ownUrl, names);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The parse itself may take its budget before a page is read roughly (html::ParseBudget::forPage:
    // 300 ms and 16 MB at the least), so the fixed part sits above it.
    return fuzzing::judge({400, 24 * 1024 * 1024, 2048}, data, size, run);
}
