/*
 * Tests the check browser's rules one function at a time, each against its own temporary folder
 * and, where a database is needed, a freshly created one. The rules covered are how the input
 * items are stored in the settings file, what the one-click buttons produce or refuse, how the
 * link overlay counts and lists links, how the form-fill plan is built, and how the favourites and
 * site trees are laid out. Each test builds its data with the fixture helpers, calls the rule
 * directly and compares the result with literal values. Text that ends up in page scripts is
 * checked so that it appears only in escaped form.
 */
#include "checkbrowser/FormFill.h"
#include "checkbrowser/InputItems.h"
#include "checkbrowser/LinkOverlay.h"
#include "checkbrowser/SiteTrees.h"
#include "core/Database.h"
#include "core/IniFile.h"
#include "core/Schema.h"
#include "core/TextCodec.h"
#include "support/Fixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace checkbrowser;
using testing_support::TempFolder;

// gtest finds this overload when a QString comparison fails and prints the text as UTF-8 instead
// of raw bytes.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << s.toStdString();
}

namespace {

// Fields not set here keep the SiteSpec defaults. sinsei stays core::kJetFalse unless a test
// passes core::kJetTrue, as SiteTreeAndKeys does for site 2.
testing_support::SiteSpec site(long long id, long long genre, const std::string& name, long long sort,
                               long long sinsei = core::kJetFalse) {
    testing_support::SiteSpec s;
    s.id = id;
    s.genre = genre;
    s.name = name;
    s.sort = sort;
    s.sinsei = sinsei;
    return s;
}

// The multi-page objects are added before the schema check runs, so each test starts from the
// database that the check leaves.
std::unique_ptr<core::Database> multiPageDb(const TempFolder& dir) {
    auto db = core::Database::create(dir.file("link.mdb"));
    core::createMultiPageObjects(*db);
    core::runSchemaCheck(*db);
    return db;
}

} // namespace

// ---- input items ----

TEST(InputItems, StoredFormKeepsLineBreaksAndDesignTexts) {
    TempFolder dir;
    const std::string ini = dir.file("data.ini");
    std::array<bool, kInputItemCount> fromFile{};
    // Nothing has been written yet, so every item comes back as its design text and item 4 is
    // marked as not read from the file.
    InputItems fresh = readInputItems(ini, &fromFile);
    EXPECT_EQ(fresh, designInputItems());
    EXPECT_FALSE(fromFile[4]);

    InputItems items = designInputItems();
    items[0] = "  私のサイト  ";
    items[4] = "一行目\n二行目 [LMBR]三行目";
    items[9] = "   "; // blank: the design text comes back
    writeInputItems(ini, items);
    // Writing trims the surrounding spaces and stores each line break as the [LMBR] marker. The
    // marker typed literally in item 4 is stored unchanged next to it.
    EXPECT_EQ(core::readSetting(ini, kBrowserSection, "txtInputData[0]", 512), "私のサイト");
    EXPECT_EQ(core::readSetting(ini, kBrowserSection, "txtInputData[4]", 512),
              "一行目[LMBR]二行目 [LMBR]三行目");
    // the design default ends with a line break, stored as the marker
    EXPECT_EQ(core::readSetting(ini, kBrowserSection, "txtInputData[5]", 512),
              "50文字以内専用の紹介文[LMBR]");

    // Reading turns every marker back into a line break, including the one that was typed. The
    // blank item 9 falls back to its design text with fromFile false.
    InputItems back = readInputItems(ini, &fromFile);
    EXPECT_EQ(back[0], "私のサイト");
    EXPECT_EQ(back[4], "一行目\n二行目 \n三行目");
    EXPECT_EQ(back[5], "50文字以内専用の紹介文\n");
    EXPECT_EQ(back[9], "キーワード");
    EXPECT_TRUE(fromFile[4]);
    EXPECT_FALSE(fromFile[9]);

    // 511 bytes in CP932 at most: 300 kanji (600 bytes) come back as 255 of them
    items[6] = QString(300, QChar(0x6F22));
    writeInputItems(ini, items);
    EXPECT_EQ(readInputItems(ini)[6], QString(255, QChar(0x6F22)));

    // The search URL starts as its design text and is trimmed when written.
    EXPECT_EQ(readSearchUrl(ini), "http://サイトURL");
    writeSearchUrl(ini, "  http://own.example/  ");
    EXPECT_EQ(readSearchUrl(ini), "http://own.example/");
    // The length counts characters, the line break included: "ab漢\n" gives 4.
    EXPECT_EQ(itemLengthText("ab漢\n"), "4文字");
}

// Mode-0 collection with genre 5 (file name "travel", sort 1) holding sites 1 to 3 with sort 1 to
// 3. Item 2 is a links address and item 3 a handle name.
class OneClick : public ::testing::Test {
  protected:
    void SetUp() override {
        db = multiPageDb(dir);
        testing_support::addGenre(*db, mode.genreTable, 5, "旅行", 1, "travel");
        for (int id : {1, 2, 3})
            testing_support::addSite(*db, mode.siteTable, site(id, 5, "site", id));
        items[2] = "http://me.example/links/";
        items[3] = "ハンドル";
    }
    // dir.path() is also the folder where the message templates such as irai_mail.txt are looked
    // up.
    OneClickText click(int k, PanelState p) { return oneClickText(k, items, p, *db, mode, dir.path()); }

    TempFolder dir;
    std::unique_ptr<core::Database> db;
    core::ModeContext mode = core::ModeContext::forMode(0);
    InputItems items = designInputItems();
};

TEST_F(OneClick, ItemsSkipAndGenreButtons) {
    PanelState p{
        .edited = true, .genreEntry = std::nullopt, .siteName = "相手", .siteUrl = "http://x/", .siteId = 2};
    EXPECT_EQ(click(3, p).text, "ハンドル"); // plain items ignore the panel
    EXPECT_FALSE(click(3, p).refusal);
    EXPECT_EQ(click(kSkipButton, p).text, "");

    // unsaved edits come first, then the genre
    for (int k : {2, kMailMessageButton, kBbsMessageButton}) {
        auto r = click(k, p);
        ASSERT_TRUE(r.refusal) << k;
        EXPECT_EQ(r.refusal->title, "編集中は利用できません。");
        EXPECT_EQ(r.text, "");
    }
    p.edited = false;
    // A missing entry, an entry whose part after the underscore is not a number, and an entry
    // naming an absent genre all get the same warning.
    for (auto entry : {std::optional<std::string>(), std::optional<std::string>("旅行_x"),
                       std::optional<std::string>("消えた_9")}) {
        p.genreEntry = entry;
        auto r = click(2, p);
        ASSERT_TRUE(r.refusal);
        EXPECT_EQ(r.refusal->text, "ジャンルが適切に選択されていません。");
        EXPECT_EQ(r.refusal->icon, sites::SiteNotice::Icon::Warning);
    }
    p.genreEntry = "旅行_5";
    // Item 2 gets the genre's file name plus ".html" appended.
    EXPECT_EQ(click(2, p).text, "http://me.example/links/travel.html");

    // The template is stored in CP932 with CRLF line ends. The expected text has its placeholders
    // filled in and plain "\n" line breaks.
    dir.write("irai_mail.txt", core::toCp932("[++SiteName++] [++SiteRank++]番目\r\n[++GenreFileName++]\r\n"));
    // Site 2 is second by sort within genre 5, so its rank is 2.
    EXPECT_EQ(click(kMailMessageButton, p).text, "相手 2番目\ntravel");
    p.siteId = 77; // a new site: after the genre's sites
    EXPECT_EQ(click(kMailMessageButton, p).text, "相手 4番目\ntravel");
    EXPECT_EQ(click(kBbsMessageButton, p).text, ""); // missing template
    EXPECT_FALSE(click(kBbsMessageButton, p).refusal);
}

// ---- link overlay ----

TEST(LinkOverlay, HostPart) {
    EXPECT_EQ(hostPart("http://a.example/b/c.html"), "http://a.example/");
    EXPECT_EQ(hostPart("http://a.example"), "http://a.example");
    EXPECT_EQ(hostPart("https://h/"), "https://h/");
    EXPECT_EQ(hostPart("https://h.example/a/b"), "https://h.example/");
    EXPECT_EQ(hostPart("file:///tmp/x.html"), "file:///");
    EXPECT_EQ(hostPart(""), "");
}

html::AnchorRecord anchor(const std::string& href, const std::string& innerHtml, const std::string& text,
                          const std::string& child, const std::string& alt) {
    html::AnchorRecord a;
    a.tagName = "a";
    a.href = href;
    a.hasHref = !href.empty();
    a.innerHtml = innerHtml;
    a.text = text;
    a.firstChildName = child;
    a.firstChildAlt = alt;
    return a;
}

TEST(LinkOverlay, CountsAndListsLinksToOwnSite) {
    const std::string own = "http://me.example/";
    const std::vector<html::AnchorRecord> anchors = {
        anchor("http://p.example/a.html", "内部", "内部", "#text", ""),
        anchor(own + "index.html", " 私の <b>サイト</b> ", " 私の サイト ", "#text", ""),
        anchor(own, "<IMG src=b.gif alt=バナー>", "", "IMG", "バナー"),
        anchor(own + "x", "文字<img src=c.gif>", "文字", "#text", ""), // image not first: counted, not listed
        anchor("", "", "no href", "#text", ""),                        // external
        anchor(own + "y", "<img alt=二枚目>", "", "IMG", "二枚目"),
        anchor(own + "z", "a &lt; b", "a < b", "#text", ""),
    };
    // Only the p.example link counts as internal; the other six, including the one without an
    // href, count as external. Four anchors point under own: their text is trimmed, an anchor
    // whose first child is an image is listed as "#B_" plus its alt, and the list HTML escapes
    // "<".
    OverlayReport r = buildOverlayReport(anchors, own, "http://p.example/links/page.html");
    EXPECT_EQ(r.internal, 1);
    EXPECT_EQ(r.external, 6);
    EXPECT_EQ(r.entries, (std::vector<std::string>{"私の サイト", "#B_バナー", "#B_二枚目", "a < b"}));
    EXPECT_EQ(r.listHtml, "<LI>私の サイト<LI>#B_バナー<LI>#B_二枚目<LI>a &lt; b");

    // the design text finds nothing, an empty search URL lists every link
    OverlayReport none = buildOverlayReport(anchors, kSearchUrlDesignText, "http://p.example");
    EXPECT_EQ(none.listHtml, "<LI><B style=\"color : red;\">見つかりません。</B>");
    EXPECT_EQ(none.internal, 1); // a bare host with no "/" after it: the address itself
    // Six of the seven anchors come back.
    EXPECT_EQ(buildOverlayReport(anchors, "", "http://p.example").entries.size(), 6u);

    // The tail holds both counts and ends with the list closed by four wrapper DIVs; overlayInner
    // ends one DIV earlier.
    const std::string tail = overlayTail(r);
    EXPECT_NE(tail.find("id=\"KRLinkMessage_ID_Message\""), std::string::npos);
    EXPECT_NE(tail.find("<B>内部リンクの数：1件<BR>外部リンクの数：6件</B><BR><BR>"), std::string::npos);
    EXPECT_TRUE(tail.ends_with("<LI>a &lt; b</UL></div></DIV></DIV></DIV>"));
    EXPECT_TRUE(overlayInner(r).ends_with("</UL></div></DIV></DIV>"));
}

TEST(LinkOverlay, PageTextTravelsAsData) {
    const std::vector<html::AnchorRecord> anchors = {
        anchor("http://me/", "x", "');alert(1);//\"\n</script>", "#text", "")};
    OverlayReport r = buildOverlayReport(anchors, "http://me/", "http://p/");
    const QString script = injectScript(r, true);
    // the hostile text appears only inside a JSON string literal, its quotes escaped
    EXPECT_TRUE(script.contains("');alert(1);//&quot;\\n&lt;/script&gt;"));
    EXPECT_EQ(jsonString("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
    // The bare 3 is skipped. An object whose href is not a string is still kept, with an empty
    // href. Input that is not JSON gives no anchors.
    auto back =
        anchorsFromJson(R"([{"href":"h","html":"<img>","text":"t","child":"IMG","alt":"a"},3,{"href":5}])");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].firstChildAlt, "a");
    EXPECT_EQ(back[1].href, "");
    EXPECT_TRUE(anchorsFromJson("garbage").empty());
}

// ---- automatic form filling ----

TEST(FormFill, GeneralPassThenServiceRule) {
    InputItems items = designInputItems();
    items[0] = "私のサイト";
    items[1] = "http://me/";
    items[2] = "http://me/links/";
    items[3] = "名無し";
    items[7] = "me@example.jp";
    items[11] = "お願い";
    const std::vector<FormField> fields = {
        {0, false, 0, "Name"},  {0, false, 1, "EMAIL"},   {0, false, 2, "site"},
        {0, false, 3, "url2"},  {0, false, 4, "other"},   {0, true, 0, "comment"},
        {0, true, 1, "Banner"}, {1, false, 0, "txtName"}, {1, true, 0, "txtYobi1"},
    };
    auto render = [](const std::vector<FieldWrite>& ws) {
        std::vector<std::string> out;
        for (const FieldWrite& w : ws)
            out.push_back(std::to_string(w.field.form) + (w.field.textarea ? "t" : "i") +
                          std::to_string(w.field.index) + "=" + (w.activate ? "*" : w.value.toStdString()));
        return out;
    };
    // With mail off, EMAIL is written empty, url2 gets the links address plus the genre file, the
    // comment textarea is activated instead of filled, and "other" gets no write.
    const FillValues noMail = fillValues(items, false, "travel.html");
    EXPECT_EQ(
        render(planFormFill(fields, "http://p.example/form.html", noMail)),
        (std::vector<std::string>{"0i0=名無し", "0i1=", "0i2=私のサイト", "0i3=http://me/links/travel.html",
                                  "0t0=*", "0t1=http://バナー画像", "1i0=名無し"}));

    // rule 3 compares names exactly; rule 1 wins over rule 3 when both words occur
    const FillValues v = fillValues(items, true, "travel.html");
    // The service rule appends its writes after the seven from the general pass, so only those
    // appended writes are compared.
    auto candy = render(planFormFill(fields, "http://candybox.example/postmail.cgi", v));
    EXPECT_EQ(std::vector<std::string>(candy.begin() + 7, candy.end()),
              (std::vector<std::string>{"1i0=名無し", "1t0=*"}));
    auto patio = render(planFormFill(fields, "http://candybox.example/patio/postmail", v));
    EXPECT_EQ(std::vector<std::string>(patio.begin() + 7, patio.end()), (std::vector<std::string>{"0t0=*"}));

    // rule 5: "site" ends with the URL after the general pass wrote the site name
    const std::string bbs = std::string("http://bbs1.") + kFormServiceDomain + "/u/";
    // The same field is written twice in order, so the URL written later replaces the site name.
    // "dai" gets item 11.
    auto r5 = planFormFill({{0, false, 0, "site"}, {0, false, 1, "dai"}}, bbs, v);
    EXPECT_EQ(render(r5), (std::vector<std::string>{"0i0=私のサイト", "0i0=http://me/", "0i1=お願い"}));
    auto r4 = planFormFill({{0, false, 0, "text4"}, {0, true, 0, "text1"}},
                           std::string("http://") + kFormServiceDomain + "/form/u", v);
    EXPECT_EQ(render(r4), (std::vector<std::string>{"0i0=http://me/", "0t0=*"}));

    // The double quote inside the value is escaped with a backslash, so it cannot close the
    // script's string.
    const QString script = applyFormFillScript({{{0, false, 0, "x"}, false, "\"});alert(1);//"}});
    EXPECT_TRUE(script.contains("\\\"});alert(1);//"));
    // The element whose form is not a number is dropped.
    EXPECT_EQ(
        formFieldsFromJson(R"([{"form":0,"textarea":true,"index":1,"name":"msg"},{"form":"x"}])").size(), 1u);
}

// ---- favourites and site trees ----

TEST(SiteTrees, FavouritesTreeDropsEmptyAndRecycledFolders) {
    TempFolder dir;
    const std::string shortcut = "[InternetShortcut]\r\nURL=http://a.example/\r\n";
    dir.write("fav/b.url", shortcut);
    dir.write("fav/a.url", shortcut);
    dir.write("fav/notes.txt", "x");
    dir.write("fav/Deep/Deeper/z.url", "[InternetShortcut]\r\nURL=http://z.example/\r\n");
    dir.write("fav/Empty/Emptier/readme.txt", "x");
    dir.write("fav/ReCycled/r.url", shortcut);
    const std::string folder = dir.file("fav/");
    // Only folders that lead to a shortcut appear, so Empty and ReCycled are left out, and files
    // that are not .url are skipped. Folders come before shortcuts, shortcuts are sorted by name,
    // and each parent is an index into the node list.
    const auto nodes = buildFavouritesTree(folder);
    std::vector<std::string> seen;
    for (const TreeNode& n : nodes)
        seen.push_back(n.key + ":" + n.text + "^" + std::to_string(n.parent));
    EXPECT_EQ(seen, (std::vector<std::string>{"G0:IEお気に入り^-1", "G1:Deep^0", "G2:Deeper^1", "S0:z^2",
                                              "S1:a^0", "S2:b^0"}));
    // Node 3 is S0:z, and its path is rebuilt from the folder chain Deep/Deeper.
    EXPECT_EQ(shortcutFile(nodes, 3, folder), folder + "Deep/Deeper/z.url");
    EXPECT_EQ(shortcutAddress(shortcutFile(nodes, 3, folder)), "http://z.example/");
    dir.write("fav/bad.url", "garbage\x01\xff");
    EXPECT_EQ(shortcutAddress(folder + "bad.url"), "");
    // A missing folder still gives the root node alone.
    EXPECT_EQ(buildFavouritesTree(dir.file("missing/")).size(), 1u);
}

TEST(SiteTrees, SiteTreeAndKeys) {
    TempFolder dir;
    auto db = multiPageDb(dir);
    const auto mode = core::ModeContext::forMode(0);
    testing_support::addGenre(*db, mode.genreTable, 5, "旅行", 2, "travel");
    testing_support::addGenre(*db, mode.genreTable, 6, "料理", 1, "cook");
    testing_support::addSite(*db, mode.siteTable, site(1, 5, "一", 2));
    testing_support::addSite(*db, mode.siteTable, site(2, 5, "二", 9, core::kJetTrue));
    // Site 1's name becomes NULL, and the expected tree leaves that site out.
    db->exec("UPDATE TSiteMaster SET SiteName = NULL WHERE LinkID = 1");
    testing_support::addSite(*db, mode.siteTable, site(3, 5, "三", 1));
    std::vector<std::string> seen;
    for (const TreeNode& n : buildSiteTree(*db, mode))
        if (n.key != "G1" && n.key != "G2") // the two fixed genres of every collection
            seen.push_back(n.key + ":" + n.text + "^" + std::to_string(n.parent));
    // The genres appear by their sort number: 料理 (sort 1) before 旅行 (sort 2).
    EXPECT_EQ(seen,
              (std::vector<std::string>{"G0:Korvane^-1", "G6:料理^0", "G5:旅行^0", "S2:二^2", "S3:三^2"}));
    // Only "S" followed by digits gives an id.
    EXPECT_EQ(siteIdOfKey("S12"), 12);
    EXPECT_EQ(siteIdOfKey("G12"), std::nullopt);
    EXPECT_EQ(siteIdOfKey("Sx"), std::nullopt);
}
