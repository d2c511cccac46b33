/*
 * Checks how GenrePageBuilder turns the genre and site tables filled by PublishFixture into page
 * text: site lists in one or two columns, banner tags sized from image files, the genre list, and
 * the page tags of a base file. Each test fills the fixture's fresh database, then builds a
 * builder over the fixture's folder with the image folder KRImages and a fixed update stamp, and
 * compares exact strings. A site pattern is made by the builder from its options, or taken from
 * kSitePatterns, and then passed to the list builders. fitBanner, readBaseFile and pageBytes are
 * also checked on their own.
 */
#include "publish/GenrePage.h"
#include "PublishFixture.h"
#include "publish/ImageSize.h"

#include <filesystem>

using namespace publish;
using namespace publish_test;

namespace {

// A fixed stamp keeps the date tags in the expected text constant: 2008-03-05 09:05:07 comes out
// as 2008/3/5 and 2008/3/5 9:05:07.
const UpdateStamp kStamp = *stampFromIso("2008-03-05 09:05:07");

class GenrePageTest : public PublishFixture {
  protected:
    // Every builder works on the fixture's database and folder; with no options given, a
    // value-initialised MultiPageOptions is used.
    GenrePageBuilder builder(const MultiPageOptions& o = {}) {
        return GenrePageBuilder(*db, dir.path(), "KRImages", o, kStamp);
    }
    // siteView picks the site list pattern and view the page layout; view 1 is the setting under
    // which the list is split into a left and a right half below.
    MultiPageOptions pattern(int siteView, int view = 0) {
        MultiPageOptions o;
        o.siteView = siteView;
        o.view = view;
        return o;
    }
};

} // namespace

// Five sites split three to the left and two to the right, and the right list continues the
// numbering with start="4". A custom pattern's order tag also counts on from 4. A genre without
// sites still gives the opening and closing tags, with the right list starting at 1.
TEST_F(GenrePageTest, TwoColumnsSplitTheSitesAndContinueTheNumberedList) {
    genre(3, "旅行", "travel");
    sites(3, 5);
    auto b = builder(pattern(1, 1));
    auto [left, right] = b.makeSiteListPair(3, b.makeSitePattern());
    EXPECT_EQ(count(left, "<LI>"), 3);
    EXPECT_TRUE(left.starts_with("<OL><LI>")) << left;
    EXPECT_TRUE(right.starts_with("<OL start=\"4\"><LI><a href=\"http://s4.example/\"")) << right;
    EXPECT_TRUE(right.ends_with("</oL>"));
    EXPECT_EQ(count(right, "<LI>"), 2);

    // siteView 5 uses siteViewOrig as the whole pattern, so the output has no list header or
    // footer around the sites.
    MultiPageOptions custom = pattern(5, 1);
    custom.siteViewOrig = "[++SiteOrder++]:[++SiteName++];";
    auto c = builder(custom);
    auto pair = c.makeSiteListPair(3, c.makeSitePattern());
    EXPECT_EQ(pair.first, "1:S1;2:S2;3:S3;");
    EXPECT_EQ(pair.second, "4:S4;5:S5;");

    genre(4, "空", "empty");
    auto none = b.makeSiteListPair(4, b.makeSitePattern());
    EXPECT_EQ(none.first, "<OL></oL>");
    EXPECT_EQ(none.second, "<OL start=\"1\"></oL>");
}

// A site with View off is left out; pattern 1 still gives its empty OL pair, while pattern 0 gives
// nothing at all.
TEST_F(GenrePageTest, GenreWithoutVisibleSitesGivesHeaderAndFooterOnly) {
    genre(3, "旅行", "travel");
    site(3, {"hidden", "http://h.example/", true, "", "", "", false});
    EXPECT_EQ(builder(pattern(1)).makeSiteList(3, kSitePatterns[1]), "<OL></oL>");
    EXPECT_EQ(builder(pattern(0)).makeSiteList(3, kSitePatterns[0]), "");
}

// With sougoMikakunin on, sougoMikakuninText is put once before the first site whose Checked is
// off. Genre 3 has no checked site, so the text leads its list; genre 4 has only checked sites, so
// the text never appears. In two columns the text goes with the site it precedes, here at the head
// of the right half.
TEST_F(GenrePageTest, UnconfirmedSeparatorStandsBeforeTheFirstUnconfirmedSite) {
    genre(3, "a", "a");
    genre(4, "b", "b");
    genre(5, "c", "c");
    sites(3, 2, false, false); // none confirmed
    sites(4, 2, false, true);  // all confirmed
    site(5, {"C1", "u1", true});
    site(5, {"C2", "u2", true});
    site(5, {"C3", "u3", false});
    MultiPageOptions o = pattern(5);
    o.siteViewOrig = "[++SiteName++];";
    o.sougoMikakunin = true;
    o.sougoMikakuninText = "|";
    auto b = builder(o);
    const std::string p = b.makeSitePattern();
    EXPECT_EQ(b.makeSiteList(3, p), "|S1;S2;");
    EXPECT_EQ(b.makeSiteList(4, p), "S1;S2;");
    EXPECT_EQ(b.makeSiteList(5, p), "C1;C2;|C3;");
    o.view = 1;
    auto pair = builder(o).makeSiteListPair(5, p);
    EXPECT_EQ(pair.first, "C1;C2;");
    EXPECT_EQ(pair.second, "|C3;");
}

// Only < and > become entities in the name and comment; & and quotes stay, and the URL and link
// reference are copied as they are. The banner is KRImages/img1.gif because the first site of a
// test gets id 1, and its Alt carries the escaped name.
TEST_F(GenrePageTest, SiteFieldsAreEscapedOnlyForAngleBrackets) {
    genre(3, "g", "g");
    dir.write("KRImages/img1.gif", "GIF89a");
    site(3, {"A<B>&C", "http://x.example/?a=<1>&b", true, "c<o>m&\"", "", "http://ref.example/"});
    MultiPageOptions o = pattern(5);
    o.siteViewOrig = "[++SiteBanner++]|[++SiteURL++]|[++SiteName++]|[++SiteComment++]|[++SiteLinkRef++]";
    auto b = builder(o);
    EXPECT_EQ(b.makeSiteList(3, b.makeSitePattern()),
              "<img src=\"KRImages/img1.gif\" Alt=\"A&lt;B&gt;&C\" width=\"88\" height=\"31\" border=\"0\">"
              "|http://x.example/?a=<1>&b|A&lt;B&gt;&C|c&lt;o&gt;m&\"|http://ref.example/");
}

// SiteLinkRef is filled only for a site whose Checked is on, and SiteCapture only where
// kr_sc/krsc<id>.jpg exists, so site B gives empty text for both.
TEST_F(GenrePageTest, LinkRefAndCaptureOnlyWhereTheyApply) {
    genre(3, "g", "g");
    int a = site(3, {"A", "ua", true, "", "", "http://ref-a/"});
    site(3, {"B", "ub", false, "", "", "http://ref-b/"});
    dir.write("kr_sc/krsc" + std::to_string(a) + ".jpg", "jpg");
    MultiPageOptions o = pattern(5);
    o.siteViewOrig = "[++SiteName++]:[++SiteLinkRef++]:[++SiteCapture++];";
    auto b = builder(o);
    EXPECT_EQ(b.makeSiteList(3, b.makeSitePattern()),
              "A:http://ref-a/:<img src=\"kr_sc/krsc1.jpg\" alt=\"\">;B::;");
}

// Each case shows one rule of the banner search: no file, or only a default file with
// defaultBanner off, gives no tag; jpg wins over gif, and gif over png for the default banner; a 0
// or non-numeric box drops the size attributes; box text is trimmed; with imgHeWiMax the image's
// real size is fitted into the box, and an unreadable size drops it; letter case of the file name
// is ignored but kept in src.
TEST_F(GenrePageTest, BannerTags) {
    genre(3, "g", "g");
    const int s = site(3, {"N", "u"});
    const std::string id = std::to_string(s);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files; // fixture (empty: text "x") -> banner file
        bool defaultBanner, fit;
        const char* w;
        const char* h;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"no banner", {}, false, false, "88", "31", ""},
        {"default banner off", {{"", "img_default.gif"}}, false, false, "88", "31", ""},
        {"jpg before gif",
         {{"", "img" + id + ".gif"}, {"", "img" + id + ".jpg"}},
         false,
         false,
         "88",
         "31",
         "<img src=\"KRImages/img1.jpg\" Alt=\"[++SiteName++]\" width=\"88\" height=\"31\" border=\"0\">"},
        {"box 0 x 31",
         {{"", "img" + id + ".png"}},
         false,
         false,
         "0",
         "31",
         "<img src=\"KRImages/img1.png\" Alt=\"[++SiteName++]\" border=\"0\">"},
        {"default gif before png",
         {{"", "img_default.png"}, {"", "img_default.gif"}},
         true,
         false,
         " 100 ",
         "40",
         "<img src=\"KRImages/img_default.gif\" Alt=\"[++SiteName++]\" width=\"100\" height=\"40\" "
         "border=\"0\">"},
        {"88x31 gif into 120x60",
         {{"gif_88x31.gif", "img" + id + ".gif"}},
         false,
         true,
         "120",
         "60",
         "<img src=\"KRImages/img1.gif\" Alt=\"[++SiteName++]\" width=\"120\" height=\"42\" border=\"0\">"},
        {"unreadable size",
         {{"", "img" + id + ".gif"}},
         false,
         true,
         "120",
         "60",
         "<img src=\"KRImages/img1.gif\" Alt=\"[++SiteName++]\" border=\"0\">"},
        {"fit into a 0 box",
         {{"gif_88x31.gif", "img" + id + ".gif"}},
         false,
         true,
         "0",
         "31",
         "<img src=\"KRImages/img1.gif\" Alt=\"[++SiteName++]\" border=\"0\">"},
        {"box not a number",
         {{"gif_88x31.gif", "img" + id + ".gif"}},
         false,
         true,
         "abc",
         "60",
         "<img src=\"KRImages/img1.gif\" Alt=\"[++SiteName++]\" border=\"0\">"},
        {"downloaded with an upper-case extension",
         {{"gif_88x31.gif", "img" + id + ".GIF"}},
         false,
         false,
         "88",
         "31",
         "<img src=\"KRImages/img1.GIF\" Alt=\"[++SiteName++]\" width=\"88\" height=\"31\" border=\"0\">"},
        {"letter case ignored, jpg still first",
         {{"", "img" + id + ".Png"}, {"", "IMG" + id + ".JPG"}},
         false,
         false,
         "0",
         "31",
         "<img src=\"KRImages/IMG1.JPG\" Alt=\"[++SiteName++]\" border=\"0\">"},
    };
    for (const auto& c : cases) {
        // Files from an earlier case would otherwise join the search, so that case's jpg could win
        // over this case's gif.
        std::filesystem::remove_all(dir.file("KRImages"));
        for (const auto& [fixture, name] : c.files) {
            if (fixture.empty())
                dir.write("KRImages/" + name, "x");
            else
                copyData(fixture, "KRImages/" + name);
        }
        MultiPageOptions o;
        o.defaultBanner = c.defaultBanner;
        o.imgHeWiMax = c.fit;
        o.bannerW = c.w;
        o.bannerH = c.h;
        // Only linkId matters to the banner lookup; the files are searched as img<linkId> with
        // each extension.
        SiteRecord r;
        r.linkId = s;
        EXPECT_EQ(builder(o).makeBannerTag(r), c.expected) << c.what;
    }
}

// fitBanner scales an image of w x h to the largest size inside the box W x H that keeps its
// ratio, rounding halves to even. For 88x31 in 120x60 the width limits: 31 times 120/88 is 42.27,
// so 42. For 2x1 in 5x100 the height is 2.5, giving 2; in 7x100 it is 3.5, giving 4. An image with
// no area gives the box itself.
TEST_F(GenrePageTest, FitBannerKeepsTheAspectRatioAndRoundsHalvesToEven) {
    struct Case {
        int W, H, w, h, ew, eh;
    } cases[] = {
        {120, 60, 88, 31, 120, 42},   // wider than tall
        {120, 30, 88, 31, 85, 30},    // height limited
        {100, 100, 50, 200, 25, 100}, // taller than wide
        {10, 100, 50, 200, 10, 40},   // width limited
        {5, 100, 2, 1, 5, 2},         // 2.5 -> 2
        {7, 100, 2, 1, 7, 4},         // 3.5 -> 4
        {88, 31, 0, 31, 88, 31},      // no area: the box
    };
    for (const auto& c : cases) {
        auto [w, h] = fitBanner(c.W, c.H, c.w, c.h);
        EXPECT_EQ(w, c.ew) << c.W << "x" << c.H << " " << c.w << "x" << c.h;
        EXPECT_EQ(h, c.eh) << c.W << "x" << c.H << " " << c.w << "x" << c.h;
    }
}

// A selColor that is not # with six hex digits is replaced by #FF0000 in the builder's own
// options. The current genre is shown in that colour without a link, and a genre with an empty
// HtmlName is left out. genreView 0 wraps each entry in nobr with a full-width space after it;
// genreView 2 uses genreViewOrig trimmed at both ends.
TEST_F(GenrePageTest, GenreListMarksTheCurrentGenreAndResetsABadColour) {
    genre(3, "旅行", "travel");
    genre(4, "料理", "food");
    genre(5, "非公開", "");
    for (const char* bad : {"red", "#12345", ""}) {
        MultiPageOptions o;
        o.selColor = bad;
        auto b = builder(o);
        EXPECT_EQ(b.makeGenreList(4, b.makeGenrePattern()),
                  "<A href=\"travel.html\">旅行</A><BR><Font ColOr=\"#FF0000\">料理</FonT><BR>")
            << bad;
        EXPECT_EQ(b.options().selColor, "#FF0000");
    }
    MultiPageOptions o;
    o.genreView = 0;
    o.selColor = "#00ff00";
    auto b = builder(o);
    EXPECT_EQ(
        b.makeGenreList(3, b.makeGenrePattern()),
        "<nobr><Font ColOr=\"#00ff00\">旅行</FonT>　</nobr><nobr><A href=\"food.html\">料理</A>　</nobr>");
    o.genreView = 2;
    o.genreViewOrig = " [++GenreName++]=[++GenreFileName++]; ";
    auto c = builder(o);
    EXPECT_EQ(c.makeGenreList(3, c.makeGenrePattern()), "旅行=travel.html;料理=food.html;");
}

// Tag kinds are replaced one after another: Title and the date tags before the site list goes in,
// FileName after it, so a FileName tag inside a site comment is filled while Title and UpdateDate
// there stay. Tags match case-sensitively, so [++title++] stays. With view 1 the sites go into
// SiteList_Left and SiteList stays empty.
TEST_F(GenrePageTest, PageTagsAreReplacedInOrder) {
    genre(3, "旅行", "travel");
    site(3, {"S", "u", true, "[++FileName++] [++Title++] [++UpdateDate++]"});
    MultiPageOptions o = pattern(5);
    o.siteViewOrig = "[++SiteComment++]";
    auto b = builder(o);
    const std::string base =
        "<title>[++Title++]</title>[++UpdateDate++]|[++UpdateDateTime++]|[++GenreList++]|"
        "[++SiteList++]|[++SiteList_Left++]|[++SiteList_Right++]|[++FileName++]|[++title++]";
    EXPECT_EQ(b.buildGenrePage(base, 3, "旅行", "travel.html"),
              "<title>旅行</title>2008/3/5|2008/3/5 9:05:07|<Font ColOr=\"#FF0000\">旅行</FonT><BR>|"
              "travel.html [++Title++] [++UpdateDate++]|||travel.html|[++title++]");
    o.view = 1;
    EXPECT_EQ(builder(o).buildGenrePage("[++SiteList++]|[++SiteList_Left++]|[++SiteList_Right++]", 3, "旅行",
                                        "x.html"),
              "|x.html [++Title++] [++UpdateDate++]|");
    EXPECT_EQ(b.buildGenrePage("<html>no tags</html>", 3, "旅行", "travel.html"), "<html>no tags</html>");
}

// A header marker without its closing counterpart is not split off; the whole pattern, marker
// included, is repeated for each site.
TEST_F(GenrePageTest, UnclosedHeaderMarkerIsCopiedIntoEverySite) {
    genre(3, "g", "g");
    sites(3, 2);
    MultiPageOptions o = pattern(5);
    o.siteViewOrig = "[++Header++]<UL>[++SiteName++],";
    auto b = builder(o);
    EXPECT_EQ(b.makeSiteList(3, b.makeSitePattern()), "[++Header++]<UL>S1,[++Header++]<UL>S2,");
}

// readBaseFile joins the file's lines with CR LF and drops the last line ending, so LF-only lines
// gain CR and a final empty line leaves one CR LF; non-ASCII bytes become text, and a missing file
// gives nullopt. pageBytes goes the other way: every piece of the text split at LF or CR LF,
// including the empty one after a final break, is written with CR LF.
TEST_F(GenrePageTest, BaseFileIsReadAsLines) {
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"", ""},
        {"a\r\nb\r\n", "a\r\nb"},
        {"a\nb", "a\r\nb"},
        {"\x83\x65\x83\x58\x83\x67\r\n\r\n", "テスト\r\n"},
    };
    for (const auto& c : cases) {
        dir.write("BasePage.html", c.bytes);
        EXPECT_EQ(readBaseFile(dir.file("BasePage.html")), c.text);
    }
    EXPECT_EQ(readBaseFile(dir.file("missing.html")), std::nullopt);
    EXPECT_EQ(pageBytes("テ"), "\x83\x65\r\n");
    // Lines from a multi-line box end in LF alone; the file's lines all end in CR LF.
    EXPECT_EQ(pageBytes("<p>a\nb</p>\r\n<p>\n\nc</p>\n"), "<p>a\r\nb</p>\r\n<p>\r\n\r\nc</p>\r\n\r\n");
}

// Over 10 MB of base text in which one tag is split by a line break: each split tag is kept as it
// is, and each SiteList tag receives all three sites of the genre.
TEST_F(GenrePageTest, HugeBaseFileWithSplitTags) {
    genre(3, "旅行", "travel");
    sites(3, 3);
    std::string base;
    while (base.size() < 10 * 1024 * 1024)
        base += "[++SiteList++]|[++Ti\r\ntle++]|[++Title++]\r\n";
    const std::string page = builder(pattern(0)).buildGenrePage(base, 3, "旅行", "travel.html");
    EXPECT_EQ(count(page, "[++Ti\r\ntle++]"), count(base, "[++Ti\r\ntle++]"));
    EXPECT_EQ(count(page, "http://s3.example/"), count(base, "[++SiteList++]"));
}
