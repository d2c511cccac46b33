/*
 * Tests for the database layer: the installed template, the schema check that adds the one-page
 * objects, id allocation, the custom ordering, text comparison and search, refusal of foreign
 * files, date display and column fitting. Most tests start from a fresh template made by
 * freshTemplate, insert rows with addSite and read one integer column back with ids, so every case
 * starts from the same known database. The test for an older table layout uses Database::create
 * instead and builds that layout by hand.
 */
#include "core/Database.h"
#include "core/Schema.h"
#include "support/TempFolder.h"

#include <random>
#include <set>

#include <gtest/gtest.h>

using namespace core;
using testing_support::TempFolder;

namespace {

// Copies the template database into the folder first, so each call yields an untouched copy
// whatever earlier tests wrote.
std::unique_ptr<Database> freshTemplate(const TempFolder& dir) {
    dir.installDatabase();
    return Database::open(dir.file("link.mdb"));
}

// Sinsei and Checked go through bindOptional, so a caller can pass std::nullopt to leave them
// empty, as the ordering test does; View and LinkText are fixed because no test here varies them.
void addSite(Database& db, int id, const std::string& url, std::optional<long long> sinsei = kJetFalse,
             std::optional<long long> checked = kJetFalse, int sort = 0, int genre = 3) {
    auto st = db.prepare("INSERT INTO TSiteMaster (LinkID, GenreID, SiteName, SiteURL, Sort, Sinsei, Checked, View, "
                         "LinkText) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, -1, '')");
    st.bind(1, id).bind(2, genre).bind(3, "site" + std::to_string(id)).bind(4, url).bind(5, sort);
    st.bindOptional(6, sinsei).bindOptional(7, checked).run();
}

// Collects column 0 of every row in the order the statement returns them, so the SQL's ORDER BY
// decides the order compared.
std::vector<long long> ids(Database& db, const std::string& sql) {
    std::vector<long long> out;
    auto st = db.prepare(sql);
    while (st.step()) out.push_back(st.integer(0));
    return out;
}

} // namespace

TEST(Database, TemplateHoldsTheMultiPageObjects) {
    TempFolder dir;
    auto db = freshTemplate(dir);
    EXPECT_TRUE(db->hasTable("TGenreMaster"));
    EXPECT_TRUE(db->hasTable("TSiteMaster"));
    EXPECT_TRUE(db->hasView("QLinkRefText"));
    // The template holds only the multi-page objects; the one-page tables come from
    // runSchemaCheck.
    EXPECT_FALSE(db->hasTable("TopSiteMaster"));
    EXPECT_EQ(ids(*db, "SELECT GenreID FROM TGenreMaster ORDER BY Sort"), (std::vector<long long>{2, 1}));
}

TEST(Database, NextFreeIdFollowsTheWalk) {
    struct Case {
        std::vector<int> ids;
        int next;
    } cases[] = {{{}, 1}, {{1, 2, 3}, 4}, {{1, 2, 3, 7}, 6}, {{2, 3}, 1}, {{1, 3}, 2}, {{1, 2, 5, 6, 9}, 4}};
    for (const auto& c : cases) {
        TempFolder dir;
        auto db = freshTemplate(dir);
        for (int id : c.ids) addSite(*db, id, "http://s" + std::to_string(id));
        EXPECT_EQ(nextFreeId(*db, "TSiteMaster", "LinkID"), c.next) << ::testing::PrintToString(c.ids);
    }
    TempFolder dir;
    auto db = freshTemplate(dir);
    EXPECT_EQ(nextFreeId(*db, "TGenreMaster", "GenreID"), 3); // after the two special genres
    // A table name carrying extra SQL must be rejected with invalid_argument before any statement
    // is built from it.
    EXPECT_THROW(nextFreeId(*db, "TSiteMaster; DROP TABLE x", "LinkID"), std::invalid_argument);
}

TEST(Database, SchemaCheckAddsOnePageObjectsOnce) {
    TempFolder dir;
    auto db = freshTemplate(dir);
    runSchemaCheck(*db);
    EXPECT_TRUE(db->hasTable("TopSiteMaster"));
    EXPECT_TRUE(db->hasView("QTopLinkRefText"));
    EXPECT_EQ(ids(*db, "SELECT GenreID FROM TopGenreMaster ORDER BY Sort"), (std::vector<long long>{2, 1}));
    // The seeded one-page genres keep the template's order, 2 before 1, and genre 1 carries this
    // exact Sort value.
    EXPECT_EQ(db->scalar("SELECT Sort FROM TopGenreMaster WHERE GenreID = 1"), 100002);
    EXPECT_FALSE(db->hasColumn("TopSiteMaster", "Comment"));
    // Nothing may be added twice: the genre count stays at the two seeded rows.
    runSchemaCheck(*db); // a second run changes nothing
    EXPECT_EQ(db->scalar("SELECT count(*) FROM TopGenreMaster"), 2);
}

TEST(Database, SchemaCheckLeavesAnExistingTopGenreTableAlone) {
    TempFolder dir;
    auto db = freshTemplate(dir);
    // A TopGenreMaster made beforehand, here with a single genre 5, must neither be reseeded nor
    // gain the template's two genres.
    db->exec("CREATE TABLE TopGenreMaster (GenreID INTEGER NOT NULL PRIMARY KEY, GenreName TEXT, Sort INTEGER)");
    db->exec("INSERT INTO TopGenreMaster VALUES (5, 'only', 1)");
    runSchemaCheck(*db);
    EXPECT_EQ(ids(*db, "SELECT GenreID FROM TopGenreMaster"), (std::vector<long long>{5}));
}

TEST(Database, SchemaCheckAddsSinseiDateTimeToAnOldTable) {
    TempFolder dir;
    // Starts from an empty file, not the template, and builds an older TSiteMaster without
    // SinseiDateTime.
    auto db = Database::create(dir.file("link.mdb"));
    db->exec("CREATE TABLE TSiteMaster (LinkID INTEGER PRIMARY KEY, GenreID INTEGER, SiteName TEXT, SiteURL TEXT,"
             " BannerURL TEXT, LinkRef TEXT, Comment TEXT, Sort INTEGER, Sinsei INTEGER, Checked INTEGER,"
             " View INTEGER, LinkText TEXT)");
    db->exec("INSERT INTO TSiteMaster (LinkID, SiteURL) VALUES (1, 'http://a/')");
    runSchemaCheck(*db);
    EXPECT_TRUE(db->hasColumn("TSiteMaster", "SinseiDateTime"));
    // The added column leaves the existing row with NULL rather than a filled-in date.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM TSiteMaster WHERE SinseiDateTime IS NULL"), 1);
    EXPECT_TRUE(db->hasTable("TGenreMaster")); // missing template objects are made too
}

TEST(Database, JetOrderingPutsNullThenTrueThenFalse) {
    TempFolder dir;
    auto db = freshTemplate(dir);
    addSite(*db, 1, "u1", kJetFalse);
    addSite(*db, 2, "u2", kJetTrue);
    addSite(*db, 3, "u3", std::nullopt);
    // Ascending order gives the empty value first, then kJetTrue, then kJetFalse: ids 3, 2, 1;
    // descending reverses all three.
    EXPECT_EQ(ids(*db, "SELECT LinkID FROM TSiteMaster ORDER BY Sinsei"), (std::vector<long long>{3, 2, 1}));
    EXPECT_EQ(ids(*db, "SELECT LinkID FROM TSiteMaster ORDER BY Sinsei DESC"), (std::vector<long long>{1, 2, 3}));
}

TEST(Database, TextComparisonIgnoresLetterCaseIncludingFullWidth) {
    TempFolder dir;
    auto db = freshTemplate(dir);
    addSite(*db, 1, "http://Example.COM/");
    addSite(*db, 2, "http://ＡＢＣ.jp/");
    auto eq = [&](const std::string& url) {
        auto st = db->prepare("SELECT count(*) FROM TSiteMaster WHERE SiteURL = ?1");
        st.bind(1, url).step();
        return st.integer(0);
    };
    EXPECT_EQ(eq("http://example.com/"), 1);
    EXPECT_EQ(eq("HTTP://EXAMPLE.COM/"), 1);
    EXPECT_EQ(eq("http://ａｂｃ.jp/"), 1);
    // Only letter case is ignored: the missing trailing slash still makes the strings unequal.
    EXPECT_EQ(eq("http://example.com"), 0);
}

TEST(Database, HostileSearchTextNeitherBreaksNorWidens) {
    TempFolder dir;
    auto db = freshTemplate(dir);
    addSite(*db, 1, "http://a.com/it's \"q\" [x]*?#/");
    addSite(*db, 2, "http://b.com/plain/");
    // Quotes, brackets and wildcard characters must match only as literal characters inside row
    // 1's URL, IT'S must match through letter case, and the injection text must match nothing,
    // since row 2 holds none of these.
    for (const std::string needle : {"'", "\"", "[x]*?#", "*", "?", "#", "[", "' OR 1=1 --", "IT'S"}) {
        auto st = db->prepare("SELECT LinkID FROM TSiteMaster WHERE jet_contains(SiteURL, ?1)");
        st.bind(1, needle);
        std::vector<long long> found;
        while (st.step()) found.push_back(st.integer(0));
        std::vector<long long> expected;
        if (needle != "' OR 1=1 --") expected = {1};
        EXPECT_EQ(found, expected) << needle;
    }
}

TEST(Database, ForeignFileIsRefusedUntouched) {
    // The first content needs the explicit length of 26 because it holds NUL bytes; the empty file
    // and 5000 bytes of x are also foreign.
    for (const std::string& content : {std::string("Standard Jet DB\0\0\0garbage", 26), std::string(), std::string(5000, 'x')}) {
        TempFolder dir;
        dir.write("link.mdb", content);
        try {
            Database::open(dir.file("link.mdb"));
            ADD_FAILURE() << "opened a foreign file";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), DbError::Kind::NotADatabase);
        }
        // Refusal must leave the bytes unchanged and create no journal beside the file.
        EXPECT_EQ(dir.read("link.mdb"), content);
        EXPECT_FALSE(dir.exists("link.mdb-journal"));
    }
}

TEST(Database, DatesAreShownInTheJapaneseForm) {
    // The hour loses its leading zero, while minutes and seconds keep two digits.
    EXPECT_EQ(displayDateTime("2006-01-01 09:05:07"), "2006/01/01 9:05:07");
    // Counts calendar days: the late time on the first still gives 14 days to the fifteenth.
    EXPECT_EQ(daysSince("2006-01-01 23:59:59", "2006-01-15"), 14);
    EXPECT_EQ(daysSince("garbage", "2006-01-15"), std::nullopt);
}

TEST(Database, IdAllocatorAgreesWithNextFreeIdAfterEveryInsert) {
    // A fixed seed keeps the random id sets the same on every run.
    std::mt19937 rng(7);
    for (int round = 0; round < 30; ++round) {
        TempFolder dir;
        auto db = freshTemplate(dir);
        std::set<int> present;
        int n = rng() % 40;
        // Ids range from -2 to 57, so zero and negative ids are included; the set removes
        // duplicates before insertion.
        for (int i = 0; i < n; ++i) present.insert(static_cast<int>(rng() % 60) - 2);
        for (int id : present) addSite(*db, id, "u");
        IdAllocator alloc(*db, "TSiteMaster", "LinkID");
        for (int k = 0; k < 25; ++k) {
            int expected = nextFreeId(*db, "TSiteMaster", "LinkID");
            // ASSERT stops the round at the first step where the allocator and nextFreeId
            // disagree.
            ASSERT_EQ(alloc.peek(), expected) << "round " << round << " step " << k;
            addSite(*db, expected, "u");
            alloc.taken(expected);
        }
    }
}

// Sized columns count UTF-16 units, as the designed-for engine and QLineEdit do; a cut never
// splits a character.
TEST(Database, FitColumnCutsAtACharacterBoundary) {
    const std::string emoji = "\xF0\x9F\x98\x80"; // U+1F600: two units
    struct Case {
        std::string text;
        size_t size;
        std::string fitted;
    } cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"", 5, ""},
        {"日本語です", 3, "日本語"},
        {"a" + emoji + "b", 2, "a"},
        {"a" + emoji + "b", 3, "a" + emoji},
        {emoji + emoji, 3, emoji},
        {std::string(300, 'x'), kSiteNameSize, std::string(255, 'x')},
    };
    for (const Case& c : cases) EXPECT_EQ(fitColumn(c.text, c.size), c.fitted) << c.text << " / " << c.size;
}
