/*
 * Tests for SiteEditDialog that run against a real database. For each test the fixture starts the
 * program in a temporary folder, opens link.mdb and adds two genres. The test then builds a
 * dialog, finds its controls by object name, clicks buttons and reads columns back from the site
 * tables. A ScriptedPrompter records every message box with its title, text, icon and buttons, and
 * hands out queued answers. This lets each test check both what the user is shown and what was
 * written. The paste, request and banner tests also use the application clipboard and a loopback
 * HTTP server.
 */
#include "gui/SiteEditDialog.h"
#include "core/Database.h"
#include "core/IniFile.h"
#include "core/Startup.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "support/ContextMenu.h"
#include "support/LoopbackServer.h"
#include "support/ProgramStart.h"
#include "support/ScriptedPrompter.h"
#include "support/TabStops.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace gui;
using testing_support::ScriptedPrompter;
using testing_support::TempFolder;

// Lets gtest print QString values in failure messages by converting them to a UTF-8 std::string.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << s.toStdString();
}

namespace {

class SiteEditDialogTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp stops gtest from running the test body, so no test touches db
    // unless the program started and the file opened.
    void SetUp() override {
        ASSERT_TRUE(testing_support::startProgram(dir));
        db = core::Database::open(dir.file("link.mdb"));
        // Genres 5 and 6 have Sort 10 and 20. The tests rely on these IDs and on 5 being listed
        // before 6 in the genre combo, so combo index 0 is genre 5 and index 1 is genre 6.
        addGenre(5, "旅行", "travel", 10);
        addGenre(6, "料理", "cook", 20);
    }

    void addGenre(int id, const char* name, const char* html, int sort) {
        db->prepare("INSERT INTO TGenreMaster (GenreID, GenreName, HtmlName, Sort) VALUES (?1, ?2, ?3, ?4)")
            .bind(1, id)
            .bind(2, name)
            .bind(3, html)
            .bind(4, sort)
            .run();
    }
    // SiteName is always "site" followed by the id, which is why tests compare against "site4".
    // Booleans go through core::jetBool and read back as "-1" for true and "0" for false. The
    // table argument lets the one-page test write to TopSiteMaster.
    void addSite(int id, int genre, const std::string& url, int sort, bool sinsei = false,
                 bool checked = false, bool view = false, const char* table = "TSiteMaster") {
        db->prepare(std::string("INSERT INTO ") + table +
                    " (LinkID, GenreID, SiteName, SiteURL, Sort, Sinsei, Checked, View) VALUES (?1, ?2, ?3, "
                    "?4, ?5, ?6, ?7, ?8)")
            .bind(1, id)
            .bind(2, genre)
            .bind(3, "site" + std::to_string(id))
            .bind(4, url)
            .bind(5, sort)
            .bind(6, core::jetBool(sinsei))
            .bind(7, core::jetBool(checked))
            .bind(8, core::jetBool(view))
            .run();
    }
    // The sentinel strings tell a missing row ("<no row>") and SQL NULL ("<null>") apart from
    // empty text. A cleared SinseiDateTime, for example, reads "<null>".
    std::string column(int id, const char* col, const char* table = "TSiteMaster") {
        auto st = db->prepare(std::string("SELECT ") + col + " FROM " + table + " WHERE LinkID = ?1");
        st.bind(1, id);
        if (!st.step()) return "<no row>";
        return st.isNull(0) ? "<null>" : st.text(0);
    }
    // Counts only TSiteMaster, so writes to TopSiteMaster leave this at zero.
    long long siteCount() { return db->scalar("SELECT COUNT(*) FROM TSiteMaster"); }

    // Judging by the tests, index 0 is the site name, 1 the site URL, 2 the LinkRef URL, 3 the
    // banner file name and 5 the sort number. Index 4 is a QPlainTextEdit, so this returns null
    // for it; use comment() instead.
    static QLineEdit* line(QWidget& d, int i) {
        return d.findChild<QLineEdit*>(QString("txtSiteData(%1)").arg(i));
    }
    static QPlainTextEdit* comment(QWidget& d) { return d.findChild<QPlainTextEdit*>("txtSiteData(4)"); }
    static QComboBox* genre(QWidget& d) { return d.findChild<QComboBox*>("cboGenreTitle"); }
    // Index 0 is saved as View, index 1 as Sinsei (the request flag) and index 2 as Checked, as
    // the load and save tests show.
    static QCheckBox* check(QWidget& d, int i) {
        return d.findChild<QCheckBox*>(QString("chkCheked(%1)").arg(i));
    }
    static QString shownId(QWidget& d) { return d.findChild<QLabel*>("lblSiteID")->text(); }
    // The assertion message carries the button name. A failed ASSERT here returns only from this
    // helper, not from the calling test.
    static void click(QWidget& d, const QString& name) {
        QPushButton* b = d.findChild<QPushButton*>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // A genreIndex of -1 leaves no genre selected, which the validation cases use to reach the
    // genre check.
    static void fillNew(QWidget& d, const QString& name, const QString& url, int genreIndex = 0) {
        line(d, 0)->setText(name);
        line(d, 1)->setText(url);
        genre(d)->setCurrentIndex(genreIndex);
    }

    // Members are destroyed in reverse order, so db closes before the temporary folder is removed.
    TempFolder dir;
    // Records each message box raised during the test. Answers queued with answer() are handed out
    // in the order the boxes appear.
    ScriptedPrompter prompts;
    std::unique_ptr<core::Database> db;
};

} // namespace

// IDs 1, 2, 3 and 7 are taken, and the dialog offers 6, not 4 or 8. The sort box and the saved
// Sort take the same number.
TEST_F(SiteEditDialogTest, NewSiteShowsTheNextFreeIdAsIdAndSort) {
    addSite(1, 5, "http://a.jp/", 1);
    addSite(2, 5, "http://b.jp/", 2);
    addSite(3, 5, "http://c.jp/", 3);
    addSite(7, 5, "http://d.jp/", 4);
    SiteEditDialog d(-1);
    EXPECT_EQ(d.windowTitle(), "サイトデータの編集");
    EXPECT_EQ(shownId(d), "6");
    EXPECT_EQ(line(d, 5)->text(), "6");
    EXPECT_EQ(d.siteId(), 6);
    // A new record starts with no genre chosen. The combo holds four entries, with genre 5 first
    // because its Sort is lowest.
    EXPECT_EQ(genre(d)->currentIndex(), -1);
    ASSERT_EQ(genre(d)->count(), 4);
    EXPECT_EQ(genre(d)->itemText(0), "旅行_5"); // ordered by the genre table's Sort
    EXPECT_EQ(genre(d)->itemText(3), "ダメサイト_1");
    EXPECT_EQ(d.findChild<QLineEdit*>("txtMyURL")->text(), "http://");
    EXPECT_FALSE(d.edited());

    fillNew(d, "新サイト", "http://new.jp/");
    click(d, "cmdSaveSiteData(0)");
    // A valid save raises no box at all, and it clears the edited flag.
    EXPECT_TRUE(prompts.boxes().empty());
    EXPECT_EQ(column(6, "SiteName"), "新サイト");
    EXPECT_EQ(column(6, "Sort"), "6");
    EXPECT_EQ(column(6, "GenreID"), "5");
    EXPECT_EQ(column(6, "View"), "0");
    EXPECT_FALSE(d.edited());
}

TEST_F(SiteEditDialogTest, LoadsARecordAndSavesItBack) {
    addSite(4, 6, "http://x.jp/", 40, true, false, true);
    db->prepare(
          "UPDATE TSiteMaster SET Comment = ?1, LinkText = 'リンク', SinseiDateTime = '2006-01-01 09:05:07'")
        .bind(1, "紹介\n二行目")
        .run();
    // The setting is stored with surrounding spaces, and the own-URL box shows it trimmed.
    core::writeSetting(dir.file("data.ini"), "Vorlick_Section", "SerchURL", "  http://own.jp/  ");
    SiteEditDialog d(4);
    d.show();
    EXPECT_EQ(shownId(d), "4");
    EXPECT_EQ(line(d, 0)->text(), "site4");
    EXPECT_EQ(comment(d)->toPlainText(), "紹介\n二行目");
    // "紹介\n二行目" counts as 2 + 1 + 3 = 6 characters.
    EXPECT_EQ(d.findChild<QLabel*>("lblCommentCnt")->text(), "6文字"); // a line break counts as one character
    EXPECT_EQ(line(d, 5)->text(), "40");
    EXPECT_EQ(genre(d)->currentText(), "料理_6");
    EXPECT_EQ(d.findChild<QLineEdit*>("txtLinkText")->text(), "リンク");
    EXPECT_EQ(d.findChild<QLineEdit*>("txtMyURL")->text(), "http://own.jp/");
    EXPECT_TRUE(check(d, 0)->isChecked());
    EXPECT_TRUE(check(d, 1)->isChecked());
    EXPECT_FALSE(check(d, 2)->isChecked());
    // Ticked captions are red, clear ones black; every click recolours.
    EXPECT_EQ(check(d, 1)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(check(d, 2)->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    QTest::mouseClick(check(d, 2), Qt::LeftButton);
    EXPECT_EQ(check(d, 2)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // Ticking a checkbox does not set the edited flag.
    EXPECT_FALSE(d.edited());

    comment(d)->setPlainText("abc");
    EXPECT_EQ(d.findChild<QLabel*>("lblCommentCnt")->text(), "3文字");
    line(d, 5)->setText(" 12.5 "); // rounds half to even, as the engine converts
    click(d, "cmdSaveSiteData(0)");
    EXPECT_EQ(column(4, "Comment"), "abc");
    EXPECT_EQ(column(4, "Sort"), "12");
    // The earlier click ticked box 2, so Checked is saved as -1 even though the record held 0.
    EXPECT_EQ(column(4, "Checked"), "-1");
    EXPECT_EQ(column(4, "LinkText"), "リンク");
    EXPECT_EQ(column(4, "SinseiDateTime"), "2006-01-01 09:05:07"); // kept: it already had a value
    EXPECT_EQ(siteCount(), 1);
}

// In each case every earlier check passes and exactly one fails, which pins down the order: name,
// URL, genre, then sort. The sort cases cover trailing letters, an exponent that overflows, one
// past the 32-bit int maximum, and an empty box.
TEST_F(SiteEditDialogTest, ValidationStopsAtTheFirstFailureAndWritesNothing) {
    struct Case {
        QString name, url, sort;
        int genre;
        const char* text;
    };
    const Case cases[] = {
        {" ", "", "x", -1, "必須項目の未入力　=>　サイト名"},
        {"名", "  ", "x", -1, "必須項目の未入力　=>　サイトURL"},
        {"名", "http://a%7E.jp/", "x", -1, "ジャンルが指定されていません。"},
        {"名", "http://a%7E.jp/", "12a", 0, "並び順　は、数字で指定してください。"},
        {"名", "http://a%7E.jp/", "1e999", 0, "並び順　は、数字で指定してください。"},
        {"名", "http://a%7E.jp/", "2147483648", 0, "並び順　は、数字で指定してください。"},
        {"名", "http://a%7E.jp/", "", 0, "並び順　は、数字で指定してください。"},
    };
    for (const Case& c : cases) {
        SiteEditDialog d(-1);
        fillNew(d, c.name, c.url, c.genre);
        line(d, 5)->setText(c.sort);
        // Button (2) saves and closes, but after a failed check the dialog stays open, so it is
        // closed explicitly at the end of each round.
        click(d, "cmdSaveSiteData(2)");
        EXPECT_EQ(prompts.last().title, "登録できません。");
        EXPECT_EQ(prompts.last().icon, Icon::Warning);
        EXPECT_EQ(prompts.last().text, c.text) << c.sort.toStdString();
        EXPECT_EQ(line(d, 1)->text(), c.url); // no "%7E" replacement before validation passed
        EXPECT_EQ(siteCount(), 0);
        prompts.answer(Answer::Yes); // leaves without saving
        d.reject();
    }
}

// Both "%7E" and "%7e" become "~", in the URL box and in the LinkRef box, and in the stored record
// once the save passes.
TEST_F(SiteEditDialogTest, TildeEscapesBecomeTildesInBoxesAndRecord) {
    SiteEditDialog d(-1);
    fillNew(d, "名", "http://a.jp/%7Euser/%7e2/");
    line(d, 2)->setText("http://a.jp/%7elinks.html");
    click(d, "cmdSaveSiteData(0)");
    EXPECT_EQ(line(d, 1)->text(), "http://a.jp/~user/~2/");
    EXPECT_EQ(line(d, 2)->text(), "http://a.jp/~links.html");
    EXPECT_EQ(column(1, "SiteURL"), "http://a.jp/~user/~2/");
    EXPECT_EQ(column(1, "LinkRef"), "http://a.jp/~links.html");
    EXPECT_FALSE(d.edited());
}

// Records 3 and 4 differ only in letter case, 8 is unique, and 9 holds "none". The count in the
// multi-match text is one less than the number of matches: records 3 and 4 together give "1件".
TEST_F(SiteEditDialogTest, DuplicateUrlRules) {
    addSite(3, 5, "http://dup.jp/", 1);
    addSite(4, 5, "HTTP://DUP.JP/", 2);
    addSite(8, 5, "http://one.jp/", 3);
    addSite(9, 5, "none", 4);
    struct Case {
        int id;
        QString url;
        QString title, text;
    };
    const Case cases[] = {
        {3, "http://dup.jp/", "複数の重複", "1件の重複するURLがありました。"}, // one of the two
        {-1, "http://Dup.jp/", "複数の重複", "1件の重複するURLがありました。"},
        {-1, "http://ONE.jp/", "重複しています。", "No:8 で既に同じURLが登録されています。"},
        {3, "http://one.jp/", "重複しています。", "No:8 で既に同じURLが登録されています。"},
    };
    for (const Case& c : cases) {
        SiteEditDialog d(c.id);
        fillNew(d, "名", c.url);
        const std::string before = column(3, "SiteURL");
        click(d, "cmdSaveSiteData(0)");
        EXPECT_EQ(prompts.last().title, c.title) << c.url.toStdString();
        EXPECT_EQ(prompts.last().text, c.text);
        // A refused save leaves record 3 as it was and the table at four rows.
        EXPECT_EQ(column(3, "SiteURL"), before);
        EXPECT_EQ(siteCount(), 4);
        prompts.answer(Answer::Yes);
        d.reject();
    }
    prompts.clear();
    { // its own URL and "none" (exact letter case) go through
        SiteEditDialog d(8);
        // Only the genre of record 8 changes. Its URL matches only itself, so the save goes
        // through.
        genre(d)->setCurrentIndex(1);
        click(d, "cmdSaveSiteData(0)");
        SiteEditDialog n(-1);
        fillNew(n, "名", "none");
        click(n, "cmdSaveSiteData(0)");
        EXPECT_TRUE(prompts.boxes().empty());
        EXPECT_EQ(column(8, "GenreID"), "6");
        EXPECT_EQ(column(2, "SiteURL"), "none"); // IDs 3, 4, 8, 9 make 2 the next free one
        SiteEditDialog upper(-1);
        fillNew(upper, "名", "NONE"); // not exempt: finds both stored "none" records
        click(upper, "cmdSaveSiteData(0)");
        EXPECT_EQ(prompts.last().text, "1件の重複するURLがありました。");
    }
}

// The stored URL contains quotes and SQL LIKE and GLOB wildcard characters. Lookups must match the
// whole string ignoring letter case, not treat it as a pattern.
TEST_F(SiteEditDialogTest, UrlsWithQuoteAndPatternCharactersAreComparedLiterally) {
    const std::string stored = "http://a.jp/it's \"q\" *?#[x]/%_";
    addSite(2, 6, stored, 1);
    // "itXs" would be matched by "it?s" or "it_s" if either were used as a pattern.
    addSite(5, 6, "http://a.jp/itXs", 2);
    db->prepare("UPDATE TSiteMaster SET SiteName = 'サイト' WHERE LinkID = 2").run();
    {
        SiteEditDialog d(-1);
        // The upper-case input still finds record 2, so the comparison ignores case. The
        // single-match text also gives the genre ID and the site name.
        line(d, 1)->setText("http://A.JP/IT'S \"Q\" *?#[X]/%_");
        click(d, "cmdCheckRepetition");
        EXPECT_EQ(prompts.last().title, "重複しています。");
        EXPECT_EQ(prompts.last().icon, Icon::Warning);
        EXPECT_EQ(prompts.last().text,
                  "No:2 で既に同じURLが登録されています。\n\nジャンルID：6\nサイト名：サイト");
    }
    // Used as patterns, "*" and "%" would match both stored URLs and "?" and "_" would match
    // "itXs". Each must report that no duplicate was found, with no icon.
    for (const char* wouldMatchAsPattern :
         {"http://a.jp/it*", "http://a.jp/it?s", "http://a.jp/it%", "http://a.jp/it_s"}) {
        SiteEditDialog d(-1);
        line(d, 1)->setText(wouldMatchAsPattern);
        click(d, "cmdCheckRepetition");
        EXPECT_EQ(prompts.last().text, "重複サイトは見つかりませんでした。") << wouldMatchAsPattern;
        EXPECT_EQ(prompts.last().title, "コルヴェイン");
        EXPECT_EQ(prompts.last().icon, Icon::None);
    }
    // Checking a record's own URL reports the URL, followed by a note that only the record being
    // edited holds it.
    SiteEditDialog self(2);
    click(self, "cmdCheckRepetition");
    EXPECT_EQ(prompts.last().title, "重複していません。");
    EXPECT_EQ(prompts.last().text, QString::fromStdString(stored) +
                                       "\n\nこのURLが登録されているのは、現在編集中のサイトデータのみです。");
    genre(self)->setCurrentIndex(0);
    click(self, "cmdSaveSiteData(0)"); // its own URL: saved
    EXPECT_EQ(column(2, "GenreID"), "5");
}

TEST_F(SiteEditDialogTest, DuplicateCheckNeedsAnHttpUrlAndCountsMultiples) {
    addSite(3, 5, "http://dup.jp/", 1);
    addSite(4, 5, "http://dup.jp/", 2);
    addSite(6, 5, "http://dup.jp/", 3);
    SiteEditDialog d(-1);
    // This input draws a prompt to enter a site URL, and no comparison result is shown.
    line(d, 1)->setText("Http://dup.jp/%7E");
    click(d, "cmdCheckRepetition");
    EXPECT_EQ(prompts.last().title, "重複チェック");
    EXPECT_EQ(prompts.last().text, "サイトURLを入力してください。");
    // Three stored matches give "2件" with the Error icon, again one less than the number of
    // matching records.
    line(d, 1)->setText("http://DUP.jp/");
    click(d, "cmdCheckRepetition");
    EXPECT_EQ(prompts.last().title, "複数の重複");
    EXPECT_EQ(prompts.last().icon, Icon::Error);
    EXPECT_EQ(prompts.last().text, "2件の重複するURLがありました。");
}

TEST_F(SiteEditDialogTest, RequestTimeIsSetOnceAndClearedWithTheRequest) {
    addSite(4, 5, "http://x.jp/", 1);
    SiteEditDialog d(4);
    // Ticking box 1 sets Sinsei and stamps SinseiDateTime with a 19-character time when the record
    // is saved.
    check(d, 1)->setChecked(true);
    click(d, "cmdSaveSiteData(0)");
    const std::string first = column(4, "SinseiDateTime");
    EXPECT_EQ(first.size(), 19u) << first;
    EXPECT_EQ(column(4, "Sinsei"), "-1");
    // The stored time is replaced directly in the database so the next save can show whether it is
    // kept or overwritten.
    db->prepare("UPDATE TSiteMaster SET SinseiDateTime = '2006-01-01 09:05:07' WHERE LinkID = 4").run();
    click(d, "cmdSaveSiteData(0)"); // still ticked: the stored time stays
    EXPECT_EQ(column(4, "SinseiDateTime"), "2006-01-01 09:05:07");

    // Unticking stores NULL and Sinsei 0. Ticking again then writes a fresh time rather than
    // restoring the old one.
    check(d, 1)->setChecked(false);
    click(d, "cmdSaveSiteData(0)");
    EXPECT_EQ(column(4, "SinseiDateTime"), "<null>");
    EXPECT_EQ(column(4, "Sinsei"), "0");
    check(d, 1)->setChecked(true);
    click(d, "cmdSaveSiteData(0)");
    EXPECT_NE(column(4, "SinseiDateTime"), "<null>");
    EXPECT_NE(column(4, "SinseiDateTime"), "2006-01-01 09:05:07");
    EXPECT_TRUE(prompts.boxes().empty());
}

TEST_F(SiteEditDialogTest, ClosingAsksOnlyAfterTextOrGenreEdits) {
    addSite(4, 5, "http://x.jp/", 1);
    {
        // Checkbox clicks do not count as edits, so button (3) closes the dialog without a
        // confirmation box.
        SiteEditDialog d(4);
        d.show();
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(check(d, i), Qt::LeftButton);
        click(d, "cmdSaveSiteData(3)");
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(prompts.boxes().empty());
    }
    SiteEditDialog d(4);
    d.show();
    // A genre change counts as an edit. The close box then asks first, and the queued No keeps the
    // window open.
    genre(d)->setCurrentIndex(1);
    prompts.answer(Answer::No);
    d.close(); // the window's close box
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(prompts.last().title, "確認");
    EXPECT_EQ(prompts.last().text, "編集された箇所があります。\n保存せずに閉じてもよろしいですか？");
    EXPECT_EQ(prompts.last().buttons, Buttons::YesNo);
    // The Yes answer lets button (3) close the dialog without saving, so GenreID is still 5.
    prompts.answer(Answer::Yes);
    click(d, "cmdSaveSiteData(3)");
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(column(4, "GenreID"), "5");
}

TEST_F(SiteEditDialogTest, SaveAndNewResetsAndSaveAndCloseCloses) {
    SiteEditDialog d(-1);
    d.show();
    fillNew(d, "一", "http://1.jp/");
    comment(d)->setPlainText("c");
    check(d, 0)->setChecked(true);
    // Button (1) saves, then resets the form for the next free ID: it clears the text boxes, genre
    // and ticks and clears the edited flag.
    click(d, "cmdSaveSiteData(1)");
    EXPECT_EQ(column(1, "View"), "-1");
    EXPECT_EQ(shownId(d), "2");
    EXPECT_EQ(line(d, 5)->text(), "2");
    EXPECT_EQ(line(d, 0)->text(), "");
    EXPECT_EQ(comment(d)->toPlainText(), "");
    EXPECT_EQ(genre(d)->currentIndex(), -1);
    EXPECT_FALSE(check(d, 0)->isChecked());
    EXPECT_FALSE(d.edited());
    fillNew(d, "二", "http://2.jp/");
    // Button (2) saves and hides the dialog, and siteId() then reports the record just stored.
    click(d, "cmdSaveSiteData(2)");
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.siteId(), 2);
    EXPECT_EQ(column(2, "SiteName"), "二");
    EXPECT_TRUE(prompts.boxes().empty());
}

TEST_F(SiteEditDialogTest, EnteringABoxSelectsItsText) {
    addSite(1, 5, "http://1.jp/", 1);
    SiteEditDialog d(1);
    d.show();
    // Focus events only reach the window once it is the active window.
    QApplication::setActiveWindow(&d);
    for (const char* name : {"txtSiteData(1)", "txtToolBanner"}) {
        auto* box = d.findChild<QLineEdit*>(name);
        box->setFocus(Qt::MouseFocusReason); // a tab would select on its own
        QCoreApplication::processEvents();
        EXPECT_EQ(box->selectedText(), box->text()) << name;
    }
}

// The right-click that enters a box opens its menu on the text it shows selected: コピー and
// 切り取り must be offered for it.
TEST_F(SiteEditDialogTest, ARightClickIntoABoxOffersToCopyItsText) {
    addSite(1, 5, "http://1.jp/", 1);
    SiteEditDialog d(1);
    d.show();
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    comment(d)->setPlainText("紹介文");
    QPushButton* elsewhere = d.findChild<QPushButton*>("cmdSaveSiteData(0)");
    const struct {
        const char* what;
        QWidget* box;
        QWidget* clicked;
    } cases[] = {{"line box", line(d, 1), line(d, 1)}, {"comment box", comment(d), comment(d)->viewport()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Moves focus away first so the right-click is what brings focus into the box.
        elsewhere->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        ASSERT_FALSE(c.box->hasFocus());
        const auto menu = testing_support::rightClickMenu(c.clicked);
        ASSERT_FALSE(menu.empty());
        EXPECT_TRUE(c.box->hasFocus());
        EXPECT_TRUE(testing_support::offers(menu, QKeySequence::Copy));
        EXPECT_TRUE(testing_support::offers(menu, QKeySequence::Cut));
    }
}

// The record's boxes are placed into the form when the window is made: the window still opens in
// the sort box and Tab still walks the record from top to bottom, each button after its box.
TEST_F(SiteEditDialogTest, TheWindowOpensInTheSortBoxAndTabWalksTheRecordInOrder) {
    addSite(1, 5, "http://1.jp/", 1);
    SiteEditDialog d(1);
    d.show();
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // Waits up to 30 seconds, because focus reaches the sort box only after the window has been
    // shown.
    ASSERT_TRUE(QTest::qWaitFor([] { return testing_support::focusedControl() == "txtSiteData(5)"; }, 30000))
        << testing_support::focusedControl();
    const std::vector<std::string> expected = {
        "txtSiteData(0)",     "txtSiteData(1)",        "cmdCheckRepetition", "txtSiteData(2)",
        "cboGenreTitle",      "chkCheked(0)",          "chkCheked(1)",       "chkCheked(2)",
        "txtSiteData(3)",     "cmdOpenBanner",         "cmdBannerDelete",    "txtSiteData(4)",
        "txtLinkText",        "cmdKeisaiIrai(0)",      "cmdKeisaiIrai(1)",   "cmdKeisaiIrai(2)",
        "cmdKeisaiIrai(3)",   "cmdKorvaneDataPaste",   "txtMyURL",           "cmdGetLinkText",
        "txtToolBanner",      "cmdToolBannerDownload", "cmdSaveSiteData(0)", "cmdSaveSiteData(1)",
        "cmdSaveSiteData(2)", "cmdSaveSiteData(3)",    "lstCheckHistory"};
    EXPECT_EQ(testing_support::tabStops(expected.size()), expected);
}

TEST_F(SiteEditDialogTest, ReturningFromAnotherProgramOrAPopupKeepsTheCursor) {
    SiteEditDialog d(-1);
    // Sends focus events straight to the box, so the dialog never needs to be shown.
    QPlainTextEdit* box = comment(d);
    box->setPlainText("紹介文");
    const struct {
        Qt::FocusReason reason;
        bool selects;
    } cases[] = {{Qt::ActiveWindowFocusReason, false}, {Qt::PopupFocusReason, false}, {Qt::MouseFocusReason, true},
                 {Qt::TabFocusReason, true},           {Qt::OtherFocusReason, true}};
    for (const auto& c : cases) {
        // Each round first moves the cursor to the end, which clears any selection left by the
        // previous round.
        box->moveCursor(QTextCursor::End);
        QFocusEvent in(QEvent::FocusIn, c.reason);
        QApplication::sendEvent(box, &in);
        QCoreApplication::processEvents();
        // Focus returning from another window or a popup keeps the cursor where it was. Mouse, Tab
        // and other reasons select the whole text.
        EXPECT_EQ(box->textCursor().selectedText(), c.selects ? "紹介文" : "") << c.reason;
    }
}

TEST_F(SiteEditDialogTest, PSiteEditReturnsTheIdInEffect) {
    addSite(1, 5, "http://1.jp/", 1);
    // pSiteEdit runs the dialog modally. This zero-delay timer fires inside that modal loop, finds
    // the dialog and saves a new record. An ASSERT here returns only from the lambda.
    QTimer::singleShot(0, [this] {
        auto* d = qobject_cast<SiteEditDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        fillNew(*d, "二", "http://2.jp/");
        click(*d, "cmdSaveSiteData(2)");
    });
    EXPECT_EQ(pSiteEdit(-1, nullptr), 2);
    // Closing record 1 without changes still returns its ID.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(pSiteEdit(1, nullptr), 1);
}

TEST_F(SiteEditDialogTest, OnePageCollectionNeitherLoadsNorSavesComments) {
    // Mode 1 switches the dialog to TopSiteMaster and TopGenreMaster. The comment box is disabled
    // and shows placeholder text that is neither read from nor written to the record.
    app().mode = core::ModeContext::forMode(1);
    db->prepare("INSERT INTO TopGenreMaster (GenreID, GenreName, Sort) VALUES (3, 'トップ', 1)").run();
    addSite(1, 3, "http://1.jp/", 1, false, false, false, "TopSiteMaster");
    SiteEditDialog d(1);
    EXPECT_FALSE(comment(d)->isEnabled());
    EXPECT_EQ(comment(d)->toPlainText(), "使用しません。");
    EXPECT_EQ(genre(d)->currentText(), "トップ_3");
    EXPECT_FALSE(d.edited());
    line(d, 0)->setText("変更");
    click(d, "cmdSaveSiteData(0)");
    EXPECT_EQ(column(1, "SiteName", "TopSiteMaster"), "変更");
    EXPECT_EQ(siteCount(), 0); // the multi-page table is untouched
}

// ---- exchange data pasted from the clipboard ----

TEST_F(SiteEditDialogTest, PasteWithoutTagsChangesNothing) {
    // The tags are in the wrong case and one has no closing tag, so nothing is pasted. Exactly one
    // warning is shown and the name box is left alone.
    QGuiApplication::clipboard()->setText("[+sn+]lower case[+/sn+] [+SN+]no end");
    SiteEditDialog d(-1);
    line(d, 0)->setText("kept");
    click(d, "cmdKorvaneDataPaste");
    EXPECT_EQ(prompts.last().title, "データがコピーされていません。");
    EXPECT_EQ(prompts.last().icon, Icon::Warning);
    EXPECT_EQ(prompts.last().text, "先に【コルヴェイン用データ】をコピーしてください。\n\n"
                                   "[+SiD+]　と　[+/SiD+]　に囲まれた範囲を【右クリック→コピー】");
    EXPECT_EQ(line(d, 0)->text(), "kept");
    EXPECT_EQ(prompts.boxes().size(), 1u);
}

TEST_F(SiteEditDialogTest, PasteIntoAnEmptyNewRecordAsksNothing) {
    // Text around the [+SiD+] block and the quotes are ignored, and the name value is trimmed. The
    // BU value does not fill the banner-file box.
    QGuiApplication::clipboard()->setText(
        "copy this: \"[+SiD+][+SN+] 名前 [+/SN+][+SU+]http://p.jp/[+/SU+][+LU+][+/LU+][+CO+]紹介[+/CO+]"
        "[+BU+]b.gif[+/BU+][+/SiD+]\"");
    SiteEditDialog d(-1);
    line(d, 2)->setText("http://keep.jp/");
    click(d, "cmdKorvaneDataPaste");
    // A new record whose boxes would change without conflict gets only the completion box. The
    // paste sets the edited flag but saves nothing.
    ASSERT_EQ(prompts.boxes().size(), 1u);
    EXPECT_EQ(prompts.last().title, "貼付け完了");
    EXPECT_EQ(prompts.last().text, "テキストボックスの文字を置き換えただけなので保存はされていません。\n\n"
                                   "【更新】ボタンを押して保存をしてください。");
    EXPECT_EQ(line(d, 0)->text(), "名前");
    EXPECT_EQ(line(d, 1)->text(), "http://p.jp/");
    EXPECT_EQ(line(d, 2)->text(), "http://keep.jp/"); // an empty value leaves the box alone
    EXPECT_EQ(line(d, 3)->text(), "");
    EXPECT_EQ(comment(d)->toPlainText(), "紹介");
    EXPECT_EQ(siteCount(), 0);
    EXPECT_TRUE(d.edited());
}

TEST_F(SiteEditDialogTest, PasteOverAnExistingRecordAsksBeforeReplacing) {
    addSite(1, 5, "http://old.jp/", 1);
    QGuiApplication::clipboard()->setText(
        "[+SN+]新[+/SN+][+SU+]http://new.jp/[+/SU+][+LU+]http://lu.jp/[+/LU+]");
    {
        SiteEditDialog d(1);
        // On a loaded record the paste first asks OK/Cancel, and Cancel leaves every box
        // unchanged.
        prompts.answer(Answer::Cancel);
        click(d, "cmdKorvaneDataPaste");
        EXPECT_EQ(prompts.last().title, "上書き確認");
        EXPECT_EQ(prompts.last().buttons, Buttons::OkCancel);
        EXPECT_EQ(
            prompts.last().text,
            "現在【ID = 1】が選択されています。\n\nOK を選択すると、現在のIDのデータが対象となります。\n\n"
            "新規データとして登録する場合は【キャンセル】を選択し、先に【新規作成】ボタンを押してください。");
        EXPECT_EQ(line(d, 0)->text(), "site1");
    }
    prompts.clear();
    SiteEditDialog d(1);
    // The answers are OK to go ahead, No to keep the name, and Yes to replace the URL. The empty
    // LinkRef box is filled without a question, giving four boxes in all.
    prompts.answer(Answer::Ok).answer(Answer::No).answer(Answer::Yes);
    click(d, "cmdKorvaneDataPaste");
    ASSERT_EQ(prompts.boxes().size(), 4u);
    EXPECT_EQ(prompts.boxes()[1].title, "置換え確認");
    EXPECT_EQ(prompts.boxes()[1].buttons, Buttons::YesNo);
    EXPECT_EQ(prompts.boxes()[1].text,
              "【サイト名】には、既に文字が入っています。\n\nsite1\n\nを\n\n新\n\nに置き換えますか？");
    EXPECT_EQ(prompts.boxes()[2].text, "【サイトURL】には、既に文字が入っています。\n\nhttp://old.jp/"
                                       "\n\nを\n\nhttp://new.jp/\n\nに置き換えますか？");
    EXPECT_EQ(prompts.last().title, "貼付け完了");
    EXPECT_EQ(line(d, 0)->text(), "site1");
    EXPECT_EQ(line(d, 1)->text(), "http://new.jp/");
    EXPECT_EQ(line(d, 2)->text(), "http://lu.jp/"); // empty box: replaced without asking
    EXPECT_EQ(column(1, "SiteURL"), "http://old.jp/");
}

// ---- request messages ----

TEST_F(SiteEditDialogTest, RequestFillUsesTheRankInTheGenre) {
    // The templates are written in CP932 with CRLF line breaks, and the text put on the clipboard
    // has plain "\n". Unknown placeholders such as [++X++] are left as they are.
    dir.write("irai_mail.txt", core::toCp932("[++SiteRank++]番目\r\n"));
    dir.write(
        "irai_bbs.txt",
        core::toCp932("[++SiteName++] [++SiteURL++]\r\n[++GenreName++]/[++GenreFileName++].html [++X++]"));
    // Order: Sinsei, Checked, View, Sort ascending, true (-1) before false.
    addSite(10, 5, "http://10.jp/", 1);                    // 4th: nothing ticked
    addSite(11, 5, "http://11.jp/", 9, true, true);        // 1st
    addSite(12, 5, "http://12.jp/", 5, true, false);       // 3rd
    addSite(13, 5, "http://13.jp/", 1, true, false, true); // 2nd: View true
    addSite(14, 6, "http://14.jp/", 1, true, true, true);  // another genre
    // Sorted as described, record 12 is third in genre 5, so the mail template yields "3番目".
    SiteEditDialog d(12);
    click(d, "cmdKeisaiIrai(0)");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "3番目");
    EXPECT_EQ(prompts.last().title, "クリップボードに保存");
    EXPECT_EQ(prompts.last().icon, Icon::Information);
    EXPECT_EQ(prompts.last().text, "メール用データ（3文字）を、\nクリップボードに保存しました。");

    line(d, 0)->setText("名前");
    click(d, "cmdKeisaiIrai(1)");
    // The name comes from the box, not the stored "site12". Counting gives 2 + 1 + 13 + 1 + 2 + 1
    // + 11 + 1 + 7 = 39 characters.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "名前 http://12.jp/\n旅行/travel.html [++X++]");
    EXPECT_EQ(prompts.last().text, "掲示板用データ（39文字）を、\nクリップボードに保存しました。");

    click(d, "cmdKeisaiIrai(3)"); // no reply template: empty text
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
    EXPECT_EQ(prompts.last().text, "掲載返事用データ（0文字）を、\nクリップボードに保存しました。");

    // Without a chosen genre the request button does nothing, not even a box. For a new record the
    // rank is the number of sites in the genre plus one.
    SiteEditDialog fresh(-1);
    const size_t before = prompts.boxes().size();
    click(fresh, "cmdKeisaiIrai(0)"); // no genre selected: nothing happens
    EXPECT_EQ(prompts.boxes().size(), before);
    genre(fresh)->setCurrentIndex(0);
    click(fresh, "cmdKeisaiIrai(0)");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "5番目"); // four sites in the genre + 1
    genre(fresh)->setCurrentIndex(2);                         // 保留: no sites
    click(fresh, "cmdKeisaiIrai(0)");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1番目");
}

TEST_F(SiteEditDialogTest, ABannerDownloadCutOffOnTheWayIsAFailedDownload) {
    const std::string good = "GIF89a a whole banner";
    testing_support::LoopbackServer server;
    // Serves a complete small banner, which the dialog should save as img<id>.gif under KRImages.
    server.server().Get("/ok.gif", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(good, "image/gif");
    });
    // Past the download's size limit.
    server.server().Get("/huge.gif", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(5 * 1024 * 1024, 'G'), "image/gif");
    });
    // The server announces 1,000 bytes and drops the connection after 100.
    server.server().Get("/dropped.gif", [](const httplib::Request&, httplib::Response& res) {
        // Returning false from the content provider makes httplib stop the response, so only 100
        // of the 1000 announced bytes arrive.
        res.set_content_provider(1000, "image/gif", [](size_t, size_t, httplib::DataSink& sink) {
            sink.write(std::string(100, 'G').data(), 100);
            return false;
        });
    });
    server.start();
    addSite(4, 5, "http://x.jp/", 40);
    SiteEditDialog d(4);
    d.show();
    auto* url = d.findChild<QLineEdit*>("txtToolBanner");

    url->setText(QString::fromStdString(server.url("/ok.gif")));
    // The queued Yes answers a box raised during the first download.
    prompts.answer(Answer::Yes);
    click(d, "cmdToolBannerDownload");
    ASSERT_EQ(line(d, 3)->text(), "img4.gif");
    ASSERT_EQ(dir.read("KRImages/img4.gif"), good);

    // Each failed download shows one error box and leaves both the banner-name box and the saved
    // img4.gif exactly as the good download left them.
    for (const char* path : {"/huge.gif", "/dropped.gif"}) {
        SCOPED_TRACE(path);
        prompts.clear();
        url->setText(QString::fromStdString(server.url(path)));
        click(d, "cmdToolBannerDownload");
        ASSERT_EQ(prompts.boxes().size(), 1u);
        EXPECT_EQ(prompts.last().title, "取得エラー");
        EXPECT_EQ(prompts.last().text, "ファイルの取得に失敗しました。\nURLが正しいか確認してください。");
        EXPECT_EQ(line(d, 3)->text(), "img4.gif");
        EXPECT_TRUE(dir.read("KRImages/img4.gif") == good);
        EXPECT_TRUE(dir.read("data/tmp.gif") == good) << "the part received was kept for the preview";
    }
}

// The name box takes what the name column keeps: typed, pasted as exchange data or shown.
TEST_F(SiteEditDialogTest, TheNameBoxTakesWhatItsColumnKeeps) {
    QString name;
    // 300 characters are pasted, and the name box keeps only the first 255.
    for (int i = 0; i < 300; ++i) name += QString::fromUtf8("名");
    QGuiApplication::clipboard()->setText("[+SiD+][+SN+]" + name + "[+/SN+][+SU+]http://p.jp/[+/SU+][+/SiD+]");
    SiteEditDialog d(-1);
    click(d, "cmdKorvaneDataPaste");
    EXPECT_EQ(line(d, 0)->text(), name.left(255));
    genre(d)->setCurrentIndex(0);
    click(d, "cmdSaveSiteData(0)");
    // SQL length counts characters, so the stored name holds exactly the 255 shown.
    EXPECT_EQ(db->scalar("SELECT length(SiteName) FROM TSiteMaster"), 255);

    line(d, 0)->clear();
    line(d, 0)->setFocus();
    // Typing 260 keys stops at 255 characters, the same limit the link-text box carries.
    QTest::keyClicks(line(d, 0), QString(260, 'k'));
    EXPECT_EQ(line(d, 0)->text(), QString(255, 'k'));
    EXPECT_EQ(d.findChild<QLineEdit*>("txtLinkText")->maxLength(), 255);
}
