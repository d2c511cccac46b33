// The link searches over the anchor snapshot of small partner pages (tests/data/html).
#include "core/TextCodec.h"
#include "html/Document.h"
#include "html/LinkSearch.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

html::Document documentOf(const std::string& file, const std::string& pageUrl) {
    auto bytes = core::readFileBytes(testing_support::testData("html/" + file));
    EXPECT_TRUE(bytes) << file;
    return html::Document(bytes.value_or(""), pageUrl);
}

std::vector<html::AnchorRecord> anchorsOf(const std::string& file, const std::string& pageUrl) {
    return documentOf(file, pageUrl).anchors();
}

struct SearchCase {
    const char* file;
    const char* pageUrl;
    const char* ownUrl;
    const char* worker;      // the worker's link text
    const char* probeChosen; // the single-site probe's chosen text
};

const std::vector<std::string> kNames = {"存在しない名前", "サイト名"};

const SearchCase kCases[] = {
    // A text link anywhere wins; its rendered text keeps one blank at each end.
    {"image_then_text.html", "http://p.example/", "http://me.example/", " 私の　サイト ", "私の　サイト"},
    // Image links only: the last alt for the worker, the first image's alt for the probe.
    {"two_images.html", "http://p.example/", "http://me.example/", "#B_二番目", "#B_ 最初 "},
    {"images_no_alt.html", "http://p.example/", "http://me.example/", "#B_", "#B_"},
    // The engine reports the bare root address with its slash.
    {"bare_address.html", "http://p.example/", "http://me.example/", "bare", "bare"},
    {"other_scheme.html", "http://p.example/", "http://me.example/", "", ""},
    // The host is compared as the engine reports it, in lower case; the path keeps its letter case.
    {"other_case.html", "http://p.example/", "http://me.example/", "upper path", "upper path"},
    {"other_case.html", "http://p.example/", "http://me.example/dir/", "upper host", "upper host"},
    {"other_case.html", "http://p.example/", "HTTP://Me.Example/DIR/", "upper path", "upper path"},
    {"other_case.html", "http://p.example/", "http://me.example/Dir/", "", ""},
    // A Japanese host name is reported in punycode; the own URL may be typed either way, with
    // full-width letters and "。" too.
    {"japanese_host.html", "http://p.example/", "http://日本語.jp/", "日本語の名前", "日本語の名前"},
    {"japanese_host.html", "http://p.example/", "http://xn--wgv71a119e.jp/", "日本語の名前", "日本語の名前"},
    {"japanese_host.html", "http://p.example/", "http://日本語。ＪＰ", "日本語の名前", "日本語の名前"},
    {"japanese_host.html", "http://p.example/", "http://日本.jp/", "", ""},
    {"punycode_host.html", "http://p.example/", "http://日本語.jp/", "punycode", "punycode"},
    {"below_root.html", "http://p.example/", "http://me.example/", "below", "below"},
    // Pattern characters of the own URL keep their meaning: "?" any character, "#" a digit.
    {"below_root.html", "http://p.example/", "http://me.example/dir/page.html?x=#", "below", "below"},
    {"below_root.html", "http://p.example/", "http://me.example/dir/page.html?x=[!1]", "", ""},
    // Relative targets resolve against <base href>, else against the page's own address.
    {"base_href.html", "http://p.example/a/b.html", "http://me.example/links", "relative", "relative"},
    {"relative_to_page.html", "http://me.example/sub/page.html", "http://me.example/", "home", "home"},
    {"relative_to_page.html", "http://p.example/sub/page.html", "http://me.example/", "", ""},
    // Own site names: in the rendered text, else only in the inner HTML.
    {"name_in_text.html", "http://p.example/", "http://me.example/", "#ST_…ery/long/path/to/the/page.html",
     "#ST_…ery/long/path/to/the/page.html"},
    {"name_in_html.html", "http://p.example/", "http://me.example/", "#SH_…http://partner.example/short",
     "#SH_…http://partner.example/short"},
    // Block boundaries and <br> are line breaks of the rendered text.
    {"nested_text.html", "http://p.example/", "http://me.example/", "一行目\n二行目\n三行目", "一行目\n二行目\n三行目"},
    // The worker walks links only; the probe walks every `a` element, targets or not.
    {"no_href.html", "http://p.example/", "http://me.example/", "#ST_…http://partner.example/p", "#ST_…"},
    // An `area` is a link of the worker; the probe looks at `a` elements only.
    {"area_link.html", "http://p.example/", "http://me.example/", "#B_画像", "#B_画像"},
};

TEST(LinkSearch, WorkerAndProbeOverFixturePages) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + " own " + c.ownUrl);
        const auto anchors = anchorsOf(c.file, c.pageUrl);
        EXPECT_EQ(html::workerLinkText(anchors, c.ownUrl, kNames), c.worker);
        // The worker itself walks the document, one anchor record at a time.
        EXPECT_EQ(html::workerLinkText(documentOf(c.file, c.pageUrl), c.ownUrl, kNames), c.worker);
        EXPECT_EQ(html::probeScan(anchors, c.ownUrl, kNames).chosen, c.probeChosen);
    }
}

TEST(LinkSearch, ProbeCollectsEveryOwnLinkButOnlyTheFirstBanner) {
    const auto anchors = anchorsOf("image_then_text.html", "http://p.example/");
    const auto r = html::probeScan(anchors, "http://me.example/", kNames);
    EXPECT_EQ(r.collected, (std::vector<std::string>{"#B_バナー", "私の　サイト"}));

    // A link to the own site with neither text nor image still counts as found, with nothing chosen.
    html::Document empty("<a href='http://me.example/'> </a><a href='x'>サイト名</a>", "http://p.example/");
    const auto e = html::probeScan(empty.anchors(), "http://me.example/", kNames);
    EXPECT_TRUE(e.found());
    EXPECT_EQ(e.chosen, "");
    EXPECT_EQ(html::workerLinkText(empty.anchors(), "http://me.example/", kNames), "#ST_…http://p.example/x");
}

TEST(LinkSearch, NamesArePatternsTriedInFileOrderPerLink) {
    html::Document doc("<a href='http://a.example/'>ab1</a><a href='http://b.example/'>xyz</a>", "http://p.example/");
    const auto anchors = doc.anchors();
    EXPECT_EQ(html::secondSearch(anchors, {"xyz", "ab#"}, html::AnchorSet::Links), "#ST_…http://a.example/");
    EXPECT_EQ(html::secondSearch(anchors, {"[!a]b1"}, html::AnchorSet::Links), "");
    EXPECT_EQ(html::secondSearch(anchors, {}, html::AnchorSet::Links), "");
}

TEST(LinkSearch, MarkerKeepsTheLastThirtyCharacters) {
    EXPECT_EQ(html::nameMarker(true, "http://x/"), "#ST_…http://x/");
    // Characters, not bytes: a multibyte target is never cut inside a character.
    const std::string target = "http://例え.example/" + std::string(25, 'a') + "日本語";
    EXPECT_EQ(html::nameMarker(false, target), "#SH_…e/" + std::string(25, 'a') + "日本語");
}

} // namespace
