/*
 * Checks the history of link checks kept in link.mdb. Each database test installs a fresh
 * database, opens it and runs runSchemaCheck, which creates TCheckHistory or adds its Rough and
 * RobotsGroup columns to an older one while leaving every other table and row as it was.
 * addCheckRecord then writes records that siteHistory, latestCheck, latestChecks, checkRuns and
 * linksLostInLastRun read back for one collection mode and site. linkConcerns, resultCaption and
 * runLabels are tested without a database, on records and runs built in memory.
 */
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
    // LIKE 'TCheckHistory%' leaves out the history table and its index alike; sqlite_sequence is
    // left out because creating an AUTOINCREMENT table, which the history is, adds it.
    auto objects = db.prepare("SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'TCheckHistory%'"
                              " AND name <> 'sqlite_sequence' ORDER BY name");
    while (objects.step()) {
        // Keys carry a kind prefix, so a schema entry and a row list of the same name never
        // collide.
        out["schema " + objects.text(1)] = objects.text(0) + ": " + objects.text(2);
        if (objects.text(0) == "table") tables.push_back(objects.text(1));
    }
    for (const auto& t : tables) {
        // Rows in rowid order, columns joined by |, one line per row, so a changed value in any
        // column changes the text.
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

// A check record for one site. runId 0 marks a single check outside any run (source probe); the
// day digit of checkedAt is runId % 9 + 1, so run 100 gives 2, run 200 gives 3 and run 0 gives 1.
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
    // Closing and reopening is how a start-up meets the older database.
    db.reset();

    db = Database::open(dir.file("link.mdb"));
    runSchemaCheck(*db);
    EXPECT_TRUE(db->hasTable(kCheckHistoryTable));
    // Only the history was added: every other object and row is as before.
    EXPECT_EQ(snapshot(*db), before);
    runSchemaCheck(*db); // a second start changes nothing either
    EXPECT_EQ(snapshot(*db), before);
}

TEST(CheckHistory, KeepsTheNewestHundredChecksPerSite) {
    TempFolder dir;
    dir.installDatabase();
    auto db = Database::open(dir.file("link.mdb"));
    runSchemaCheck(*db);
    // kHistoryPerSite + 5 checks of site 7 in mode 0; the five oldest, t1 to t5, are dropped.
    for (int i = 1; i <= kHistoryPerSite + 5; ++i) addCheckRecord(*db, record(7, 0, "t" + std::to_string(i)));
    addCheckRecord(*db, record(7, 0, "other collection", 1));
    addCheckRecord(*db, record(8, 0, "other site"));
    const auto history = siteHistory(*db, 0, 7);
    ASSERT_EQ(history.size(), size_t(kHistoryPerSite));
    // siteHistory returns the newest first.
    EXPECT_EQ(history.front().result, "t105");
    EXPECT_EQ(history.back().result, "t6");
    // The limit is per mode and site: mode 1 and site 8 each keep their own single record.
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
        // The record for site 2 outside any run is not counted as a fourth run, and it does not
        // change what run 300 is compared with.
        if (run == 200) addCheckRecord(*db, record(2, 0, ""));
    }
    const auto all = checkRuns(*db, 0);
    ASSERT_EQ(all.size(), 3u);
    // Runs come oldest first: run 100 found 3 of 4, run 200 all 4, run 300 only 2.
    EXPECT_EQ(all[0].checked, 4);
    EXPECT_EQ(all[0].found, 3);
    EXPECT_EQ(all[1].found, 4);
    EXPECT_EQ(all[2].found, 2);
    // Sites 2 and 3 had a link in run 200 and none in run 300; each lost link keeps its previous
    // result. Site 4, missing in run 100, still has its link.
    EXPECT_EQ(linksLostInLastRun(*db, 0), (std::vector<LostLink>{{2, "b"}, {3, "c"}}));
    EXPECT_TRUE(linksLostInLastRun(*db, 1).empty());
    // One latest check per site.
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
    // The rel tokens nofollow, sponsored and ugc mark the link, noopener does not, and several are
    // listed together; page-level nofollow, noindex and a robots.txt ban come in that order; a
    // redirect to another host names the host lowercased, while a change of scheme on the same
    // host raises nothing.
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

// A history table of the version before the read-roughly flag: the start-up's schema check adds the
// column, every row stays as it was and reads as "not read roughly", and new rows carry the flag.
TEST(CheckHistory, AnOlderHistoryTableGainsTheRoughColumnAndKeepsItsRows) {
    TempFolder dir;
    dir.installDatabase();
    auto db = Database::open(dir.file("link.mdb"));
    runSchemaCheck(*db);
    db->exec("DROP TABLE TCheckHistory");
    // The history table as it was before the Rough column, with its index and two rows from runs
    // 100 and 200.
    db->exec("CREATE TABLE TCheckHistory (ID INTEGER PRIMARY KEY AUTOINCREMENT, LinkID INTEGER NOT NULL,"
             " Mode INTEGER NOT NULL, CheckedAt DATETIME NOT NULL, RunID INTEGER NOT NULL DEFAULT 0,"
             " Source TEXT NOT NULL DEFAULT '', CheckedURL TEXT, Result TEXT, Colour TEXT NOT NULL DEFAULT '',"
             " HasFacts INTEGER NOT NULL DEFAULT 0, HttpStatus INTEGER, FinalURL TEXT, Redirects INTEGER,"
             " Rel TEXT, NoIndex INTEGER, NoFollow INTEGER, RobotsTxt INTEGER)");
    db->exec("CREATE INDEX TCheckHistorySite ON TCheckHistory (Mode, LinkID, ID)");
    db->exec("INSERT INTO TCheckHistory (LinkID, Mode, CheckedAt, RunID, Source, CheckedURL, Result, Colour, HasFacts,"
             " HttpStatus, FinalURL, Redirects, Rel, NoIndex, NoFollow, RobotsTxt) VALUES"
             " (4, 0, '2026-11-01 10:00:00', 100, 'batch', 'http://p.example/', '相互', '', 1, 200,"
             " 'http://p.example/', 0, 'ugc', 0, 0, 1),"
             " (4, 0, '2026-11-02 10:00:00', 200, 'batch', 'http://p.example/', '', 'cyan', 1, 200,"
             " 'http://p.example/', 0, '', 0, 0, 1)");
    db.reset();

    db = Database::open(dir.file("link.mdb"));
    runSchemaCheck(*db);
    ASSERT_TRUE(db->hasColumn(kCheckHistoryTable, "Rough"));
    auto history = siteHistory(*db, 0, 4);
    ASSERT_EQ(history.size(), 2u) << "no row lost";
    // history[1] is the older row, since the newest comes first.
    EXPECT_EQ(history[1].result, "相互");
    EXPECT_EQ(history[1].rel, "ugc");
    EXPECT_EQ(history[0].colour, "cyan");
    for (const CheckRecord& r : history) EXPECT_FALSE(r.rough);
    runSchemaCheck(*db); // a second start finds the column and changes nothing
    EXPECT_EQ(siteHistory(*db, 0, 4).size(), 2u);

    // A new record in run 300 carries the flag, and both readers return it.
    CheckRecord rough = record(4, 300, "");
    rough.hasFacts = true;
    rough.rough = true;
    addCheckRecord(*db, rough);
    history = siteHistory(*db, 0, 4);
    ASSERT_EQ(history.size(), 3u);
    EXPECT_TRUE(history[0].rough);
    EXPECT_TRUE(latestCheck(*db, 0, 4)->rough);
    EXPECT_EQ(linksLostInLastRun(*db, 0), (std::vector<LostLink>{})) << "run 200 had no link either";
}

// A page read roughly is said in the notes whether a link was found or not, and a check without a
// link never shows a plain "not found" then; the lost-links list says the last run read it roughly.
TEST(CheckHistory, APageReadRoughlyIsSaidAndNeverAPlainNotFound) {
    const struct {
        const char* result;
        bool hasFacts, rough;
        std::vector<std::string> concerns;
        const char* caption;
    } cases[] = {
        {"", true, true, {kRoughReadNote}, "見つかりません（簡易な読み取り）"},
        {"相互", true, true, {kRoughReadNote, "リンクに rel=\"ugc\" が付いています（検索エンジンには評価されません）"}, "相互"},
        {"", true, false, {}, "見つかりません"},
        {"相互", true, false, {"リンクに rel=\"ugc\" が付いています（検索エンジンには評価されません）"}, "相互"},
        {"", false, true, {}, "見つかりません"}, // without facts the flag means nothing
    };
    // The rough note comes before the rel concern, and only when the record has facts; the caption
    // changes only for a record without a link.
    for (const auto& c : cases) {
        CheckRecord r = record(1, 0, c.result);
        r.hasFacts = c.hasFacts;
        r.rough = c.rough;
        r.rel = "ugc";
        EXPECT_EQ(linkConcerns(r), c.concerns) << c.result << c.rough;
        EXPECT_EQ(resultCaption(r), c.caption) << c.result << c.rough;
    }

    TempFolder dir;
    dir.installDatabase();
    auto db = Database::open(dir.file("link.mdb"));
    runSchemaCheck(*db);
    // Both sites had a link in run 100 and none in run 200, where only site 2's page was read
    // roughly; each lost link carries that flag.
    for (long long id : {1, 2}) addCheckRecord(*db, record(id, 100, "相互"));
    for (long long id : {1, 2}) {
        CheckRecord r = record(id, 200, "");
        r.hasFacts = true;
        r.rough = id == 2;
        addCheckRecord(*db, r);
    }
    EXPECT_EQ(linksLostInLastRun(*db, 0), (std::vector<LostLink>{{1, "相互", false}, {2, "相互", true}}));
}

// The robots.txt group that decided is kept with the check; a history table from before it gains
// the column at the start-up's schema check, its rows kept and their group unknown.
TEST(CheckHistory, TheRobotsTxtGroupIsKeptAndAnOlderTableGainsItsColumn) {
    TempFolder dir;
    dir.installDatabase();
    auto db = Database::open(dir.file("link.mdb"));
    runSchemaCheck(*db);
    // Dropping the column imitates a history table from before it, holding one old row.
    db->exec("ALTER TABLE TCheckHistory DROP COLUMN RobotsGroup");
    // This old row's RobotsTxt value of 2 reads back below as Disallowed.
    db->exec("INSERT INTO TCheckHistory (LinkID, Mode, CheckedAt, RunID, Source, Result, HasFacts, RobotsTxt)"
             " VALUES (5, 0, '2026-11-01 10:00:00', 100, 'batch', '相互', 1, 2)");
    db.reset();

    db = Database::open(dir.file("link.mdb"));
    runSchemaCheck(*db);
    ASSERT_TRUE(db->hasColumn(kCheckHistoryTable, "RobotsGroup"));
    // Each group, the empty one included, comes back as it was written.
    for (const char* group : {"googlebot", "*", ""}) {
        CheckRecord r = record(5, 200, "相互");
        r.hasFacts = true;
        r.robotsTxt = CheckRecord::Robots::Allowed;
        r.robotsGroup = group;
        addCheckRecord(*db, r);
        EXPECT_EQ(latestCheck(*db, 0, 5)->robotsGroup, group);
    }
    const auto history = siteHistory(*db, 0, 5);
    ASSERT_EQ(history.size(), 4u) << "no row lost";
    // The old row is last, kept with its result and robots.txt answer and an empty group.
    EXPECT_EQ(history.back().result, "相互");
    EXPECT_EQ(history.back().robotsTxt, CheckRecord::Robots::Disallowed);
    EXPECT_EQ(history.back().robotsGroup, "");
}

// The chart names each run: runs of one day by their time, runs of one minute by a count.
TEST(CheckHistory, EachRunHasALabelOfItsOwn) {
    // Labels come back in the order of the runs given.
    std::vector<core::CheckRun> runs(4);
    runs[0].startedAt = "2026-12-01 09:05:07";
    runs[1].startedAt = "2026-12-01 21:40:00";
    runs[2].startedAt = "2026-12-01 21:40:59";
    runs[3].startedAt = "2026-11-30 23:59:00";
    // Month, day and hour have no leading zeros; the second run in the same minute, 21:40, gets
    // (2), and a run on another day keeps its own date.
    EXPECT_EQ(core::runLabels(runs), (std::vector<std::string>{"12/1 9:05", "12/1 21:40", "12/1 21:40 (2)", "11/30 23:59"}));
}
