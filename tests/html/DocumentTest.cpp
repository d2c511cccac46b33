// The off-screen document: link targets, rendered text, inner HTML, hostile structure.
#include "html/Document.h"
#include "html/LinkSearch.h"
#include "html/Url.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <malloc.h>

#include <gtest/gtest.h>

namespace {

html::AnchorRecord onlyAnchor(const std::string& page, const std::string& url = "http://p.example/dir/page.html") {
    html::Document doc(page, url);
    auto a = doc.anchors();
    EXPECT_EQ(a.size(), 1u);
    return a.empty() ? html::AnchorRecord{} : a.front();
}

TEST(Url, ResolvesAsABrowserReportsTargets) {
    struct {
        const char* base;
        const char* ref;
        const char* expected;
    } cases[] = {
        {"http://p.example/dir/page.html", "http://me.example", "http://me.example/"},
        {"http://p.example/dir/page.html", "other.html", "http://p.example/dir/other.html"},
        {"http://p.example/dir/page.html", "../up/./x.html", "http://p.example/up/x.html"},
        {"http://p.example/dir/page.html", "//cdn.example/a", "http://cdn.example/a"},
        {"https://p.example/dir/page.html?q=1", "?q=2", "https://p.example/dir/page.html?q=2"},
        {"http://p.example/dir/page.html?q=1#top", "#frag", "http://p.example/dir/page.html?q=1#frag"},
        {"http://p.example/dir/page.html?q=1#top", "", "http://p.example/dir/page.html?q=1"},
        {"http://p.example:80/", "a b", "http://p.example/a%20b"},
        {"http://p.example/", "  \thttp://me.example/x\n ", "http://me.example/x"},
        // The host is reported in lower case; the path's letter case is the page's own.
        {"http://p.example/", "http://ME.example/Page", "http://me.example/Page"},
        {"http://p.example/", "HTTP://me.example", "http://me.example/"},
        {"http://p.example/", "mailto:me@example.com", "mailto:me@example.com"},
        {"http://p.example/", "javascript:void(0)", "javascript:void(0)"},
        {"", "relative.html", "relative.html"},
        {"", "HTTP://me.example:80/a/../b", "http://me.example/b"},
        // What no strict parser takes is made into what a browser reports.
        {"http://p.example/dir/", "サイト.html", "http://p.example/dir/%E3%82%B5%E3%82%A4%E3%83%88.html"},
        {"http://p.example/dir/", "a\\b.html?x=\\y", "http://p.example/dir/a/b.html?x=\\y"},
        {"http://p.example/", "/p?q=a b#f g#h", "http://p.example/p?q=a%20b#f%20g#h"},
        {"http://p.example/", "100%.html?a=%zz", "http://p.example/100%.html?a=%zz"},
        {"http://p.example/", "/a|b^c[d]{e}`f\"g", "http://p.example/a|b%5Ec[d]%7Be%7D%60f%22g"},
        {"http://p.example/", "/%5B%7e%20%25", "http://p.example/%5B%7e%20%25"},
        {"http://p.example/", "http://[::1]:8080/x", "http://[::1]:8080/x"},
        {"http://p.example/", "https://h:443", "https://h/"},
        {"http://p.example/", "http://h:8080?q", "http://h:8080/?q"},
        // A ":" before the first "/" is a scheme only after a valid scheme name.
        {"http://h/d/p.html", "memo_2005:1.html", "http://h/d/memo_2005:1.html"},
        {"http://h/d/p.html", "1st:page.html", "http://h/d/1st:page.html"},
        {"http://h/d/p.html", ":x.html", "http://h/d/:x.html"},
        {"http://h/d/p.html", "a_b:c/d:e.html?f:g", "http://h/d/a_b:c/d:e.html?f:g"},
        {"http://h/d/p.html", "x/a_b:c.html", "http://h/d/x/a_b:c.html"},
        {"http://h/d/p.html", "memo2005:1.html", "memo2005:1.html"},
        {"", "memo_2005:1.html", "memo_2005:1.html"},
    };
    for (const auto& c : cases) EXPECT_EQ(html::resolveUrl(c.base, c.ref), c.expected) << c.base << " + " << c.ref;
}

TEST(Document, AnchorRecordCarriesWhatTheSearchesRead) {
    const auto a = onlyAnchor("<p><a href='x.html' title=t>\n <img src=a.gif alt=' one '>"
                              "<b>Bold</b>&amp; <span alt=two>text</span>\n</a></p>");
    EXPECT_EQ(a.tagName, "a");
    EXPECT_TRUE(a.hasHref);
    EXPECT_EQ(a.href, "http://p.example/dir/x.html");
    EXPECT_EQ(a.text, " Bold& text ");
    EXPECT_EQ(a.innerHtml, "\n <img src=\"a.gif\" alt=\" one \"><b>Bold</b>&amp; <span alt=\"two\">text</span>\n");
    EXPECT_EQ(a.firstChildName, "IMG");
    EXPECT_EQ(a.firstChildAlt, " one ");
    EXPECT_EQ(a.childAlts, (std::vector<std::string>{" one ", "two"}));
}

TEST(Document, RenderedTextSkipsWhatIsNotShown) {
    const auto a = onlyAnchor("<a href=x><script>var s='<b>no</b>';</script><style>b{}</style>"
                              "Shown<noscript>hidden</noscript>&nbsp;<textarea>no</textarea></a>");
    EXPECT_EQ(a.text, "Shown\u00A0");
    EXPECT_EQ(a.innerHtml.find("<script>var s='<b>no</b>';</script>"), 0u) << "script text is not escaped";
}

TEST(Document, BaseHrefAndEmptyPages) {
    html::Document doc("<base href='/root/'><a href=x>x</a>", "http://p.example/a/b.html");
    EXPECT_EQ(doc.baseUrl(), "http://p.example/root/");
    EXPECT_EQ(doc.anchors().at(0).href, "http://p.example/root/x");
    // A base no browser can parse leaves the page's address as the base.
    html::Document broken("<base href='http://[broken/'><a href=x>x</a>", "http://p.example/a/b.html");
    EXPECT_EQ(broken.baseUrl(), "http://p.example/a/b.html");
    EXPECT_EQ(broken.anchors().at(0).href, "http://p.example/a/x");
    EXPECT_TRUE(html::Document("", "http://p/").isEmpty());
    EXPECT_TRUE(html::Document("  \r\n <html><head></head><body> </body></html>", "http://p/").isEmpty());
    EXPECT_FALSE(html::Document("<title>t</title>", "http://p/").isEmpty());
    EXPECT_FALSE(html::Document("x", "http://p/").isEmpty());
}

TEST(Document, TitleAndMetaDescription) {
    html::Document doc("<html><head><title>\n  私の  ページ </title><meta name=keywords content=k>"
                       "<META NAME=Description CONTENT='説明文'></head></html>",
                       "http://p/");
    EXPECT_EQ(doc.title(), "私の ページ");
    EXPECT_EQ(doc.metaContent("description"), "説明文");
    EXPECT_EQ(doc.metaContent("author"), "");
}

// Pages nested far deeper than any stack allows: parsed, searched and freed without recursion.
TEST(Document, DeepNestingDoesNotOverflowTheStack) {
    for (int depth : {10'000, 200'000}) {
        std::string page = "<a href='http://me.example/'>";
        for (int i = 0; i < depth; ++i) page += "<span>";
        page += "deep";
        html::Document doc(page, "http://p/");
        const auto a = doc.anchors();
        ASSERT_EQ(a.size(), 1u);
        // Text buried deeper than the per-anchor walk budget is cut, like an over-long text.
        if (depth == 10'000) {
            EXPECT_EQ(a[0].text, "deep");
        }
        EXPECT_LE(a[0].innerHtml.size(), html::Document::kAnchorTextLimit);
    }
}

// Anchors nested through table cells: every record is built, each one capped.
TEST(Document, NestedAnchorsStayBounded) {
    std::string page;
    for (int i = 0; i < 3000; ++i) page += "<a href='/l" + std::to_string(i) + "'>" + std::string(100, 'x') + "<table><tr><td>";
    html::Document doc(page, "http://p/");
    const auto a = doc.anchors();
    ASSERT_EQ(a.size(), 3000u);
    EXPECT_EQ(a.back().href, "http://p/l2999");
    EXPECT_EQ(a.back().text, std::string(100, 'x'));
    size_t total = 0;
    for (const auto& r : a) {
        EXPECT_LE(r.innerHtml.size(), html::Document::kAnchorTextLimit);
        total += r.innerHtml.size() + r.text.size();
    }
    EXPECT_LE(total, html::Document::kSnapshotBudget + 3000 * 2 * html::Document::kAnchorTextLimit);

}

// Heap in use, to see what a parse keeps.
size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

std::string colour(int i) {
    char b[8];
    std::snprintf(b, sizeof b, "%06x", static_cast<unsigned>(i * 2654435761u) & 0xffffffu);
    return b;
}

std::string repeated(const std::string& head, const std::string& unit, size_t size, const std::string& tail = {}) {
    std::string page = head;
    page.reserve(size + tail.size() + unit.size());
    while (page.size() < size) page += unit;
    return page + tail;
}

// Pages that make the parser's cost grow faster than their size (scope checks through deep
// stacks, raw text inside a select, attributes compared with every earlier one, self-closing
// markup breaking out of SVG, formatting re-created at every block) and pages that an earlier
// model of the parser read wrongly. Whatever the parser does with them, the tree never takes more
// than the budget, a link back the parser sees is found, and none is made up.
TEST(Document, HostilePagesCostAtMostTheBudgetAndKeepTheirLinks) {
    const std::string own = "http://me.example/";
    const std::string link = "<a href='http://me.example/'>me</a>";
    std::string attributes = "<div";
    for (int i = 0; attributes.size() < 1024 * 1024; ++i) attributes += " a" + std::to_string(i) + "=x";
    attributes += ">";
    std::string svgBreakOut = link;
    for (int i = 0; svgBreakOut.size() < 12 * 1024; ++i) svgBreakOut += "<svg><b id=" + std::to_string(i) + "/>";
    while (svgBreakOut.size() < 24 * 1024) svgBreakOut += "<p>x";
    std::string fonts;
    for (int i = 0; i < 1700; ++i) fonts += "<li><font color=#" + colour(i) + "><a>";
    std::string selectFormatting = "<select>";
    for (int i = 0; i < 32; ++i) selectFormatting += "<b>";
    selectFormatting += "</select>";
    for (int i = 0; i < 1700; ++i) selectFormatting += "<p>x";
    const struct {
        const char* what;
        std::string page;
        const char* found; // what the search reports; "" when the page has no link back
    } cases[] = {
        {"<li><ul></li> repeated", repeated(link, "<li><ul></li>", 1024 * 1024), "me"},
        {"<select><style><input> then <div>s", repeated(link + "<select><style><input>", "<div>", 1024 * 1024), "me"},
        {"one element with a hundred thousand attributes", link + attributes, "me"},
        {"<svg><b id=N/> then <p>x", svgBreakOut, "me"},
        {"<svg><div/> repeated", repeated(link, "<svg><div/>", 1024 * 1024), "me"},
        {"520 <div>s then <plaintext> before the link", repeated("", "<div>", 520 * 5, "<plaintext>" + link), ""},
        {"1,700 <li><font><a> left open, then the link", fonts + link, "me"},
        {"formatting inside a select, 1,700 <p>x, then a misnested link",
         selectFormatting + "<b><a href='http://me.example/'>me</b></a>", "me"},
    };
    for (const auto& c : cases) {
        const size_t before = heapInUse();
        html::Document doc(c.page, "http://p.example/");
        const size_t kept = heapInUse() - before;
        EXPECT_LT(kept, html::ParseBudget::forPage(c.page.size()).heapBytes + 4 * c.page.size()) << c.what;
        EXPECT_EQ(html::workerLinkText(doc, own, {}), c.found) << c.what << (doc.readRoughly() ? " (read roughly)" : "");
    }
}

// Past its budget a page is read by a scan of its tags, which keeps what the parser shows and
// nothing it hides; a page within the budget is the parser's own.
TEST(Document, PastTheBudgetThePageIsReadRoughlyAsTheParserWouldShowIt) {
    const std::string page =
        "<!doctype html><html><head><title>T &amp; <b>x</b></title><base href='/dir/'>"
        "<meta name=Description content='説明 &quot;q&quot;'><meta name=robots content=noindex></head><body>"
        "<!-- <a href='/commented'>c</a> --><!--><a href=one>1 &lt; 2</a>"
        "<script>document.write('<a href=\"/script\">s</a>')</script>"
        "<template><a href='/template'>t</a></template>"
        "<select><option><a href='/select'>o</a></option></select>"
        "<textarea><a href='/textarea'>x</a></textarea>"
        "<svg><a href='/svg'>v</a><![CDATA[<a href='/cdata'>]]></svg>"
        "<a href=two rel=nofollow HREF=ignored>ねこ<span>の</span><img alt=部屋 src=b.gif><br>二行目</a>"
        "<a name=anchor>no target</a><map><area href=three></map>"
        "<svg><p><a href=four>after svg</a>"
        "<plaintext><a href='/plaintext'>p</a>";
    html::Document whole(page, "http://p.example/");
    html::Document rough(page, "http://p.example/", html::ParseBudget{1024, 1500});
    ASSERT_FALSE(whole.readRoughly());
    ASSERT_TRUE(rough.readRoughly());
    EXPECT_FALSE(rough.isEmpty());
    for (const html::Document* doc : {&whole, &rough}) {
        const char* how = doc == &whole ? "whole" : "rough";
        EXPECT_EQ(doc->title(), "T & <b>x</b>") << how;
        EXPECT_EQ(doc->baseUrl(), "http://p.example/dir/") << how;
        EXPECT_EQ(doc->metaContent("description"), "説明 \"q\"") << how;
        EXPECT_EQ(doc->metaContent("robots"), "noindex") << how;
        const auto a = doc->anchors();
        std::vector<std::string> hrefs;
        for (const auto& r : a) hrefs.push_back(r.hasHref ? r.href : "-");
        EXPECT_EQ(hrefs, (std::vector<std::string>{"http://p.example/dir/one", "http://p.example/dir/two", "-",
                                                   "http://p.example/dir/three", "http://p.example/dir/four"}))
            << how;
        if (a.size() < 2) continue;
        EXPECT_EQ(a[0].text, "1 < 2") << how;
        EXPECT_EQ(a[1].rel, "nofollow") << how;
        EXPECT_EQ(a[1].childAlts, std::vector<std::string>{"部屋"}) << how;
        EXPECT_EQ(a[1].text, "ねこの\n二行目") << how;
    }
}

// The page's heap budget holds the tree of an ordinary link list of any size up to what a
// download may be (the time allowed here is generous: what is tested is the memory).
TEST(Document, LargeOrdinaryPagesAreParsedWhole) {
    for (size_t size : {16u * 1024, 256u * 1024, 1024u * 1024, 4u * 1024 * 1024}) {
        std::string list = "<ul>";
        for (int i = 0; list.size() < size; ++i)
            list += "<li><font color=\"#" + colour(i) + "\"><a href=\"http://s" + std::to_string(i) + ".example/\">site " +
                    std::to_string(i) + "</a></font>\n";
        html::Document doc(list, "http://p.example/", html::ParseBudget{html::ParseBudget::forPage(list.size()).heapBytes, 600'000});
        EXPECT_FALSE(doc.readRoughly()) << size;
        EXPECT_EQ(doc.anchors().back().text.rfind("site ", 0), 0u) << size;
    }
}

// A link collection of one small table per site, each last cell left open: an ordinary page,
// parsed whole within the budget.
TEST(Document, TablesEndedWithACellOpenStayAsWritten) {
    std::string page = "<html><body><table><tr><td>";
    for (int i = 0; i < 600; ++i)
        page += "<table><tr><td><a href='http://s" + std::to_string(i) + ".example/'>site</a><td>text</table>\n";
    page += "</table></body></html>";
    html::Document doc(page, "http://p/");
    EXPECT_FALSE(doc.readRoughly());
    const auto a = doc.anchors();
    ASSERT_EQ(a.size(), 600u);
    EXPECT_EQ(a.back().href, "http://s599.example/");
}

TEST(Document, BinaryAndBrokenInputParses) {
    std::string junk;
    for (int i = 0; i < 200'000; ++i) junk += static_cast<char>((i * 7919) % 256);
    html::Document doc(junk + "<a href='http://me.example/'>ok</a>", "http://p/");
    ASSERT_FALSE(doc.anchors().empty());
    EXPECT_EQ(doc.anchors().back().text, "ok");
}

} // namespace
