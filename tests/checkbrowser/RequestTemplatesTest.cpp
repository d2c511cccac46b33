/*
 * Tests the request-template helpers: finding [++…++] marks as (start, length) spans, filling the
 * known tags from a TemplateValues, reading and writing template files through CP932, and ranking
 * a site among the TopSiteMaster rows of one genre.
 */
#include "checkbrowser/RequestTemplates.h"
#include "core/Database.h"
#include "core/Schema.h"
#include "core/TextCodec.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace checkbrowser;

TEST(RequestTemplates, TagSpans) {
    using Spans = std::vector<std::pair<int, int>>;
    struct Case {
        const char* text;
        Spans spans;
    };
    // Spans count QString positions: the Japanese prefix is 6 units, and "[++GenreName++]" is 3 +
    // 9 + 3 = 15 long.
    const Case cases[] = {
        {"[++SiteName++]", {{0, 14}}},
        {"a[++X++]b[++Y++]", {{1, 7}, {9, 7}}},
        {"[++ [++Z++]", {{4, 7}}},      // from the last opening mark before the closing one
        {"[++A++] [++ lone", {{0, 7}}}, // an unclosed mark ends the marking
        {"++] [++", {}},
        {"[++++]", {{0, 6}}},
        {"ジャンル名：[++GenreName++]", {{6, 15}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tagSpans(QString::fromUtf8(c.text)), c.spans) << c.text;
}

TEST(RequestTemplates, FillReplacesEveryTagExactly) {
    TemplateValues v{"名前", "http://a/", "旅行", "travel", 4};
    // Tags match case-sensitively, so "[++sitename++]" and the unknown "[++Other++]" stay as
    // written, while the rank 4 is written as "4".
    EXPECT_EQ(fillTemplate("[++SiteName++][++SiteName++] [++sitename++] [++SiteURL++] [++GenreName++]/"
                           "[++GenreFileName++].html [++SiteRank++]番目 [++Other++]",
                           v),
              "名前名前 [++sitename++] http://a/ 旅行/travel.html 4番目 [++Other++]");
}

TEST(RequestTemplates, ReadingFiles) {
    testing_support::TempFolder dir;
    // A file that does not exist reads as empty text.
    EXPECT_EQ(readTemplateFile(dir.file("missing.txt")).text, "");
    dir.write("lf.txt", core::toCp932("一\n二\r\n\r\n"));
    // CR LF comes back as LF, and the trailing empty line is not kept.
    EXPECT_EQ(readTemplateFile(dir.file("lf.txt")).text, "一\n二\n");
    ASSERT_TRUE(writeTemplateFile(dir.file("out.txt"), sampleLetter()));
    TemplateText back = readTemplateFile(dir.file("out.txt"));
    EXPECT_EQ(back.text, sampleLetter()); // a save and a read change nothing
    EXPECT_TRUE(back.readable);
}

TEST(RequestTemplates, RankPutsNullAndTrueFlagsFirst) {
    testing_support::TempFolder dir;
    auto db = core::Database::create(dir.file("link.mdb"));
    core::createMultiPageObjects(*db);
    core::runSchemaCheck(*db);
    auto mode = core::ModeContext::forMode(1);
    auto add = [&](int id, const char* sinsei, int sort) {
        db->exec("INSERT INTO TopSiteMaster (LinkID, GenreID, Sinsei, Checked, View, Sort) VALUES (" +
                 std::to_string(id) + ", 3, " + sinsei + ", 0, 0, " + std::to_string(sort) + ")");
    };
    add(1, "0", 1);
    add(2, "-1", 5);
    add(3, "NULL", 9);
    add(4, "-1", 2);
    // Within genre 3, the NULL Sinsei row ranks first, then the -1 rows by Sort (2 before 5), then
    // the 0 row; a LinkID with no row gets one past the four rows, 5.
    EXPECT_EQ(siteRank(*db, mode, 3, 3), 1);
    EXPECT_EQ(siteRank(*db, mode, 3, 4), 2);
    EXPECT_EQ(siteRank(*db, mode, 3, 2), 3);
    EXPECT_EQ(siteRank(*db, mode, 3, 1), 4);
    EXPECT_EQ(siteRank(*db, mode, 3, 99), 5);
    // Genre 4 has no rows, so the site ranks 1.
    EXPECT_EQ(siteRank(*db, mode, 4, 1), 1);
}
