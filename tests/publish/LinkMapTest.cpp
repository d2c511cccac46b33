/*
 * Checks the link map: makeLinkMapTable lays out one genre's sites in a three-column table, and
 * buildLinkMap puts the table of every published genre into a whole page that ends with
 * creditLine. The genres and sites come from PublishFixture's database, and the checks compare
 * exact pieces of the generated HTML.
 */
#include "publish/LinkMap.h"
#include "PublishFixture.h"
#include "support/MakerSite.h"

using namespace publish;
using namespace publish_test;

namespace {

class LinkMapTest : public PublishFixture {};

// Entries per column, read back from the table.
std::vector<int> columns(const std::string& table) {
    std::vector<int> out;
    for (size_t at = table.find("<TD"); at != std::string::npos; at = table.find("<TD", at + 1)) {
        size_t end = table.find("</TD>", at);
        out.push_back(int(count(table.substr(at, end - at), "<DT>")));
    }
    return out;
}

} // namespace

// Each column gets n/3 sites, and the first n%3 columns one more, filled in order: 7 gives 3, 2, 2
// and 2 gives 1, 1, 0. Empty columns keep their TD and DIV, and a genre without sites gives a row
// with no cells.
TEST_F(LinkMapTest, SitesSpreadOverThreeColumns) {
    struct Case {
        int n;
        std::vector<int> cols;
    } cases[] = {{7, {3, 2, 2}}, {5, {2, 2, 1}}, {3, {1, 1, 1}},
                 {2, {1, 1, 0}}, {1, {1, 0, 0}}, {9, {3, 3, 3}}};
    // Ids count up from 11 in case order, so the genre with seven sites is 11 and the one with a
    // single site is 15.
    int id = 10;
    for (const auto& c : cases) {
        ++id;
        genre(id, "g", "g" + std::to_string(id));
        sites(id, c.n);
        EXPECT_EQ(columns(makeLinkMapTable(*db, id)), c.cols) << c.n;
    }
    const std::string seven = makeLinkMapTable(*db, 11);
    EXPECT_NE(
        seven.find("<TD valign=\"top\"><DIV class=\"lldiv\"><DL><DT>1. S1<DD>http://s1.example/<DT>2. S2"),
        std::string::npos);
    EXPECT_NE(seven.find("</DL></DIV></TD><TD valign=\"top\"><DIV class=\"lldiv\"><DL><DT>4. S4"),
              std::string::npos);
    EXPECT_NE(makeLinkMapTable(*db, 15).find(
                  "<DD>http://s1.example/</DL></DIV></TD><TD valign=\"top\"><DIV "
                  "class=\"lldiv\"></DIV></TD><TD valign=\"top\"><DIV class=\"lldiv\"></DIV></TD>"),
              std::string::npos);
    genre(99, "空", "empty");
    EXPECT_EQ(makeLinkMapTable(*db, 99), "<TABLE class=\"lltbl\" width=\"810\" cellpadding=\"5\" "
                                         "cellspacing=\"0\"><TBODY><TR></TR></TBODY></TABLE>");
}

// Genres follow their Sort value, not their id; a genre with an empty HtmlName and sites with View
// off are left out, and site names are not escaped, as A<b> shows. The back link goes to the page
// of the first genre by Sort.
TEST_F(LinkMapTest, PageListsPublishedGenresAndVisibleSitesAndEndsWithTheCredit) {
    genre(4, "料理", "food", 2);
    genre(3, "旅行", "travel", 1);
    genre(5, "非公開", "", 3);
    site(3, {"A<b>", "http://a.example/"});
    site(3, {"hidden", "http://hidden.example/", true, "", "", "", false});
    site(5, {"secret", "http://secret.example/"});
    const std::string page = buildLinkMap(*db);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE HTML PUBLIC"));
    EXPECT_NE(page.find("<A href=\"travel.html\">リンク集に戻るにはこちら</A>"), std::string::npos);
    EXPECT_NE(page.find("<DIV class=\"divttl\"><A href=\"travel.html\">旅行</a>　に掲載しているサイト</DIV>"
                        "<TABLE class=\"lltbl\" width=\"810\" cellpadding=\"5\" cellspacing=\"0\"><TBODY><TR>"
                        "<TD valign=\"top\"><DIV class=\"lldiv\"><DL><DT>1. A<b><DD>http://a.example/"),
              std::string::npos);
    EXPECT_LT(page.find("旅行</a>"), page.find("料理</a>"));
    EXPECT_EQ(page.find("hidden"), std::string::npos);
    EXPECT_EQ(page.find("secret"), std::string::npos);
    EXPECT_EQ(count(page, "\r\n"), 2); // after the head and after the style sheet
    const size_t credit = page.find("Powered by");
    ASSERT_NE(credit, std::string::npos);
    EXPECT_GT(credit, page.find("料理</a>"));
    EXPECT_TRUE(page.ends_with("</BODY></HTML>"));
}

// MakerSiteScope sets the maker address for its scope: with an empty one the credit is plain text,
// otherwise it links to the address in a new window.
TEST(LinkMapCreditTest, LinksTheMakerOnlyWhenTheBuildNamesOne) {
    {
        testing_support::MakerSiteScope none("");
        EXPECT_EQ(creditLine(), "<DIV style=\"text-align : right; font-size : 12px;\">Powered by コルヴェイン</DIV>");
    }
    testing_support::MakerSiteScope maker(testing_support::kTestMakerSite);
    EXPECT_EQ(creditLine(), "<DIV style=\"text-align : right; font-size : 12px;\">Powered by <A "
                            "href=\"https://maker.test/\" target=\"_blank\">コルヴェイン</A></DIV>");
}

TEST_F(LinkMapTest, WithoutPublishedGenresTheBackLinkIsEmpty) {
    EXPECT_NE(buildLinkMap(*db).find("<A href=\"\">リンク集に戻るにはこちら</A>"), std::string::npos);
}
