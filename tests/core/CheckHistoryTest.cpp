#include "core/CheckHistory.h"
#include "core/Database.h"
#include "core/Schema.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <map>

using namespace core;
using testing_support::TempFolder;

namespace {

// Every object's SQL and every row of every table but the history, as text.
std::map<std::string, std::string> snapshot(Database& db) {
    std::map<std::string, std::string> out;
    std::vector<std::string> tables;
    auto objects = db.prepare("SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'TCheckHistory%'"
                              " AND name <> 'sqlite_sequence' ORDER BY name");
    while (objects.step()) {
        out["schema " + objects.text(1)] = objects.text(0) + ": " + objects.text(2);
        if (objects.text(0) == "table") tables.push_back(objects.text(1));
    }
    for (const auto& t : tables) {
        auto rows = db.prepare("SELECT * FROM " + t + " ORDER BY rowid");
        std::string all;
        while (rows.step()) {
            for (int c = 0; c < rows.columnCount(); ++c) all += rows.text(c) + "|";
            all += "\n";
        }
        out["rows " + t] = all;
    }
    return out;
}

CheckRecord record(long long linkId, long long runId, const std::string& result, int mode = 0) {
    CheckRecord r;
    r.linkId = linkId;
    r.mode = mode;
    r.runId = runId;
    r.checkedAt = "2026-12-0" + std::to_string(runId % 9 + 1) + " 10:00:00";
    r.source = runId ? "batch" : "probe";
    r.result = result;
    return r;
}

} // namespace

TEST(CheckHistory, AnOlderDatabaseGainsTheTableAndNothingElseChanges) {
    TempFolder dir;
    dir.installDatabase();
    auto db = Database::open(dir.file("link.mdb"));
    runSchemaCheck(*db);
    // The layout before the history existed, with a collection in it.
    db->exec("DROP TABLE TCheckHistory");
    db->exec("INSERT INTO TGenreMaster (GenreID, GenreName, HtmlName, Sort) VALUES (3, '旅行', 'travel', 1)");
    db->exec("INSERT INTO TSiteMaster (LinkID, GenreID, SiteName, SiteURL, LinkText, Checked, View)"
             " VALUES (1, 3, 'A', 'http://a.example/', 'うちのサイト', -1, -1)");
    db->exec("INSERT INTO TopSiteMaster (LinkID, GenreID, SiteName) VALUES (2, 3, 'B')");
    const auto before = snapshot(*db);
    db.reset();

    db = Database::open(dir.file("link.mdb"));
    runSchemaCheck(*db);
    EXPECT_TRUE(db->hasTable(kCheckHistoryTable));
    EXPECT_EQ(snapshot(*db), before);
    runSchemaCheck(*db); // a second start changes nothing either
    EXPECT_EQ(snapshot(*db), before);
}

TEST(CheckHistory, KeepsTheNewestHundredChecksPerSite) {
    TempFolder dir;
    dir.installDatabase();
    auto db = Database::open(dir.file("link.mdb"));
    runSchemaCheck(*db);
    for (int i = 1; i <= kHistoryPerSite + 5; ++i) addCheckRecord(*db, record(7, 0, "t" + std::to_string(i)));
    addCheckRecord(*db, record(7, 0, "other collection", 1));
    addCheckRecord(*db, record(8, 0, "other site"));
    const auto history = siteHistory(*db, 0, 7);
    ASSERT_EQ(history.size(), size_t(kHistoryPerSite));
    EXPECT_EQ(history.front().result, "t105");
    EXPECT_EQ(history.back().result, "t6");
    EXPECT_EQ(siteHistory(*db, 1, 7).size(), 1u);
    EXPECT_EQ(siteHistory(*db, 0, 8).size(), 1u);
}

TEST(CheckHistory, RunsAndTheLinksTheLastRunLost) {
    TempFolder dir;
    dir.installDatabase();
    auto db = Database::open(dir.file("link.mdb"));
    runSchemaCheck(*db);
    // Three runs over four sites; a single-site check in between belongs to no run.
    const std::map<long long, std::vector<std::string>> runs = {
        {100, {"a", "b", "c", ""}}, {200, {"a", "b", "c", "d"}}, {300, {"a", "", "", "d"}}};
    for (const auto& [run, results] : runs) {
        for (size_t i = 0; i < results.size(); ++i) addCheckRecord(*db, record(static_cast<long long>(i + 1), run, results[i]));
        if (run == 200) addCheckRecord(*db, record(2, 0, ""));
    }
    const auto all = checkRuns(*db, 0);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].checked, 4);
    EXPECT_EQ(all[0].found, 3);
    EXPECT_EQ(all[1].found, 4);
    EXPECT_EQ(all[2].found, 2);
    EXPECT_EQ(linksLostInLastRun(*db, 0), (std::vector<LostLink>{{2, "b"}, {3, "c"}}));
    EXPECT_TRUE(linksLostInLastRun(*db, 1).empty());
    EXPECT_EQ(latestChecks(*db, 0).size(), 4u);
}

TEST(CheckHistory, ConcernsOfAFoundLink) {
    const struct {
        const char* rel;
        bool noindex, nofollow;
        CheckRecord::Robots robots;
        const char* checked;
        const char* final;
        int redirects;
        std::vector<std::string> concerns;
    } cases[] = {
        {"", false, false, CheckRecord::Robots::Allowed, "http://a.example/l.html", "http://a.example/l.html", 0, {}},
        {"nofollow noopener", false, false, CheckRecord::Robots::Unknown, "", "", 0,
         {"リンクに rel=\"nofollow\" が付いています（検索エンジンには評価されません）"}},
        {"sponsored ugc", false, false, CheckRecord::Robots::Allowed, "", "", 0,
         {"リンクに rel=\"sponsored, ugc\" が付いています（検索エンジンには評価されません）"}},
        {"", true, true, CheckRecord::Robots::Disallowed, "", "", 0,
         {"ページ全体が nofollow です（robots の指定）", "ページが noindex です（検索エンジンに登録されません）",
          "robots.txt がこのページへのアクセスを禁止しています"}},
        {"", false, false, CheckRecord::Robots::Allowed, "http://a.example/l.html", "https://B.example/x", 2,
         {"別のホストへ転送されています（b.example）"}},
        {"", false, false, CheckRecord::Robots::Allowed, "http://a.example/l.html", "https://a.example/l.html", 1, {}},
    };
    for (const auto& c : cases) {
        CheckRecord r = record(1, 0, "うちのサイト");
        r.hasFacts = true;
        r.rel = c.rel;
        r.noindex = c.noindex;
        r.nofollow = c.nofollow;
        r.robotsTxt = c.robots;
        r.checkedUrl = c.checked;
        r.finalUrl = c.final;
        r.redirects = c.redirects;
        EXPECT_EQ(linkConcerns(r), c.concerns) << c.rel << c.final;
        r.result.clear();
        EXPECT_TRUE(linkConcerns(r).empty()) << "no link, no concern about it";
    }
}
