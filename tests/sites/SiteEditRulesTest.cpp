/*
 * Tests the site editor's rules: form validation of the sort value and genre entry, replacing %7E
 * escapes, reading a pasted tagged block, and saving through saveSiteForm. The save tests run on
 * SiteSaveTest, which gives each test its own database file in a temporary folder, prepared with
 * the multi-page objects and a schema check. They cover the request time, one-page records,
 * duplicate addresses, length caps, the ID a new record takes, and rows changed by others between
 * showing and saving. Rows are read back as text through the fixture's column helper.
 */
#include "sites/SiteEditRules.h"
#include "core/Database.h"
#include "core/Schema.h"
#include "sites/GenreRules.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace sites;

namespace {

// A form that passes validateSiteForm; each test changes only the fields it is about, so a refusal
// comes from that change.
SiteForm validForm() {
    SiteForm f;
    f.siteName = "名前";
    f.siteUrl = "http://a.jp/";
    f.genreEntry = "旅行_5";
    f.sortText = "1";
    return f;
}

class SiteSaveTest : public ::testing::Test {
  protected:
    // The database must exist before the multi-page objects are created in it, and the schema
    // check runs last, over them.
    void SetUp() override {
        db = core::Database::create(dir.file("link.mdb"));
        core::createMultiPageObjects(*db);
        core::runSchemaCheck(*db);
    }
    // Column and table names are spliced into the SQL and only the ID is bound. A missing row and
    // a NULL return marker strings, so that neither can be mistaken for empty text.
    std::string column(const core::ModeContext& m, int id, const char* col) {
        auto st = db->prepare("SELECT " + std::string(col) + " FROM " + m.siteTable + " WHERE LinkID = ?1");
        st.bind(1, id);
        if (!st.step()) return "<no row>";
        return st.isNull(0) ? "<null>" : st.text(0);
    }
    testing_support::TempFolder dir;
    std::unique_ptr<core::Database> db;
    core::ModeContext multi = core::ModeContext::forMode(0);
    core::ModeContext onePage = core::ModeContext::forMode(1);
};

} // namespace

// Accepted: surrounding spaces and fractions that stay within the 32-bit range once rounded, so
// 2147483647.4 passes and 2147483647.5 does not. Refused: values beyond the range (1e10, 1e999),
// trailing letters, an empty box, two decimal points and a full-width digit. Every refusal carries
// the same message.
TEST(SiteEditRules, SortValuesMustFitThe32BitColumn) {
    struct Case {
        const char* sort;
        bool ok;
    };
    const Case cases[] = {{"7", true},
                          {" -3 ", true},
                          {"2147483647.4", true},
                          {"-2147483648", true},
                          {"2147483647.5", false},
                          {"1e999", false},
                          {"1e10", false},
                          {"12a", false},
                          {"", false},
                          {"1.2.3", false},
                          {"０", false}};
    for (const Case& c : cases) {
        SiteForm f = validForm();
        f.sortText = c.sort;
        auto n = validateSiteForm(f);
        // validateSiteForm returns nothing for a valid form and a notice otherwise, so !n is true
        // exactly when the form is accepted.
        EXPECT_EQ(!n, c.ok) << c.sort;
        if (n) {
            EXPECT_EQ(n->text, "並び順　は、数字で指定してください。");
        }
    }
    SiteForm f = validForm();
    // A genre entry with nothing after the underscore counts as no genre at all.
    f.genreEntry = "名前_";
    EXPECT_EQ(validateSiteForm(f)->text, "ジャンルが指定されていません。");
}

TEST(SiteEditRules, TildeEscapes) {
    EXPECT_EQ(replaceTildeEscapes("http://a.jp/%7Eu/%7eV/%7E%7e"), "http://a.jp/~u/~V/~~");
    // Only a complete %7E or %7e becomes a tilde: %7F and a bare %7 stay, in %%7E only the second
    // code is replaced, and in %7E7e the trailing 7e is plain text.
    EXPECT_EQ(replaceTildeEscapes("%7F %7 %%7E %7E7e"), "%7F %7 %~ ~7e");
}

TEST(SiteEditRules, PastedBlockFields) {
    // Text outside the [+SiD+] block is ignored, the site name loses its surrounding spaces, and
    // the comment keeps its CRLF line break.
    PastedSite p = readPastedSite("junk [+SiD+][+SN+]  名  [+/SN+][+SU+]http://x/[+/SU+][+LU+]lu[+/LU+]"
                                  "[+CO+]a\r\nb[+/CO+][+/SiD+] junk");
    EXPECT_EQ(p.siteName, "名");
    EXPECT_EQ(p.siteUrl, "http://x/");
    EXPECT_EQ(p.linkRef, "lu");
    EXPECT_EQ(p.comment, "a\r\nb");
    // A block with lower-case tags, no [+SiD+] wrapper and an unclosed [+SU+] reads as empty.
    EXPECT_TRUE(readPastedSite("[+sn+]x[+/sn+][+SU+]open only").empty());
}

// The request time is written only when sinsei turns on. A second save while it stays on keeps the
// first time, turning it off stores NULL, and turning it on again takes that save's time. All four
// saves reach the same row, as the final count shows.
TEST_F(SiteSaveTest, RequestTimeIsKeptUntilTheRequestIsCleared) {
    SiteForm f = validForm();
    f.sinsei = true;
    EditedSite site = EditedSite::fresh(3);
    ASSERT_TRUE(saveSiteForm(*db, multi, site, f, "2020-01-01 00:00:00").saved);
    EXPECT_EQ(column(multi, 3, "SinseiDateTime"), "2020-01-01 00:00:00");
    ASSERT_TRUE(saveSiteForm(*db, multi, site, f, "2021-01-01 00:00:00").saved);
    EXPECT_EQ(column(multi, 3, "SinseiDateTime"), "2020-01-01 00:00:00");
    f.sinsei = false;
    ASSERT_TRUE(saveSiteForm(*db, multi, site, f, "2022-01-01 00:00:00").saved);
    EXPECT_EQ(column(multi, 3, "SinseiDateTime"), "<null>");
    f.sinsei = true;
    ASSERT_TRUE(saveSiteForm(*db, multi, site, f, "2023-01-01 00:00:00").saved);
    EXPECT_EQ(column(multi, 3, "SinseiDateTime"), "2023-01-01 00:00:00");
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM TSiteMaster"), 1);
}

// A one-page save still replaces the tilde escape in LinkRef. It writes nothing to the multi-page
// table, and the comment is not kept: it loads back empty.
TEST_F(SiteSaveTest, OnePageRecordsHaveNoComment) {
    SiteForm f = validForm();
    f.comment = "ignored";
    f.linkRef = "http://b.jp/%7Ex";
    EditedSite site = EditedSite::fresh(1);
    ASSERT_TRUE(saveSiteForm(*db, onePage, site, f, "2020-01-01 00:00:00").saved);
    EXPECT_EQ(column(onePage, 1, "LinkRef"), "http://b.jp/~x");
    EXPECT_EQ(column(multi, 1, "SiteName"), "<no row>");
    EXPECT_EQ(loadSiteRecord(*db, onePage, 1)->comment, "");
}

// The second address differs only in case and in how the tilde is escaped, yet it is refused as
// the same one already stored under ID 1.
TEST_F(SiteSaveTest, DuplicateRefusalLeavesTheStoreAlone) {
    SiteForm f = validForm();
    f.siteUrl = "http://a.jp/%7Eq'\"";
    EditedSite first = EditedSite::fresh(1), second = EditedSite::fresh(2);
    ASSERT_TRUE(saveSiteForm(*db, multi, first, f, "x").saved);
    SiteForm g = validForm();
    g.siteUrl = "HTTP://A.JP/%7eQ'\"";
    SaveOutcome out = saveSiteForm(*db, multi, second, g, "x");
    EXPECT_FALSE(out.saved);
    EXPECT_EQ(out.refusal->text, "No:1 で既に同じURLが登録されています。");
    // The form's address is rewritten with the tilde even though the save was refused, and no row
    // 2 is created.
    EXPECT_EQ(g.siteUrl, "HTTP://A.JP/~Q'\""); // shown replaced although refused
    EXPECT_EQ(column(multi, 2, "SiteURL"), "<no row>");
}

// SQLite stores any length; the names must fit their columns as the designed-for engine kept them,
// wherever they are written from.
TEST_F(SiteSaveTest, SizedColumnsKeepWhatFits) {
    // Each あ takes three bytes in UTF-8, so the 300 characters are 900 bytes; SQLite's length()
    // counts characters.
    std::string a300;
    for (int i = 0; i < 300; ++i) a300 += "あ";
    auto length = [&](const std::string& sql) { return db->scalar(sql); };

    SiteForm f = validForm();
    f.siteName = a300;
    f.linkText = a300;
    EditedSite inMulti = EditedSite::fresh(1), inOnePage = EditedSite::fresh(1);
    ASSERT_TRUE(saveSiteForm(*db, multi, inMulti, f, "x").saved);
    ASSERT_TRUE(saveSiteForm(*db, onePage, inOnePage, f, "x").saved);
    // A second save over the existing row must be cut to 255 characters as well.
    f.siteName = "　" + a300; // saved again over the stored row
    ASSERT_TRUE(saveSiteForm(*db, multi, inMulti, f, "x").saved);

    addGenre(*db, multi, a300);
    addGenre(*db, onePage, a300);
    addGenre(*db, multi, "short");
    const long long shortId = db->scalar("SELECT GenreID FROM TGenreMaster WHERE GenreName = 'short'");
    // Renaming the genre 'short' to the long name leaves no row called 'short' and cuts the new
    // name to 50 characters, as addGenre does in both genre tables.
    EXPECT_EQ(commitGenreEdit(*db, multi, shortId, 1, a300, "short").kind, EditOutcome::Kind::Stored);

    struct Case {
        const char* sql;
        long long length;
    } cases[] = {
        {"SELECT length(SiteName) FROM TSiteMaster WHERE LinkID = 1", 255},
        {"SELECT length(LinkText) FROM TSiteMaster WHERE LinkID = 1", 255},
        {"SELECT length(SiteName) FROM TopSiteMaster WHERE LinkID = 1", 255},
        {"SELECT length(LinkText) FROM TopSiteMaster WHERE LinkID = 1", 255},
        {"SELECT max(length(GenreName)) FROM TGenreMaster", 50},
        {"SELECT max(length(GenreName)) FROM TopGenreMaster", 50},
        {"SELECT count(*) FROM TGenreMaster WHERE GenreName = 'short'", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(length(c.sql), c.length) << c.sql;
    // The pasted name is cut to 765 bytes, which is 255 whole あ characters.
    EXPECT_EQ(readPastedSite("[+SiD+][+SN+]" + a300 + "[+/SN+][+/SiD+]").siteName, a300.substr(0, 255 * 3));
}

// Sites stored by others while the editor is open (a web import takes the free IDs, a second
// window deletes or rewrites a row) are never written over.
TEST_F(SiteSaveTest, ANewRecordTakesItsIdWhenSaved) {
    struct Case {
        const char* what;
        bool shownIdTaken;
        const char* sortText;
        const char* urlOfTheOtherSite;
        int storedUnder;      // 0: refused
        const char* sortStored;
    };
    // IDs 1 and 2 are always stored first, so 3 is the shown free ID. When 3 and 4 are taken
    // meanwhile, the record goes to 5. A sort number equal to the shown ID moves with it, while 40
    // stays. The fourth case's other site has validForm's address in upper case, which counts as a
    // duplicate.
    const Case cases[] = {
        {"shown ID still free", false, "3", "http://other.jp/", 3, "3"},
        {"shown ID taken meanwhile: the next free one, the sort number follows", true, "3", "http://other.jp/", 5, "5"},
        {"a sort number of its own stays", true, "40", "http://other.jp/", 5, "40"},
        {"the site that took the ID has the same address", true, "3", "http://A.jp/", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty table so that earlier cases cannot take IDs.
        db->exec("DELETE FROM TSiteMaster");
        for (int id : {1, 2}) {
            SiteRecord r;
            r.linkId = id;
            r.siteUrl = "http://" + std::to_string(id) + ".jp/";
            insertSiteRecord(*db, multi, r);
        }
        EditedSite site = EditedSite::fresh(3); // shown as new: 3 was the next free ID
        if (c.shownIdTaken)
            for (int id : {3, 4}) {
                SiteRecord r;
                r.linkId = id;
                r.siteName = "imported";
                r.siteUrl = id == 3 ? c.urlOfTheOtherSite : "http://4.jp/";
                insertSiteRecord(*db, multi, r);
            }
        SiteForm f = validForm();
        f.sortText = c.sortText;
        const SaveOutcome out = saveSiteForm(*db, multi, site, f, "x");
        EXPECT_EQ(out.saved, c.storedUnder != 0);
        if (c.shownIdTaken) EXPECT_EQ(column(multi, 3, "SiteName"), "imported");
        if (c.storedUnder == 0) {
            ASSERT_TRUE(out.refusal);
            EXPECT_EQ(out.refusal->text, "No:3 で既に同じURLが登録されています。");
            // A refused new record stays new, so a later save still looks for a free ID.
            EXPECT_TRUE(site.isNew());
            continue;
        }
        EXPECT_EQ(site.shownId, c.storedUnder);
        EXPECT_EQ(f.sortText, c.sortStored); // shown in the sort box
        EXPECT_EQ(column(multi, c.storedUnder, "SiteName"), "名前");
        EXPECT_EQ(column(multi, c.storedUnder, "Sort"), c.sortStored);
        // Once saved, the record is tied to its row: the second save rewrites it rather than
        // adding another, and the count confirms one row.
        ASSERT_FALSE(site.isNew()); // saved again, it is that row
        f.siteName = "二度目";
        EXPECT_TRUE(saveSiteForm(*db, multi, site, f, "x").saved);
        EXPECT_EQ(column(multi, c.storedUnder, "SiteName"), "二度目");
        EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM TSiteMaster WHERE SiteName = '二度目'"), 1);
    }
}

TEST_F(SiteSaveTest, ALoadedRecordWritesOnlyOverItsRowAsShown) {
    struct Case {
        const char* what;
        const char* meanwhile; // SQL run between showing and saving
        bool overwrites;
        int newId; // where it is stored as a new record: a free ID
    };
    // A row whose only change is its LinkText, as a link check writes it, still counts as the row
    // shown. Deleting, replacing or editing it (here its Sort) refuses the save and marks the row
    // gone.
    const Case cases[] = {
        {"unchanged", "", true, 0},
        {"a check wrote its link text", "UPDATE TSiteMaster SET LinkText = 'found' WHERE LinkID = 2", true, 0},
        {"deleted", "DELETE FROM TSiteMaster WHERE LinkID = 2", false, 2},
        {"replaced by another site",
         "DELETE FROM TSiteMaster WHERE LinkID = 2; INSERT INTO TSiteMaster (LinkID, SiteName, SiteURL) "
         "VALUES (2, 'other', 'http://other.jp/')",
         false, 1},
        {"edited elsewhere", "UPDATE TSiteMaster SET Sort = 99 WHERE LinkID = 2", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db->exec("DELETE FROM TSiteMaster");
        SiteForm f = validForm();
        EditedSite stored = EditedSite::fresh(2);
        ASSERT_TRUE(saveSiteForm(*db, multi, stored, f, "x").saved);
        EditedSite site = EditedSite::of(*loadSiteRecord(*db, multi, 2));
        if (*c.meanwhile) db->exec(c.meanwhile);
        const std::string before = column(multi, 2, "SiteName") + "|" + column(multi, 2, "Sort");
        f.siteName = "編集";
        const SaveOutcome out = saveSiteForm(*db, multi, site, f, "x");
        EXPECT_EQ(out.saved, c.overwrites);
        EXPECT_EQ(out.rowGone, !c.overwrites);
        if (c.overwrites) {
            EXPECT_EQ(column(multi, 2, "SiteName"), "編集");
            continue;
        }
        // A refused save leaves the row exactly as the other writer left it.
        EXPECT_EQ(column(multi, 2, "SiteName") + "|" + column(multi, 2, "Sort"), before);
        EXPECT_EQ(out.refusal->title, "保存の確認");
        // rfind at position 0 returning 0 checks that the notice starts with this sentence; more
        // text may follow.
        EXPECT_EQ(out.refusal->text.rfind("ID：2 のサイトデータは、表示した後に削除されたか、書き換えられています。", 0), 0u);
        // Stored as a new record on the user's word: under a free ID, the other row untouched.
        site.loaded.reset();
        // A fresh address keeps the new record from being refused as a duplicate of row 2, which
        // still holds validForm's address in the edited case.
        f.siteUrl = "http://new.jp/";
        ASSERT_TRUE(saveSiteForm(*db, multi, site, f, "x").saved);
        // The shown ID 2 is kept where its row was deleted; where row 2 still stands, the record
        // goes to 1, the ID left free.
        EXPECT_EQ(site.shownId, c.newId);
        EXPECT_EQ(column(multi, c.newId, "SiteName"), "編集");
        if (c.newId != 2) EXPECT_EQ(column(multi, 2, "SiteName") + "|" + column(multi, 2, "Sort"), before);
    }
}
