// The off-screen document: link targets, rendered text, inner HTML, hostile structure.
#include "html/Document.h"
#include "html/TreeBounds.h"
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
        // Letter case is the page's own: another case is another address to the search.
        {"http://p.example/", "http://ME.example/Page", "http://ME.example/Page"},
        {"http://p.example/", "HTTP://me.example", "http://me.example/"},
        {"http://p.example/", "mailto:me@example.com", "mailto:me@example.com"},
        {"http://p.example/", "javascript:void(0)", "javascript:void(0)"},
        {"", "relative.html", "relative.html"},
        {"", "HTTP://me.example:80/a/../b", "http://me.example/b"},
        // What no strict parser takes is made into what a browser reports.
        {"http://p.example/dir/", "サイト.html", "http://p.example/dir/%E3%82%B5%E3%82%A4%E3%83%88.html"},
        {"http://p.example/dir/", "a\\b.html?x=\\y", "http://p.example/dir/a/b.html?x=\\y"},
        {"http://p.example/", "/p?q=a b#f g#h", "http://p.example/p?q=a%20b#f%20g%23h"},
        {"http://p.example/", "100%.html?a=%zz", "http://p.example/100%.html?a=%zz"},
        {"http://p.example/", "/a|b^c[d]{e}`f\"g", "http://p.example/a|b^c[d]%7Be%7D%60f%22g"},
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

// Pages the parser would turn into a tree growing with the square of their size: formatting
// elements left open, each with attributes of its own, re-created at every paragraph or list item;
// and elements nested ever deeper. The tree stays small and the links are all found.
TEST(Document, FormattingLeftOpenAndDeepNestingCostAtMostABoundedTree) {
    std::string formatting;
    for (int i = 0; formatting.size() < 16 * 1024; ++i)
        formatting += i % 2 ? "<p><b class=c" + colour(i) + ">x" : "<li><font color=#" + colour(i) + ">y";
    formatting += "<a href='http://me.example/'>end</a>";
    std::string list = "<ul>";
    for (int i = 0; i < 1000; ++i)
        list += "<li><font color=\"#" + colour(i) + "\"><a href=\"http://s" + std::to_string(i) + ".example/\">site " +
                std::to_string(i) + "</a>\n";
    std::string divs = "<a href='http://me.example/'>";
    while (divs.size() < 1024 * 1024) divs += "<div>";
    divs += "end";
    const struct {
        const char* what;
        const std::string& page;
        size_t anchors;
    } cases[] = {
        {"16 kB of paragraphs and list items, each with a <b> or <font> never closed", formatting, 1},
        {"1,000 list items, each with a <font> never closed", list, 1000},
        {"1 MB of unclosed <div>s", divs, 1},
    };
    for (const auto& c : cases) {
        const size_t before = heapInUse();
        html::Document doc(c.page, "http://p.example/");
        const size_t tree = heapInUse() - before;
        EXPECT_LT(tree, 32u * 1024 * 1024) << c.what;
        const auto a = doc.anchors();
        ASSERT_EQ(a.size(), c.anchors) << c.what;
        EXPECT_EQ(a.back().href, c.anchors == 1 ? "http://me.example/" : "http://s999.example/") << c.what;
        EXPECT_EQ(a.back().text, c.anchors == 1 ? "end" : "site 999") << c.what;
    }
}

// A link collection of one small table per site, each last cell left open: the table's end tag
// closes the cell, so the model's depth does not grow with the tables and nothing is left out.
TEST(Document, TablesEndedWithACellOpenStayAsWritten) {
    std::string page = "<html><body><table><tr><td>";
    for (int i = 0; i < 600; ++i)
        page += "<table><tr><td><a href='http://s" + std::to_string(i) + ".example/'>site</a><td>text</table>\n";
    page += "</table></body></html>";
    EXPECT_FALSE(html::boundedMarkup(page).has_value());
}

TEST(Document, BinaryAndBrokenInputParses) {
    std::string junk;
    for (int i = 0; i < 200'000; ++i) junk += static_cast<char>((i * 7919) % 256);
    html::Document doc(junk + "<a href='http://me.example/'>ok</a>", "http://p/");
    ASSERT_FALSE(doc.anchors().empty());
    EXPECT_EQ(doc.anchors().back().text, "ok");
}

} // namespace
