/*
 * Checks the web import from a page's link list to stored sites. importRows turns page links into
 * candidate rows, dropping some by two filters and taking banner names from image alt text.
 * importWebRows then writes the chosen rows into a site table, and calls a describe callback only
 * for rows whose name looks like an address. fetchDescription downloads a page from a loopback
 * server and fills a name and a comment, leaving both alone when the download fails. The database
 * tests need installDatabase and runSchemaCheck before any site is added. The fetch tests need
 * installPrograms and a data folder first.
 */
#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "core/Schema.h"
#include "exchange/WebImport.h"
#include "support/Fixture.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace exchange;
using testing_support::TempFolder;

TEST(WebImport, ListRowsAndFilters) {
    // The base address is the scheme and host with a trailing slash. An address with nothing after
    // its host comes back unchanged, with no slash added.
    EXPECT_EQ(importBaseAddress("http://www.example.jp/links/index.html"), "http://www.example.jp/");
    EXPECT_EQ(importBaseAddress("http://a.jp"), "http://a.jp");
    const std::vector<PageLink> links = {
        {"http://www.example.jp/self.html", "自分", "自分", "#text", "", ""},
        {"http://partner.jp/?id=1", "クエリ", "クエリ", "#text", "", ""},
        {"http://partner.jp/", "  相手  ", "相手", "#text", "", ""},
        {"http://banner.jp/", "", "<img src=\"b.gif\" alt=\"バナー\">", "IMG", "バナー", "http://banner.jp/b.gif"},
    };
    // With both filters on, the link on the page's own host and the link with a query are dropped,
    // leaving two rows. The name 相手 carries none of the blanks around the second field. The IMG
    // link is marked as a banner, named from its alt text and given the image's address.
    auto rows = importRows(links, "http://www.example.jp/links/", true, true);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "相手");
    EXPECT_FALSE(rows[0].banner);
    EXPECT_TRUE(rows[1].banner);
    EXPECT_EQ(rows[1].name, "バナー");
    EXPECT_EQ(rows[1].bannerUrl, "http://banner.jp/b.gif");
    // With both filters off nothing is dropped, and all four links become rows.
    EXPECT_EQ(importRows(links, "http://www.example.jp/links/", false, false).size(), 4u);
    // A Japanese host: page address and links both as the engine spells them, in punycode.
    const std::vector<PageLink> idn = {
        {"http://xn--wgv71a119e.jp/self.html", "自分", "自分", "#text", "", ""},
        {"http://partner.jp/", "相手", "相手", "#text", "", ""},
    };
    // The page address and its own link are compared as the encoded host is written, so only the
    // partner link is left.
    auto idnRows = importRows(idn, "http://xn--wgv71a119e.jp/links/", true, true);
    ASSERT_EQ(idnRows.size(), 1u);
    EXPECT_EQ(idnRows[0].url, "http://partner.jp/");
    // A host with a path and query counts as an address even without a scheme. Japanese text, or
    // text with a blank in it, does not.
    EXPECT_TRUE(looksLikeAddress("www.example.jp/a?b=c"));
    EXPECT_FALSE(looksLikeAddress("日本語のサイト"));
    EXPECT_FALSE(looksLikeAddress("two words"));
}

TEST(WebImport, ImportSkipsExcludedAndRegisteredAddresses) {
    TempFolder dir;
    dir.installDatabase();
    auto db = core::Database::open(dir.file("link.mdb"));
    core::runSchemaCheck(*db);
    testing_support::SiteSpec known;
    known.id = 1;
    known.url = "http://KNOWN.jp/";
    testing_support::addSite(*db, "TopSiteMaster", known);
    std::vector<ImportRow> rows(5);
    rows[0] = {false, false, "example.jp/", "http://a.jp/", ""};  // looks like an address: fetched, name from title
    rows[1] = {false, false, "日本語", "http://b.jp/", ""};        // a real name: not fetched
    rows[2] = {true, false, "除外", "http://c.jp/", ""};           // excluded
    rows[3] = {false, false, "既知", "http://known.jp/", ""};      // registered (letter case ignored)
    rows[4] = {false, false, "", "http://a.jp/", ""};              // same address again
    std::vector<std::string> fetched;
    // The callback records each address it is asked about and fills the name only when it is
    // empty. Row 0 is stored as 題名, which shows that its address-like text reaches the callback as
    // an empty name.
    auto describe = [&](const std::string& url, std::string& name, std::string& comment) {
        fetched.push_back(url);
        if (name.empty()) name = "題名";
        comment = "説明";
    };
    // Of the 5 rows, row 2 is excluded, row 3 is registered and row 4 repeats row 0's address, so
    // 2 are added and only row 0 is fetched. Genre 7 is passed in, and mode 1 writes into
    // TopSiteMaster.
    const size_t added = importWebRows(*db, core::ModeContext::forMode(1), dir.path(), rows, 7, true, {}, describe);
    EXPECT_EQ(added, 2u);
    EXPECT_EQ(fetched, (std::vector<std::string>{"http://a.jp/"}));
    // The third count is the total less those added (5 − 2 = 3), so excluded and repeated rows are
    // reported along with the registered ones.
    EXPECT_EQ(webImportSummaryText(5, 2), "5件中 2件\nインポートが完了しました。\n\n3 件は、既に登録されているURLでした。");
    // New rows get a LinkID above the known site's 1, a Sort equal to their LinkID, and the genre
    // that was passed in.
    auto st = db->prepare("SELECT SiteName, LinkRef, Sort, LinkID, GenreID FROM TopSiteMaster WHERE LinkID > 1 ORDER BY LinkID");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), "題名");
    EXPECT_EQ(st.text(1), "http://a.jp/");
    EXPECT_EQ(st.integer(2), st.integer(3));
    EXPECT_EQ(st.integer(4), 7);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), "日本語");
}

// The meta tag is found whatever the case of its name and attribute, and the downloaded page file
// is gone afterwards. Port 1 on loopback refuses the connection, so both fields keep what they
// held.
TEST(WebImport, DescriptionFetchTakesMetaAndTitle) {
    testing_support::LoopbackServer server;
    server.server().Get("/p.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><title>ページ題名</title><META NAME=\"Description\" content=\"紹介文です\"></head>"
                        "<body>x</body></html>",
                        "text/html; charset=utf-8");
    });
    server.start();
    TempFolder dir;
    dir.installPrograms(false);
    core::makeDir(dir.file("data"));
    std::string name, comment;
    fetchDescription(dir.path(), server.url("/p.html"), name, comment);
    EXPECT_EQ(name, "ページ題名");
    EXPECT_EQ(comment, "紹介文です");
    EXPECT_FALSE(dir.exists("data/~ftpchk.html"));
    name = "kept";
    comment = "kept";
    fetchDescription(dir.path(), "http://127.0.0.1:1/", name, comment);
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(comment, "kept");
}

// The 300 repeated characters are cut so that length(SiteName) reads 255. Mode 0 writes into
// TSiteMaster, not TopSiteMaster.
TEST(WebImport, OverLongLinkTextsAreCutToTheNameColumn) {
    TempFolder dir;
    dir.installDatabase();
    auto db = core::Database::open(dir.file("link.mdb"));
    core::runSchemaCheck(*db);
    std::string name;
    for (int i = 0; i < 300; ++i) name += "長";
    std::vector<ImportRow> rows(1);
    rows[0] = {false, false, name, "http://long.jp/", ""};
    EXPECT_EQ(importWebRows(*db, core::ModeContext::forMode(0), dir.path(), rows, 3, false, {}, {}), 1u);
    EXPECT_EQ(db->scalar("SELECT length(SiteName) FROM TSiteMaster WHERE SiteURL = 'http://long.jp/'"), 255);
}

// Pages that would make the parser build a tree growing with the square of their size are read
// within the same bounds as anywhere.
TEST(WebImport, DescriptionFetchReadsPagesThatWouldGrowTheTree) {
    // The title and meta come first in the head, and each page then grows in its own way. The
    // formatting page alternates unclosed p/b and li/font tags up to 64 KiB. The list page has
    // 1000 unclosed list items, each with a font tag and a link. The divs page is 1 MiB of
    // unclosed div tags.
    const std::string head = "<html><head><title>題名</title><meta name=description content=\"紹介文\"></head><body>";
    std::string formatting = head, list = head + "<ul>", divs = head;
    for (int i = 0; formatting.size() < 64 * 1024; ++i)
        formatting += i % 2 ? "<p><b class=c" + std::to_string(i) + ">x" : "<li><font color=#" + std::to_string(i) + ">y";
    for (int i = 0; i < 1000; ++i)
        list += "<li><font color=\"#" + std::to_string(100000 + i) + "\"><a href=\"http://s" + std::to_string(i) +
                ".example/\">site</a>\n";
    while (divs.size() < 1024 * 1024) divs += "<div>";
    testing_support::LoopbackServer server;
    for (const auto& [path, body] : {std::pair{"/formatting", formatting}, {"/list", list}, {"/divs", divs}})
        server.server().Get(path, [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "text/html; charset=utf-8");
        });
    server.start();
    TempFolder dir;
    dir.installPrograms(false);
    core::makeDir(dir.file("data"));
    // Each page must still give both the title and the description despite its body.
    for (const char* path : {"/formatting", "/list", "/divs"}) {
        std::string name, comment;
        fetchDescription(dir.path(), server.url(path), name, comment);
        EXPECT_EQ(name, "題名") << path;
        EXPECT_EQ(comment, "紹介文") << path;
    }
}
