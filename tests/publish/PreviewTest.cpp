/*
 * Checks previews: bodyTagCheck and suppressCopying on their own, multiPagePreview for the genre
 * page and onePagePreview for the top page. A preview result holds either a message with a title
 * and text for the user, or the page text. In the page, the body tag gains kSuppressionAttributes,
 * and for the genre page only the credit line follows right after the tag.
 */
#include "publish/Preview.h"
#include "PublishFixture.h"
#include "publish/LinkMap.h"

using namespace publish;
using namespace publish_test;

namespace {

const UpdateStamp kStamp = *stampFromIso("2010-12-31 23:59:59");
const std::string kSuppress = kSuppressionAttributes;

class PreviewTest : public PublishFixture {};

} // namespace

// A body tag passes only when a > closes it and another tag follows; a < inside the tag fails it,
// while any letter case and a line break after the name are accepted.
TEST(BodyTagTest, CheckAndSuppression) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"<html><BODY bgcolor=\"#ffffff\"><p>", true},
        {"<body>", false}, // no tag after it
        {"<body onload=\"a<b\"><p>", false},
        {"<html><head></head>", false},
        {"<bodyx<p>", false},
        {"<Body\r\n class=\"x\">text<p>", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bodyTagCheck(c.text), c.ok) << c.text;
    EXPECT_EQ(suppressCopying("<html><BODY bgcolor=\"#ffffff\"><p>", "[credit]"),
              "<html><BODY bgcolor=\"#ffffff\" onContextMenu=\"return false;\" onDrag=\"return false;\" "
              "onSelectStart=\"return false;\">[credit]<p>");
}

// Without BasePage.html the preview asks for a base file first; with one, the first genre by Sort
// is shown and FileName becomes preview.html.
TEST_F(PreviewTest, MultiPagePreviewShowsTheFirstGenreWithTheCreditLine) {
    genre(4, "料理", "food", 2);
    genre(3, "旅行", "travel", 1);
    sites(3, 1);
    GenrePageBuilder b(*db, dir.path(), "KRImages", {}, kStamp);
    auto r = multiPagePreview(b, dir.path());
    ASSERT_TRUE(r.message);
    EXPECT_EQ(r.message->text,
              "ベースファイルがセットされていません。\n先にベースファイルの作成・読込みを行ってください。");

    dir.write("BasePage.html",
              "<html><BODY bgcolor=\"#ffffff\">\r\n[++Title++] [++FileName++]</body></html>\r\n");
    r = multiPagePreview(b, dir.path());
    ASSERT_FALSE(r.message);
    EXPECT_EQ(r.page, "<html><BODY bgcolor=\"#ffffff\"" + kSuppress + creditLine() +
                          "\r\n旅行 preview.html</body></html>");

    // A base file without a usable body tag gives the load error title and the incomplete-file
    // text.
    for (const char* broken : {"<html><head></head></html>", "<body onload=\"x<y\"><p>"}) {
        dir.write("BasePage.html", broken);
        r = multiPagePreview(b, dir.path());
        ASSERT_TRUE(r.message) << broken;
        EXPECT_EQ(r.message->title, "ベースファイルロードエラー");
        EXPECT_EQ(r.message->text,
                  "ベースファイルが不完全です。\nベースファイルに不備が無いか見直してください。");
    }
}

// A base file alone is not enough: with no genre the preview reports that no site data is
// registered.
TEST_F(PreviewTest, MultiPagePreviewNeedsAPublishedGenre) {
    dir.write("BasePage.html", "<body><p>");
    GenrePageBuilder b(*db, dir.path(), "KRImages", {}, kStamp);
    auto r = multiPagePreview(b, dir.path());
    ASSERT_TRUE(r.message);
    EXPECT_EQ(r.message->text, "サイトデータが１件も登録されていません。");
}

TEST_F(PreviewTest, OnePagePreviewHasNoCreditLineAndIsSilentWithoutBody) {
    topGenre(3, "g");
    TopPageBuilder b(*db, dir.path(), dir.file("data.ini"), "KRImages", {}, kStamp);
    dir.write("BasePage_top.html", "<html><body>[++GenreName_3++]</body></html>");
    auto r = onePagePreview(b);
    EXPECT_FALSE(r.message);
    EXPECT_EQ(r.page, "<html><body" + kSuppress + "g</body></html>");

    // For the top page a base without a body tag gives neither message nor page, while a broken
    // body tag still gives the load error.
    dir.write("BasePage_top.html", "<html>no body</html>");
    r = onePagePreview(b);
    EXPECT_FALSE(r.message);
    EXPECT_EQ(r.page, "");

    dir.write("BasePage_top.html", "<html><body class=\"<\"><p>");
    r = onePagePreview(b);
    ASSERT_TRUE(r.message);
    EXPECT_EQ(r.message->title, "ベースファイルロードエラー");
}
