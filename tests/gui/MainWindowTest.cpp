/*
 * Exercises MainWindow and the dialogs it opens on a temporary program folder. Covered are the
 * genre listing and its order, row colours and counters, search and extraction, the genre editor,
 * bulk changes, export and import of exchange files, the batch link check, and how mouse and
 * keyboard input reach the genre list. The fixture starts the program, selects a collection mode
 * and opens link.mdb. Each test fills the tables through the Fixture helpers and then calls open()
 * to build and load the window, so data changed afterwards shows only after a new listing or a row
 * refresh. Boxes are answered ahead of time through the scripted prompter, and setCheckDrivers
 * swaps the check's clock and workers so a test decides when each site answers and with what text.
 */
#include "core/Database.h"
#include "core/IniFile.h"
#include "core/Startup.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/BulkChangeDialog.h"
#include "gui/GenreEditDialog.h"
#include "gui/LinkTextTallyDialog.h"
#include "gui/MainWindow.h"
#include "gui/SiteGridModel.h"
#include "sites/SiteListing.h"
#include "support/ContextMenu.h"
#include "support/Fixture.h"
#include "support/HeldWorkers.h"
#include "support/LoopbackServer.h"
#include "support/ProgramStart.h"
#include "support/ScriptedPrompter.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "batchcheck/Coordinator.h"
#include "core/WorkerJob.h"

#include <chrono>
#include <map>
#include <filesystem>

#include <gtest/gtest.h>

using namespace gui;
using testing_support::ScriptedPrompter;
using testing_support::SiteSpec;
using testing_support::TempFolder;

namespace {

// Goes back days times 24 hours from now and formats the local date, always with the time
// 12:00:00. For example, 7 gives the date a week ago at noon.
std::string daysAgo(int days) {
    auto t = std::chrono::system_clock::now() - std::chrono::hours(24 * days);
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d 12:00:00", &tm);
    return buf;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::startProgram(dir));
        setMode(0);
    }
    void TearDown() override { closeWindow(); }

    // Sets the mode and then reopens link.mdb. S() and G() follow the mode's site and genre
    // tables, so later helpers write into the right collection.
    void setMode(int mode) {
        app().mode = core::ModeContext::forMode(mode);
        db = core::Database::open(dir.file("link.mdb"));
    }
    const std::string& S() const { return app().mode.siteTable; }
    const std::string& G() const { return app().mode.genreTable; }

    // The name is "siteN"; every field this helper does not set keeps SiteSpec's default.
    SiteSpec site(long long id, long long genre, long long sort = 0) {
        SiteSpec s;
        s.id = id;
        s.genre = genre;
        s.sort = sort;
        s.name = "site" + std::to_string(id);
        return s;
    }
    void add(const SiteSpec& s) { testing_support::addSite(*db, S(), s); }

    MainWindow& open() {
        window = new MainWindow;
        // With delete-on-close off, close() only hides the window. closeWindow's delete is then
        // the only deletion and the pointer stays valid after a close.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->load();
        window->resize(1200, 700);
        return *window;
    }
    void closeWindow() {
        delete window;
        window = nullptr;
    }
    // Returns -1 when no entry has that text.
    int entryIndex(const QString& text) {
        auto* list = window->findChild<QListWidget*>("lstGenreTitle");
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == text) return i;
        return -1;
    }
    // Returns the site ids in the grid's current row order.
    std::vector<long long> listedIds() {
        std::vector<long long> ids;
        for (int r = 0; r < window->model()->rowCount(); ++r) ids.push_back(window->model()->row(r).linkId);
        return ids;
    }
    QString cell(int row, int col) { return window->model()->cellText(row, col); }
    QString label(const char* name) { return window->findChild<QLabel*>(name)->text(); }

    TempFolder dir;
    ScriptedPrompter prompts;
    std::unique_ptr<core::Database> db;
    MainWindow* window = nullptr;
};

} // namespace

TEST_F(MainWindowTest, ListsAllSitesWithAndWithoutTheSpecialGenres) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    testing_support::addGenre(*db, G(), 4, "料理", 10);
    add(site(1, 3));
    add(site(2, 4));
    // Genre ids 1 and 2 are the special genres that already exist in the program's database, as
    // the trailing notes name them.
    add(site(3, 1)); // ダメサイト
    add(site(4, 2)); // 保留
    open();
    auto* list = window->findChild<QListWidget*>("lstGenreTitle");
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) entries << list->item(i)->text();
    // The list shows the two fixed entries first, then the genres: 料理 with sort 10 before 旅行 with
    // sort 20, then the special genres 2 and 1.
    EXPECT_EQ(entries, QStringList({"全て表示", "状態が一致しないサイト", "料理_4", "旅行_3", "保留_2", "ダメサイト_1"}));
    EXPECT_EQ(window->model()->rowCount(), 0); // nothing selected at first
    EXPECT_EQ(label("lblCnt(0)"), "件");

    // No at the range question lists only the sites outside the special genres, 料理's site 2 before
    // 旅行's site 1. Yes adds the special genres' sites 4 and 3.
    prompts.answer(Answer::No);
    window->selectEntry(0);
    EXPECT_EQ(prompts.last().title, "表示範囲の選択");
    EXPECT_EQ(listedIds(), (std::vector<long long>{2, 1}));
    prompts.answer(Answer::Yes);
    window->selectEntry(0);
    EXPECT_EQ(listedIds(), (std::vector<long long>{2, 1, 4, 3}));
}

TEST_F(MainWindowTest, GenreListingOrderPutsTrueFirstAndNullBeforeBoth) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    SiteSpec a = site(1, 3, 1), b = site(2, 3, 2), c = site(3, 3, 0), d = site(4, 3, 5);
    a.sinsei = core::kJetFalse;
    b.sinsei = core::kJetTrue;
    c.sinsei = core::kJetFalse;
    d.sinsei = std::nullopt;
    for (auto* s : {&a, &b, &c, &d}) add(*s);
    open();
    window->selectEntry(entryIndex("旅行_3"));
    // Within a genre the null-state site comes first, then the true one, then the false ones by
    // sort: 4 (null), 2 (true), 3 (false, sort 0), 1 (false, sort 1).
    EXPECT_EQ(listedIds(), (std::vector<long long>{4, 2, 3, 1}));
    EXPECT_EQ(cell(0, SiteGridModel::ColSinsei), ""); // null state cells stay empty
}

TEST_F(MainWindowTest, RequestAgeLevelsAndDisagreementColours) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    // The request ages 6, 7, 14 and 28 days reach colour levels 0, 1, 2 and 4 of the request
    // colours, as expectedLevel lists them.
    const int days[] = {6, 7, 14, 28};
    for (int i = 0; i < 4; ++i) {
        SiteSpec s = site(i + 1, 3, i);
        s.sinsei = core::kJetTrue;
        s.sinseiDate = daysAgo(days[i]);
        add(s);
    }
    SiteSpec cyan = site(10, 3, 10), plain = site(11, 3, 11), yellow = site(12, 3, 12), note = site(13, 3, 13);
    // cyan is confirmed and has a link-back page. plain is confirmed without one. yellow is
    // unconfirmed with a found text. note is unconfirmed, its link text empty, and carries a
    // request date.
    cyan.checked = plain.checked = core::kJetTrue;
    cyan.linkRef = yellow.linkRef = note.linkRef = "http://partner/links.html";
    yellow.linkText = "見つかった";
    note.sinsei = core::kJetTrue; // its request-age note is no link text
    note.sinseiDate = daysAgo(1);
    for (auto* s : {&cyan, &plain, &yellow, &note}) add(*s);
    open();
    window->selectEntry(entryIndex("旅行_3"));
    SiteGridModel& m = *window->model();
    const auto& colours = app().settings.sinseiColors;
    const int expectedLevel[] = {0, 1, 2, 4};
    for (int i = 0; i < 4; ++i) {
        int row = m.findRow(i + 1);
        EXPECT_EQ(m.cellBackground(row, SiteGridModel::ColSinsei), fromWinColour(colours[expectedLevel[i]])) << days[i];
        // Each requested row's link-text cell shows the age note, starting with the number of
        // days.
        EXPECT_TRUE(cell(row, SiteGridModel::ColLinkText).startsWith(QString("　　%1日経過　申請日時：").arg(days[i])));
    }
    EXPECT_EQ(m.cellBackground(m.findRow(10), SiteGridModel::ColChecked), QColor(0, 255, 255));
    // A confirmed site without a link-back page gets no colour.
    EXPECT_FALSE(m.cellBackground(m.findRow(11), SiteGridModel::ColChecked).isValid()); // no リンク元: no colour
    EXPECT_EQ(m.cellBackground(m.findRow(12), SiteGridModel::ColChecked), QColor(255, 255, 0));
    // The request-age note does not count as a found link text, so the row gets no yellow.
    EXPECT_FALSE(m.cellBackground(m.findRow(13), SiteGridModel::ColChecked).isValid());
}

TEST_F(MainWindowTest, CountersAndRates) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    for (int i = 1; i <= 4; ++i) {
        // Sites 1 to 3 are in genre 3 and site 4 is in special genre 1. Sites 1 and 2 are
        // requested; sites 1 to 3 are confirmed.
        SiteSpec s = site(i, i == 4 ? 1 : 3);
        s.sinsei = i <= 2 ? core::kJetTrue : core::kJetFalse;
        s.checked = i <= 3 ? core::kJetTrue : core::kJetFalse;
        add(s);
    }
    open();
    window->selectEntry(entryIndex("旅行_3"));
    EXPECT_EQ(label("lblCnt(0)"), "4件");
    EXPECT_EQ(label("lblCnt(1)"), "3件");
    // 3 confirmed of 4 sites gives 75.00%.
    EXPECT_EQ(label("lblRitu(0)"), "75.00%");
    EXPECT_EQ(label("lblCnt(2)"), "2件");
    EXPECT_EQ(label("lblCnt(3)"), "3件");
    // lblCnt(4) is requested minus confirmed, 2 − 3 = −1. lblRitu(1) is 3 over 2 = 150.00%.
    EXPECT_EQ(label("lblCnt(4)"), "-1件");
    EXPECT_EQ(label("lblRitu(1)"), "150.00%");
    EXPECT_EQ(label("lblCnt(5)"), "確認 / 申請 / 全 (件)\n3 / 2 / 3");
    // A zero count gives 0.00% rather than a division by zero.
    EXPECT_EQ(sites::rateText(0, 0), "0.00%");
}

TEST_F(MainWindowTest, ClickOnANameCellRefreshesTheRow) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    SiteSpec s = site(1, 3);
    s.sinsei = core::kJetTrue;
    s.sinseiDate = daysAgo(3);
    add(s);
    open();
    window->selectEntry(entryIndex("旅行_3"));
    // Changes the stored row after it was listed; only the click below reloads it.
    db->exec("UPDATE TSiteMaster SET SiteName = '新しい名前', View = NULL, LinkText = 'リンク' WHERE LinkID = 1");
    window->gridClicked(0, SiteGridModel::ColName);
    EXPECT_EQ(cell(0, SiteGridModel::ColName), "新しい名前");
    // A NULL View field is shown as × when the row is reloaded.
    EXPECT_EQ(cell(0, SiteGridModel::ColView), "×"); // null reads as × on refresh
    EXPECT_EQ(cell(0, SiteGridModel::ColLinkText), "リンク");
}

TEST_F(MainWindowTest, SearchFindsInTheOtherCollection) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    SiteSpec top = site(1, 9);
    top.name = "ONLY there";
    top.url = "http://top.jp/";
    // The hits are only in TopSiteMaster, the other collection, so the mode-0 search finds none in
    // its own tables.
    testing_support::addSite(*db, "TopSiteMaster", top);
    SiteSpec top2 = site(2, 9);
    top2.name = "twice";
    testing_support::addSite(*db, "TopSiteMaster", top2);
    top2.id = 3;
    testing_support::addSite(*db, "TopSiteMaster", top2);
    open();
    auto* box = window->findChild<QLineEdit*>("txtSerch");

    // Lower-case "only" finds "ONLY there". With one hit, the box gives its name, URL and genre
    // id.
    box->setText("only");
    window->search(false);
    EXPECT_EQ(prompts.last().title, "１ページ型リンク集で見つかりました。");
    EXPECT_EQ(prompts.last().text, "お探しのサイトは、現在のリンク集から見つかりませんでした。\n\n１ページ型リンク集で、１件該当するサイトがあります。\n\n"
                                   "サイト名：ONLY there\nサイトURL：http://top.jp/\nジャンルID：9");
    // Two hits give only the count.
    box->setText("TWICE");
    window->search(false);
    EXPECT_EQ(prompts.last().text, "お探しのサイトは、現在のリンク集から見つかりませんでした。\n\n１ページ型リンク集で、2件該当するサイトがあります。");
    // Quote, bracket and wildcard characters are searched as plain text, match nothing, and give
    // the not-found box.
    box->setText("*[#?'\"");
    window->search(true);
    EXPECT_EQ(prompts.last().title, "見つかりませんでした。");
    EXPECT_EQ(prompts.last().text, "検索文字列に一致するサイトは見つかりませんでした。\nURLを指定している場合は、１階層上のURLなどを試してみてください。\n\n"
                                   "１ページ型リンク集にも該当のサイトは見つかりません。");
    // A search of spaces only opens no box at all.
    box->setText("   ");
    size_t before = prompts.boxes().size();
    window->search(true);
    EXPECT_EQ(prompts.boxes().size(), before);
}

TEST_F(MainWindowTest, SearchFollowsMatchesThroughTheGenres) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    testing_support::addGenre(*db, G(), 4, "料理", 30);
    testing_support::addGenre(*db, G(), 5, "音楽", 40);
    SiteSpec a = site(1, 3), b = site(2, 4), c = site(3, 5);
    a.url = "http://one.example.jp/";
    b.url = "http://two.example.jp/";
    // The upper-case host still matches "example.jp", so there are three hits in three genres.
    c.url = "http://three.EXAMPLE.jp/";
    for (auto* s : {&a, &b, &c}) add(*s);
    open();
    window->selectEntry(entryIndex("旅行_3"));
    window->findChild<QLineEdit*>("txtSerch")->setText("example.jp");
    // Two Yes answers move from hit 1 to hit 3. The first box counts "1 / 3", and the listing ends
    // on 音楽_5 with that site's name marked yellow.
    prompts.answer(Answer::Yes).answer(Answer::Yes);
    window->search(true);
    ASSERT_EQ(prompts.boxes().size(), 2u);
    EXPECT_EQ(prompts.boxes()[0].title, "複数の候補があります。");
    EXPECT_EQ(prompts.boxes()[0].text, "1 / 3\n条件にマッチするサイトが複数あります。\n次を探しますか？");
    EXPECT_EQ(window->findChild<QListWidget*>("lstGenreTitle")->currentItem()->text(), "音楽_5");
    EXPECT_EQ(window->model()->cellBackground(0, SiteGridModel::ColName), QColor(255, 255, 0));

    // With 全て表示 listed, matches are marked in place without switching genres.
    prompts.answer(Answer::No);
    window->selectEntry(0);
    // With 全て表示 listed, Yes then No stops at hit 2: site 2 is marked and site 3 is not, and the
    // entry stays on row 0.
    prompts.answer(Answer::Yes).answer(Answer::No);
    window->search(true);
    EXPECT_EQ(window->findChild<QListWidget*>("lstGenreTitle")->currentRow(), 0);
    EXPECT_EQ(window->model()->cellBackground(window->model()->findRow(2), SiteGridModel::ColName), QColor(255, 255, 0));
    EXPECT_FALSE(window->model()->cellBackground(window->model()->findRow(3), SiteGridModel::ColName).isValid());
}

TEST(SiteListing, OneLevelUp) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://a/b/c/", "http://a/b/"}, {"http://a/b", "http://a/"}, {"abc/", ""}, {"/", "/"}, {"abc", "abc"}, {"", ""}};
    for (auto [in, out] : cases) EXPECT_EQ(sites::upOneLevel(in), out) << in;
}

TEST_F(MainWindowTest, ExtractionWithAnEmptyBoxAndNothingSelectedAsksTwice) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    add(site(1, 3));
    SiteSpec unnamed = site(2, 3);
    add(unnamed);
    db->exec("UPDATE TSiteMaster SET SiteName = NULL WHERE LinkID = 2");
    open();
    // With the box empty and no entry chosen, the range question comes twice, and both No answers
    // lead to extraction over all sites. Site 2, whose name is NULL, is left out.
    prompts.answer(Answer::No).answer(Answer::No);
    window->extract();
    ASSERT_EQ(prompts.boxes().size(), 3u);
    EXPECT_EQ(prompts.boxes()[0].title, "表示範囲の選択");
    EXPECT_EQ(prompts.boxes()[1].title, "表示範囲の選択");
    EXPECT_EQ(prompts.last().title, "サイトデータの抽出");
    EXPECT_EQ(prompts.last().text, "全て表示から、\nサイト名に  を含むデータを抽出しました。");
    EXPECT_EQ(listedIds(), (std::vector<long long>{1}));

    window->selectEntry(entryIndex("旅行_3"));
    // The text is trimmed and compared without regard to case, so " E1 " matches "site1".
    window->findChild<QLineEdit*>("txtSerch")->setText(" E1 ");
    window->extract();
    EXPECT_EQ(listedIds(), (std::vector<long long>{1}));
    // "%_*" is matched as plain text, not as wildcards, so nothing is listed.
    window->findChild<QLineEdit*>("txtSerch")->setText("%_*");
    window->extract();
    EXPECT_TRUE(listedIds().empty());
}

TEST_F(MainWindowTest, GenreEditorRules) {
    for (int id = 3; id <= 5; ++id) testing_support::addGenre(*db, G(), id, "g" + std::to_string(id), id);
    open();
    GenreEditDialog dialog(window);
    // The padded name is added as genre 6 with sort value 5000.
    prompts.answerInput(QString("  新ジャンル "));
    dialog.addGenre();
    EXPECT_EQ(db->scalar("SELECT Sort FROM TGenreMaster WHERE GenreID = 6"), 5000);
    // "_" is refused in an OK/Cancel box that lists the characters not allowed.
    prompts.answerInput(QString("a_b")).answer(Answer::Ok);
    dialog.addGenre();
    EXPECT_EQ(prompts.last().text, "ページ名に　_<>　は使用できません。");
    EXPECT_EQ(prompts.last().buttons, Buttons::OkCancel);
    // A cancelled input adds nothing: the two special genres, genres 3 to 5 and the new 6 make 6
    // rows.
    prompts.answerInput(std::nullopt);
    dialog.addGenre();
    EXPECT_EQ(db->scalar("SELECT count(*) FROM TGenreMaster"), 6);

    // Returns the grid row plus one, the row numbering that beginEdit takes, or -1 when the id is
    // absent.
    auto rowOf = [&](long long id) {
        for (int r = 0; r < dialog.grid()->rowCount(); ++r)
            if (dialog.grid()->item(r, 0)->text().toLongLong() == id) return r + 1;
        return -1;
    };
    auto edit = [&](long long id, int column, const QString& text) {
        dialog.beginEdit(rowOf(id), column);
        dialog.editBox()->setText(text);
        dialog.commitEdit();
    };
    const size_t boxes = prompts.boxes().size();
    // The ID column of special genre 1 opens nothing. The name of special genre 2 gives the
    // cannot-edit box.
    dialog.beginEdit(rowOf(1), 0);
    EXPECT_EQ(prompts.boxes().size(), boxes); // the ID column of a special genre: nothing happens
    dialog.beginEdit(rowOf(2), 1);
    EXPECT_EQ(prompts.last().title, "編集できません。");

    edit(3, 2, "News");
    // Page file names are compared without regard to case, so "news" is refused while genre 3 has
    // "News".
    edit(4, 2, "news");
    EXPECT_EQ(prompts.last().text, "重複するファイル名は使用できません。\nnews");
    EXPECT_EQ(prompts.last().title, "コルヴェイン");
    // Changing genre 3 to "NEWS" leaves "News" stored, and genre 4's refused name stays empty.
    edit(3, 2, "NEWS");
    auto html = [&](long long id) {
        auto st = db->prepare("SELECT HtmlName FROM TGenreMaster WHERE GenreID = ?1");
        st.bind(1, id).step();
        return st.text(0);
    };
    EXPECT_EQ(html(3), "News");
    EXPECT_EQ(html(4), "");
    // An empty page file name is stored.
    edit(3, 2, "");
    EXPECT_EQ(html(3), "");
    // An empty genre name is not stored, and neither is "x<y" once the box about it is answered
    // OK.
    edit(4, 1, "");
    EXPECT_EQ(db->scalar("SELECT count(*) FROM TGenreMaster WHERE GenreName = 'g4'"), 1);
    prompts.answer(Answer::Ok);
    edit(4, 1, "x<y");
    EXPECT_EQ(db->scalar("SELECT count(*) FROM TGenreMaster WHERE GenreName = 'g4'"), 1);
    // A sort value with a letter is refused; "7" is stored.
    edit(4, 3, "12a");
    EXPECT_EQ(prompts.last().text, "SortNoは数字で指定してください。");
    edit(4, 3, "7");
    EXPECT_EQ(db->scalar("SELECT Sort FROM TGenreMaster WHERE GenreID = 4"), 7);
}

// A genre name takes at most its column's 50 characters, from the input box as from the grid's box;
// the page file name has no such size.
TEST_F(MainWindowTest, GenreNamesFitTheirColumn) {
    testing_support::addGenre(*db, G(), 3, "g3", 3);
    open();
    GenreEditDialog dialog(window);
    // 150 characters typed into the input box are stored as 50.
    prompts.answerInput(QString(150, 'n'));
    dialog.addGenre();
    EXPECT_EQ(db->scalar("SELECT length(GenreName) FROM TGenreMaster WHERE GenreID = 4"), 50);

    auto rowOf = [&](long long id) {
        for (int r = 0; r < dialog.grid()->rowCount(); ++r)
            if (dialog.grid()->item(r, 0)->text().toLongLong() == id) return r + 1;
        return -1;
    };
    dialog.beginEdit(rowOf(3), 1);
    // The grid's edit box stops taking characters at 50, so 60 typed clicks leave 50.
    QTest::keyClicks(dialog.editBox(), QString(60, 'x'));
    EXPECT_EQ(dialog.editBox()->text().size(), 50);
    dialog.commitEdit();
    EXPECT_EQ(db->scalar("SELECT length(GenreName) FROM TGenreMaster WHERE GenreID = 3"), 50);
    dialog.beginEdit(rowOf(3), 2);
    // The page file column has no such limit, so all 60 characters are stored.
    QTest::keyClicks(dialog.editBox(), QString(60, 'h'));
    dialog.commitEdit();
    EXPECT_EQ(db->scalar("SELECT length(HtmlName) FROM TGenreMaster WHERE GenreID = 3"), 60);

    // Closed with × (or Esc) while a box is open: the edit is stored as a focus change stores it.
    dialog.show();
    dialog.beginEdit(rowOf(3), 1);
    dialog.editBox()->setText("閉じる前");
    // The dialog closes, and the open box's text is stored as a focus change would store it.
    EXPECT_TRUE(dialog.close());
    EXPECT_EQ(db->scalar("SELECT count(*) FROM TGenreMaster WHERE GenreID = 3 AND GenreName = '閉じる前'"), 1);
}

TEST_F(MainWindowTest, GenreEditorKeepsTheEditWhenFocusGoesToAMenuOrAnotherProgram) {
    testing_support::addGenre(*db, G(), 3, "g3", 1);
    open();
    GenreEditDialog dialog(window);
    int row = -1;
    for (int r = 0; r < dialog.grid()->rowCount(); ++r)
        if (dialog.grid()->item(r, 0)->text() == "3") row = r + 1;
    dialog.beginEdit(row, 1);
    dialog.editBox()->setText("新しい名前");
    auto name = [&] {
        auto st = db->prepare("SELECT GenreName FROM TGenreMaster WHERE GenreID = 3");
        st.step();
        return st.text(0);
    };
    const struct {
        Qt::FocusReason reason;
        bool commits;
    } cases[] = {{Qt::PopupFocusReason, false}, {Qt::ActiveWindowFocusReason, false}, {Qt::TabFocusReason, true}};
    for (const auto& c : cases) {
        QFocusEvent out(QEvent::FocusOut, c.reason);
        QApplication::sendEvent(dialog.editBox(), &out);
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.editBox()->isHidden(), c.commits) << c.reason;
        EXPECT_EQ(name(), c.commits ? "新しい名前" : "g3") << c.reason;
    }
}

// A first right-click into the search box opens its menu on the text it shows selected.
TEST_F(MainWindowTest, ARightClickIntoTheSearchBoxOffersToCopyItsText) {
    open().show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* box = window->findChild<QLineEdit*>("txtSerch");
    box->setText("example.jp");
    // Focus is moved away first, so that the right-click is the box's first focus.
    window->findChild<QPushButton*>("cmdSerch(0)")->setFocus(Qt::OtherFocusReason);
    ASSERT_FALSE(box->hasFocus());
    // rightClickMenu gives the menu's actions, which are empty when no menu opened.
    const auto menu = testing_support::rightClickMenu(box);
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(box->selectedText(), "example.jp");
    EXPECT_TRUE(testing_support::offers(menu, QKeySequence::Copy));
    EXPECT_TRUE(testing_support::offers(menu, QKeySequence::Cut));
}

// Tab in the cell box stores the edit, as Enter does, and moves on from the edited cell as Tab
// moves in the grid (Shift+Tab back).
TEST_F(MainWindowTest, GenreEditorTabStoresTheEditAndMovesOn) {
    testing_support::addGenre(*db, G(), 3, "g3", 1);
    open();
    GenreEditDialog dialog(window);
    dialog.show();
    auto rowOf = [&](long long id) {
        for (int r = 0; r < dialog.grid()->rowCount(); ++r)
            if (dialog.grid()->item(r, 0)->text().toLongLong() == id) return r + 1;
        return -1;
    };
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int column;
        const char* text;
        const char* sql; // counts 1 when the edit was stored
        int nextColumn;
    } cases[] = {
        {Qt::Key_Tab, Qt::NoModifier, 1, "タブ", "SELECT count(*) FROM TGenreMaster WHERE GenreID = 3 AND GenreName = 'タブ'", 2},
        {Qt::Key_Backtab, Qt::ShiftModifier, 3, "9", "SELECT count(*) FROM TGenreMaster WHERE GenreID = 3 AND Sort = 9", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dialog.beginEdit(rowOf(3), c.column);
        ASSERT_TRUE(dialog.editBox()->isVisible());
        dialog.editBox()->setText(c.text);
        QTest::keyClick(dialog.editBox(), c.key, c.modifiers);
        EXPECT_TRUE(dialog.editBox()->isHidden());
        EXPECT_EQ(db->scalar(c.sql), 1);
        EXPECT_EQ(dialog.grid()->currentRow() + 1, rowOf(3));
        EXPECT_EQ(dialog.grid()->currentColumn(), c.nextColumn);
    }
}

TEST_F(MainWindowTest, GenreEditorHidesThePageFileColumnInTheOnePageCollection) {
    setMode(1);
    testing_support::addGenre(*db, G(), 3, "g", 1);
    open();
    GenreEditDialog dialog(window);
    // In mode 1 the page file column is hidden, and starting an edit on it shows no box.
    EXPECT_TRUE(dialog.grid()->isColumnHidden(2));
    dialog.beginEdit(1, 2);
    EXPECT_FALSE(dialog.editBox()->isVisible());
}

TEST_F(MainWindowTest, BulkChangeValidatesAndNumbersPresentSitesOnly) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    for (int i = 1; i <= 4; ++i) add(site(i, 3, i));
    open();
    window->selectEntry(entryIndex("旅行_3"));
    // Site 2 is removed after the listing, so four rows are selected but only three sites still
    // exist.
    db->exec("DELETE FROM TSiteMaster WHERE LinkID = 2"); // gone since the listing
    window->grid()->setCurrentIndex(window->model()->index(0, 0));
    window->grid()->selectionModel()->select(QItemSelection(window->model()->index(0, 0), window->model()->index(3, 0)),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    BulkChangeDialog dialog(window, *window);
    auto sort = [&](const char* start, const char* interval) {
        dialog.findChild<QLineEdit*>("txtSort(0)")->setText(start);
        dialog.findChild<QLineEdit*>("txtSort(1)")->setText(interval);
        dialog.changeSort();
    };
    const std::pair<std::pair<const char*, const char*>, const char*> refused[] = {
        {{"a", "1"}, "開始Noは数字で指定してください。"},
        {{"1", "x"}, "間隔は数字で指定してください。"},
        {{"50001", "1"}, "開始Noの数字が小さすぎるか、大きすぎます。"},
        {{"-1", "1"}, "開始Noの数字が小さすぎるか、大きすぎます。"},
        {{"0", "11"}, "間隔は、１～10　の範囲で指定してください。"},
        {{"0", "0"}, "間隔は、１～10　の範囲で指定してください。"},
        {{"99999999999", "1"}, "開始Noの数字が小さすぎるか、大きすぎます。"}, // past 32 bits: still a number
        {{"0", "1e12"}, "間隔は、１～10　の範囲で指定してください。"},
    };
    for (const auto& [input, text] : refused) {
        sort(input.first, input.second);
        EXPECT_EQ(prompts.last().text, text);
        EXPECT_EQ(prompts.last().title, "ソート");
    }
    prompts.answer(Answer::Yes);
    // Start 0 with interval 10 numbers the three remaining sites 0, 10 and 20. The removed site
    // takes no number, so no gap appears.
    sort("0", "10");
    EXPECT_EQ(prompts.last().text, "選択されている範囲の行の【ソートNO】を\n\n0から開始し、10間隔で設定\n\nに変更します。\n処理を続行してもよろしいですか？");
    auto sorts = [&] {
        std::vector<long long> v;
        auto st = db->prepare("SELECT Sort FROM TSiteMaster ORDER BY LinkID");
        while (st.step()) v.push_back(st.integer(0));
        return v;
    };
    EXPECT_EQ(sorts(), (std::vector<long long>{0, 10, 20}));

    prompts.answer(Answer::Yes);
    // Nothing chosen: every setting in the question reads 変更しない.
    dialog.changeStates();
    EXPECT_EQ(prompts.last().text, "選択されている範囲の行の状態を変更します。\n\n【表示・非表示】を 変更しない\n【掲載依頼】を 変更しない\n"
                                   "【リンク元確認】を 変更しない\nに変更します。\n処理を続行してもよろしいですか？");
    // The first request option sets Sinsei to -1 and clears the request date on all three
    // remaining sites.
    dialog.findChild<QRadioButton*>("optSinsei(0)")->setChecked(true);
    prompts.answer(Answer::Yes);
    dialog.changeStates();
    EXPECT_EQ(db->scalar("SELECT count(*) FROM TSiteMaster WHERE Sinsei = -1 AND SinseiDateTime IS NULL"), 3);

    // Without a genre chosen, the call only opens the genre-choice box. Choosing ダメサイト_1 then
    // moves all three sites into genre 1.
    dialog.changeGenre();
    EXPECT_EQ(prompts.last().title, "ジャンル選択");
    auto* genre = dialog.findChild<QComboBox*>("cboGenre");
    genre->setCurrentIndex(genre->findText("ダメサイト_1"));
    prompts.answer(Answer::Yes);
    dialog.changeGenre();
    EXPECT_EQ(db->scalar("SELECT count(*) FROM TSiteMaster WHERE GenreID = 1"), 3);
}

TEST_F(MainWindowTest, LinkTextTallyOrderColourAndTotal) {
    {
        open();
        {
            // With no sites the tally has no rows at all, not even the total row.
            LinkTextTallyDialog empty(window);
            EXPECT_EQ(empty.grid()->rowCount(), 0);
        }
        closeWindow();
    }
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    int id = 1;
    auto withText = [&](const std::string& t, int n) {
        for (int i = 0; i < n; ++i) {
            SiteSpec s = site(id++, 3);
            s.linkText = t;
            add(s);
        }
    };
    withText("#B_バナー", 3);
    withText("テキスト", 5);
    withText("b", 2);
    withText("a", 2);
    // Sites with an empty link text are not counted in the tally.
    withText("", 4);
    open();
    LinkTextTallyDialog dialog(window);
    QTableWidget* g = dialog.grid();
    ASSERT_EQ(g->rowCount(), 5);
    QStringList texts;
    for (int r = 0; r < 5; ++r) texts << g->item(r, 0)->text() + "=" + g->item(r, 1)->text();
    // Rows run by falling count and then by text, so a comes before b at 2 each. The total adds 5
    // + 3 + 2 + 2 = 12.
    EXPECT_EQ(texts, QStringList({"テキスト=5", "#B_バナー=3", "a=2", "b=2", "****** 合 計 ******=12"}));
    // The banner-marker row, both cells, is coloured (255, 255, 128).
    EXPECT_EQ(g->item(1, 0)->background().color(), QColor(255, 255, 128));
    EXPECT_EQ(g->item(1, 1)->background().color(), QColor(255, 255, 128));
}

TEST_F(MainWindowTest, ReturnInABoxPressesNoButton) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    testing_support::addGenre(*db, G(), 4, "料理", 30);
    add(site(1, 3, 5));
    open();
    window->selectEntry(entryIndex("旅行_3"));
    window->grid()->setCurrentIndex(window->model()->index(0, 0));
    const size_t boxes = prompts.boxes().size();
    {
        BulkChangeDialog dialog(window, *window);
        auto* genres = dialog.findChild<QComboBox*>("cboGenre");
        genres->setCurrentIndex(genres->findText("料理_4"));
        dialog.show();
        for (const char* name : {"txtSort(0)", "txtSort(1)"}) {
            auto* box = dialog.findChild<QLineEdit*>(name);
            box->setFocus();
            // Return in each sort box, and below in the genre grid, presses no button. No box
            // opens, the site keeps genre 3 and sort 5, and no genre is added.
            QTest::keyClick(box, Qt::Key_Return);
        }
    }
    {
        GenreEditDialog dialog(window);
        dialog.show();
        dialog.grid()->setFocus();
        QTest::keyClick(dialog.grid(), Qt::Key_Return);
    }
    EXPECT_EQ(prompts.boxes().size(), boxes);
    EXPECT_EQ(db->scalar("SELECT GenreID FROM TSiteMaster WHERE LinkID = 1"), 3);
    EXPECT_EQ(db->scalar("SELECT Sort FROM TSiteMaster WHERE LinkID = 1"), 5);
    EXPECT_EQ(db->scalar("SELECT count(*) FROM TGenreMaster"), 4);
}

TEST_F(MainWindowTest, ExchangeRoundTripThroughBulkChangeAndImport) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    testing_support::addGenre(*db, G(), 4, "料理", 30);
    SiteSpec s = site(1, 3);
    s.comment = "紹介\r\n二行";
    s.linkRef = "http://site1.jp/l.html";
    add(s);
    open();
    window->selectEntry(entryIndex("旅行_3"));
    window->grid()->setCurrentIndex(window->model()->index(0, 0));
    {
        BulkChangeDialog dialog(window, *window);
        prompts.clear();
        // The file name is given without .krs and the memo as "メモ". The export saves the file as
        // x.krs, which the import below opens.
        prompts.answerFile(QString::fromStdString(dir.file("x"))).answerInput(QString("メモ")); // typed without .krs
        dialog.exportSites();
        EXPECT_EQ(prompts.boxes().front().kind, testing_support::Box::Kind::SaveFile);
        EXPECT_EQ(prompts.boxes().front().filter.toStdString(), "(KR形式:*.krs) (*.krs)");
        EXPECT_EQ(prompts.last().title, "完了");
    }
    db->exec("DELETE FROM TSiteMaster");
    window->selectEntry(entryIndex("料理_4"));
    prompts.clear();
    prompts.answerFile(QString::fromStdString(dir.file("x.krs"))).answer(Answer::Yes);
    window->importExchangeFile();
    EXPECT_EQ(prompts.boxes().front().kind, testing_support::Box::Kind::OpenFile);
    EXPECT_EQ(prompts.boxes().front().filter.toStdString(), "(KR形式:*.krs) (*.krs)");
    // The box before last is the import's confirmation. It names the memo, the site count and the
    // genre the sites go into.
    EXPECT_EQ(prompts.boxes()[prompts.boxes().size() - 2].text,
              "メモ\nのデータをインポートします。\n\n1件のデータが登録されています。\n\n現在、【料理_4】にインポートされるように設定されています。\n\n"
              "料理_4　へのインポートを開始してもよろしいですか？");
    EXPECT_EQ(prompts.last().title, "インポート完了");
    EXPECT_EQ(prompts.last().text, "メモのインポートが完了しました。\n\nインポート対象　1件中\n【新規追加】　1件\n"
                                   "【重複確認ダイアログ（修正有無関係なく）】　0件\n【重複無視（申請・確認にチェック有り　or　変更なし）】　0件\nでした。");
    EXPECT_EQ(listedIds(), (std::vector<long long>{1}));
    auto st = db->prepare("SELECT Comment, Sort, LinkRef FROM TSiteMaster");
    ASSERT_TRUE(st.step());
    // The comment's CRLF is gone after the round trip, and the imported site gets sort 4000 in its
    // new genre.
    EXPECT_EQ(st.text(0), "紹介二行");
    EXPECT_EQ(st.integer(1), 4000);
    EXPECT_EQ(st.text(2), "http://site1.jp/l.html");
}

TEST_F(MainWindowTest, ImportNeedsAGenreAndBlocks) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    open();
    // Without a listed genre, the import stops at the first box.
    window->importExchangeFile();
    EXPECT_EQ(prompts.last().title, "ジャンルが選択されていません。");
    window->selectEntry(entryIndex("旅行_3"));
    // The 30 bytes include a leading NUL and an opening tag that is never closed, so no site data
    // is found.
    dir.write("bad.krs", std::string("\x00\x01garbage[+SiD+]never closed", 30));
    prompts.answerFile(QString::fromStdString(dir.file("bad.krs")));
    window->importExchangeFile();
    EXPECT_EQ(prompts.last().title, "ソラノワデータがありません。");
    prompts.answerFile(QString::fromStdString(dir.file("missing.krs")));
    window->importExchangeFile();
    EXPECT_EQ(prompts.last().title, "ファイルを読み込めません。");
}

// In mode 1 the export writes no comment field.
TEST_F(MainWindowTest, OnePageCollectionExportsWithoutComment) {
    setMode(1);
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    add(site(1, 3));
    open();
    window->selectEntry(entryIndex("旅行_3"));
    window->grid()->setCurrentIndex(window->model()->index(0, 0));
    BulkChangeDialog dialog(window, *window);
    // The memo box is cancelled, so the file's first line holds empty memo tags.
    prompts.answerFile(QString::fromStdString(dir.file("t.krs"))).answerInput(std::nullopt);
    dialog.exportSites();
    std::string text = core::fromCp932(dir.read("t.krs"));
    EXPECT_EQ(text.find("[+CO+]"), std::string::npos);
    // rfind from position 0 tests whether the text starts with that line.
    EXPECT_EQ(text.rfind("\"[+ExMemo+][+/ExMemo+]\"\r\n", 0), 0u);
}

TEST_F(MainWindowTest, WheelScrollsFiveRowsAndCloseIsRefusedWhileChecking) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    for (int i = 1; i <= 400; ++i) add(site(i, 3, i));
    open();
    window->show();
    window->selectEntry(entryIndex("旅行_3"));
    QApplication::processEvents();
    QScrollBar* bar = window->grid()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 10);
    auto wheel = [&](int delta) {
        QWidget* viewport = window->grid()->viewport();
        QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent e(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &e);
    };
    // Scrolling up at the top keeps the bar at 0. One notch down moves 5 rows, and down then up
    // returns to 5.
    wheel(120); // away from the user at the top: the first row stays on top
    EXPECT_EQ(bar->value(), 0);
    wheel(-120);
    EXPECT_EQ(bar->value(), 5);
    wheel(-120);
    wheel(120);
    EXPECT_EQ(bar->value(), 5);

    // The window reads a running check from the button text, so "中断" is enough to refuse the
    // close. The text is put back afterwards.
    window->checkButton()->setText("中断");
    EXPECT_FALSE(window->close());
    EXPECT_EQ(prompts.last().title, "リンク元チェック中です。");
    EXPECT_EQ(prompts.last().text, "リンク元チェック中は、終了することができません。");
    window->checkButton()->setText("リンク元チェック");
}

TEST_F(MainWindowTest, SiteCaptureInTheOnePageCollectionExplains) {
    setMode(1);
    open();
    QTest::mouseClick(window->findChild<QPushButton*>("cmdSiteCapture"), Qt::LeftButton);
    EXPECT_EQ(prompts.last().title, "サイトキャプチャ");
    EXPECT_EQ(prompts.last().text, "サイトキャプチャは、『複数ページ型リンク集』でのみ利用できます。");
}

TEST_F(MainWindowTest, DoubleClickEditsTheSiteAndRefreshesItsRow) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    add(site(1, 3));
    open();
    window->selectEntry(entryIndex("旅行_3"));
    // Runs inside the modal editor's own event loop, which gridDoubleClicked opens. It renames the
    // site and clicks save, and the row is refreshed when the dialog returns.
    QTimer::singleShot(0, [] {
        auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->objectName(), "frmSiteEdit");
        editor->findChild<QLineEdit*>("txtSiteData(0)")->setText("編集した名前");
        QTest::mouseClick(editor->findChild<QPushButton*>("cmdSaveSiteData(2)"), Qt::LeftButton);
    });
    window->gridDoubleClicked(0);
    EXPECT_EQ(cell(0, SiteGridModel::ColName), "編集した名前");
}

namespace {
// A ceiling for a check's progress that only a hang reaches, on a loaded machine too.
constexpr int kCheckEnds = 60000;

// Workers that answer at once with the text the test chose for their site.
struct InstantWorkers : batchcheck::Launcher {
    std::string folder;
    std::map<std::string, std::string> texts;
    std::vector<std::string> started;
    // args[0] holds the job. Its result file is written at once, with an empty text for any site
    // not in texts, because the map's operator[] inserts one.
    void start(const std::string&, const std::vector<std::string>& args) override {
        auto job = core::parseWorkerJob(args.at(0));
        started.push_back(job.linkId);
        core::writeFileAtomic(folder + core::resultFileName(job.linkId), core::resultFileBytes(job.linkId, texts[job.linkId]));
    }
};
struct ManualClock : batchcheck::Clock {
    long long now = 0;
    // Each call moves the time on by one second, so time passes only as often as the check asks
    // for it.
    long long nowMs() override { return now += 1000; }
};
} // namespace

TEST_F(MainWindowTest, BatchCheckColoursRowsAndStoresLinkTexts) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    auto partner = [&](long long id, long long checked, const char* text) {
        SiteSpec s = site(id, 3, id);
        s.linkRef = "http://partner" + std::to_string(id) + "/";
        s.checked = checked;
        s.linkText = text;
        add(s);
    };
    partner(1, core::kJetTrue, "");   // confirmed, nothing found: cyan
    partner(2, 0, "");                // unconfirmed, found: yellow
    partner(3, 0, "");                // found by name: yellow link text
    partner(4, core::kJetTrue, "前回"); // has a text: skipped by the simple check
    SiteSpec hidden = site(5, 3, 5);
    hidden.linkRef = "http://hidden/";
    // A hidden site with a link-back page is not started by the check.
    hidden.view = 0;
    add(hidden);
    open();
    auto workers = std::make_unique<InstantWorkers>();
    workers->folder = dir.path();
    workers->texts = {{"2", "リンク集"}, {"3", "#ST_…/x.html"}};
    InstantWorkers* w = workers.get();
    window->setCheckDrivers(std::make_unique<ManualClock>(), std::move(workers));

    window->checkClicked(); // nothing listed yet: nothing happens
    EXPECT_TRUE(prompts.boxes().empty());
    window->selectEntry(entryIndex("旅行_3"));
    // The address first, then No, which picks the simple check.
    prompts.answerInput(QString("http://me.example/")).answer(Answer::No);
    window->checkClicked();
    EXPECT_EQ(prompts.boxes()[0].title, "サイトURLの入力");
    EXPECT_EQ(prompts.boxes()[0].defaultText, "http://");
    EXPECT_EQ(prompts.boxes()[1].title, "チェック方式の選択");
    EXPECT_EQ(prompts.boxes()[1].text, "はい　→　完全チェック\nいいえ　→　簡易チェック");
    EXPECT_EQ(prompts.boxes()[1].icon, gui::Icon::None) << "a question box carries no icon of its own";
    EXPECT_EQ(core::readSetting(dir.file("data.ini"), "Vorlick_Section", "SerchURL", 4096), "http://me.example/");
    // During the check the genre list is disabled and the button reads 中断.
    EXPECT_FALSE(window->findChild<QListWidget*>("lstGenreTitle")->isEnabled());
    EXPECT_EQ(window->checkButton()->text(), "中断");

    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->runningCheck(); }, kCheckEnds));
    EXPECT_EQ(w->started, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(window->checkButton()->text(), "リンク元チェック");
    EXPECT_TRUE(window->findChild<QListWidget*>("lstGenreTitle")->isEnabled());
    EXPECT_EQ(prompts.last().title, "完了");
    // Of the 5 listed sites, 3 were checked: site 4 already had a text and site 5 is hidden.
    EXPECT_TRUE(prompts.last().text.startsWith("5件中 3件のリンクチェックが完了しました。\n"));

    SiteGridModel& m = *window->model();
    EXPECT_EQ(cell(m.findRow(1), SiteGridModel::ColLinkText), "none");
    EXPECT_EQ(m.cellBackground(m.findRow(1), SiteGridModel::ColChecked), QColor(0, 255, 255));
    EXPECT_EQ(cell(m.findRow(2), SiteGridModel::ColLinkText), "リンク集");
    EXPECT_EQ(m.cellBackground(m.findRow(2), SiteGridModel::ColChecked), QColor(255, 255, 0));
    EXPECT_EQ(m.cellBackground(m.findRow(3), SiteGridModel::ColLinkText), QColor(255, 255, 0));
    EXPECT_FALSE(m.cellBackground(m.findRow(2), SiteGridModel::ColName).isValid());
    EXPECT_EQ(cell(m.findRow(4), SiteGridModel::ColLinkText), "前回");
    // The found text is stored with Checked still 0.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM TSiteMaster WHERE LinkText = 'リンク集' AND Checked = 0"), 1);

    // The stored own URL is offered next time; a short answer starts nothing.
    prompts.answerInput(QString(" htt "));
    window->checkClicked();
    EXPECT_EQ(prompts.last().defaultText, "http://me.example/");
    EXPECT_EQ(window->checkButton()->text(), "リンク元チェック");
}

// A work folder that takes no file would turn every site's answer into "not found": the check does
// not start, and says why before it asks anything.
TEST_F(MainWindowTest, BatchCheckRefusesAWorkFolderThatTakesNoFile) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    SiteSpec s = site(1, 3, 1);
    s.linkRef = "http://partner1/";
    s.linkText = "前回";
    add(s);
    open();
    auto workers = std::make_unique<InstantWorkers>();
    workers->folder = dir.path();
    InstantWorkers* w = workers.get();
    window->setCheckDrivers(std::make_unique<ManualClock>(), std::move(workers));
    window->selectEntry(entryIndex("旅行_3"));
    // A file named data where the work folder should be.
    std::filesystem::remove_all(dir.file("data"));
    dir.write("data", "x");
    const size_t asked = prompts.boxes().size();
    window->checkClicked();
    ASSERT_EQ(prompts.boxes().size(), asked + 1);
    EXPECT_EQ(prompts.last().title, "リンク元チェック");
    EXPECT_EQ(prompts.last().icon, gui::Icon::Error);
    EXPECT_EQ(prompts.last().text.toStdString(),
              "作業フォルダに書き込めないため、リンクチェックを始められません。\n\n" + dir.file("data") +
                  "\n\nフォルダと同じ名前のファイルがあります。\n\nフォルダの書き込み権限を確認してください。");
    EXPECT_FALSE(window->runningCheck());
    EXPECT_EQ(window->checkButton()->text(), "リンク元チェック");
    EXPECT_TRUE(w->started.empty());
    EXPECT_EQ(cell(window->model()->findRow(1), SiteGridModel::ColLinkText), "前回");
    // The refusal comes before the address box, so no address is stored.
    EXPECT_EQ(core::readSetting(dir.file("data.ini"), "Vorlick_Section", "SerchURL", 4096), "");
}

TEST_F(MainWindowTest, TopCellOpensTheCheckBrowserOnTheSiteAndRefreshesTheRow) {
    testing_support::LoopbackServer server;
    server.server().set_keep_alive_max_count(1);
    server.server().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("<p>top</p>", "text/html"); });
    server.start();
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    SiteSpec s = site(1, 3);
    s.url = server.url("/");
    add(s);
    open();
    window->selectEntry(entryIndex("旅行_3"));
    db->exec("UPDATE TSiteMaster SET SiteName = '変更後' WHERE LinkID = 1");
    QString opened;
    // Runs inside the check browser's modal loop, records its object name and closes it. Only
    // after that does the row refresh.
    QTimer::singleShot(0, [&] {
        auto* browser = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(browser);
        opened = browser->objectName();
        browser->reject();
    });
    window->gridClicked(0, SiteGridModel::ColTop);
    EXPECT_EQ(opened, "frmCheckBrowser");
    EXPECT_EQ(cell(0, SiteGridModel::ColName), "変更後");
}

namespace {
using testing_support::HeldWorkers;
using testing_support::StillClock;

// The genre 旅行_3 with partner sites 1…n listed, and a simple check started on held workers,
// that many of them at once.
class HeldCheckTest : public MainWindowTest {
protected:
    // Adds the genre and partners 1 to n with sort = id. The worker setting is set one below the
    // number wanted, so for example 3 workers means vorlick 2. It then starts a simple check at
    // the given address.
    HeldWorkers* startHeldCheck(long long partners, int workers) {
        testing_support::addGenre(*db, G(), 3, "旅行", 20);
        for (long long id = 1; id <= partners; ++id) {
            SiteSpec s = site(id, 3, id);
            s.linkRef = "http://partner" + std::to_string(id) + "/";
            add(s);
        }
        app().settings.vorlick = workers - 1;
        open();
        auto held = std::make_unique<HeldWorkers>();
        held->folder = dir.path();
        HeldWorkers* w = held.get();
        window->setCheckDrivers(std::make_unique<StillClock>(), std::move(held));
        window->selectEntry(entryIndex("旅行_3"));
        prompts.answerInput(QString("http://me.example/")).answer(Answer::No);
        window->checkClicked();
        return w;
    }
};
} // namespace

TEST_F(HeldCheckTest, CheckResultsFollowTheirSitesWhenTheGridIsListedAgain) {
    HeldWorkers* w = startHeldCheck(3, 3); // all three asked at once
    ASSERT_EQ(w->started, (std::vector<std::string>{"1", "2", "3"}));

    // Extraction stays open during a check: the last site moves up to the first row.
    window->findChild<QLineEdit*>("txtSerch")->setText("site3");
    // Extraction is allowed during the check and leaves only site 3 on row 0.
    window->extract();
    ASSERT_EQ(listedIds(), (std::vector<long long>{3}));

    SiteGridModel& m = *window->model();
    for (auto [id, text] : {std::pair{"1", "#ST_…/x.html"}, std::pair{"2", "リンク集"}}) {
        w->answer(id, text);
        window->runningCheck()->tick();
        // The answers for sites 1 and 2 must not show on row 0, now site 3's row.
        ASSERT_EQ(cell(0, SiteGridModel::ColLinkText), "") << "site " << id << "'s result on another site's row";
        ASSERT_FALSE(m.cellBackground(0, SiteGridModel::ColLinkText).isValid()) << id;
        ASSERT_FALSE(m.cellBackground(0, SiteGridModel::ColChecked).isValid()) << id;
    }

    w->answer("3", "相互");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->runningCheck(); }, kCheckEnds));
    // Site 3's own answer reaches row 0 and colours it yellow as found.
    EXPECT_EQ(cell(0, SiteGridModel::ColLinkText), "相互");
    EXPECT_EQ(m.cellBackground(0, SiteGridModel::ColChecked), QColor(255, 255, 0));
    // Sites no longer listed still have their results stored.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM TSiteMaster WHERE LinkID = 2 AND LinkText = 'リンク集'"), 1);
}

TEST_F(HeldCheckTest, BoxesOpenDuringACheckHoldItsStartsAndItsSummary) {
    HeldWorkers* w = startHeldCheck(12, 1);
    ASSERT_EQ(w->started.size(), 1u);
    // Every started worker answers at once, for as long as the box stays open.
    auto answerAllFor = [&](int rounds) {
        for (int i = 0; i < rounds; ++i) {
            for (const std::string& id : w->started) w->answer(id, "");
            QTest::qWait(30);
        }
    };
    // The same until done() holds; the ceiling only ends a hang, however slow the machine.
    size_t answered = 0; // how many of the started workers have answered at least once
    // Keeps answering until done() holds or kCheckEnds passes. answered records how many sites had
    // started at the last round.
    auto answerAllUntil = [&](const std::function<bool()>& done) {
        return QTest::qWaitFor([&] {
            if (done()) return true;
            for (const std::string& id : w->started) w->answer(id, "");
            answered = w->started.size();
            return false;
        }, kCheckEnds);
    };
    // The last worker started has answered and the coordinator has read its answer (it removes
    // a result file once read, and also before it starts a job).
    auto lastAnswerRead = [&] {
        return answered == w->started.size() && !dir.exists(core::resultFileName(w->started.back()));
    };

    // The close refusal stays open while sites come and go; the check goes on under it.
    size_t boxesWhileOpen = 0;
    // While the close refusal is open, more than one site must start. The count of recorded boxes
    // is kept to check below what was on top.
    prompts.whileNextBoxOpen([&] {
        EXPECT_TRUE(answerAllUntil([&] { return w->started.size() > 1; }));
        boxesWhileOpen = prompts.boxes().size();
    });
    EXPECT_FALSE(window->close());
    EXPECT_EQ(prompts.last().title, "リンク元チェック中です。");
    const size_t beforeQuestion = w->started.size();
    ASSERT_GT(beforeQuestion, 1u);
    ASSERT_LT(beforeQuestion, 12u);

    // Under the cancel question nothing new starts, even when the running site answers.
    prompts.whileNextBoxOpen([&] {
        answerAllFor(10);
        boxesWhileOpen = prompts.boxes().size();
    });
    // Yes to the cancel question ends the check. The last box recorded while the question was open
    // must be the question itself.
    prompts.answer(Answer::Yes);
    window->checkClicked();
    EXPECT_EQ(prompts.boxes()[boxesWhileOpen - 1].title, "リンクチェック") << "no box opened on top of the question";
    EXPECT_EQ(w->started.size(), beforeQuestion);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->runningCheck(); }, kCheckEnds));
    EXPECT_EQ(prompts.last().title, "完了");
    // The summary counts exactly the sites that had started before the question, out of 12.
    EXPECT_TRUE(prompts.last().text.startsWith(
        QString("12件中 %1件のリンクチェックが完了しました。").arg(beforeQuestion)))
        << prompts.last().text.toStdString();
    EXPECT_EQ(window->checkButton()->text(), "リンク元チェック");

    // A check that ends under the close refusal shows its summary only after the refusal closed.
    prompts.answerInput(QString("http://me.example/")).answer(Answer::Yes);
    window->checkClicked();
    const size_t firstOfSecond = w->started.size() - 1;
    prompts.whileNextBoxOpen([&] {
        // All 12 sites of the second check start and answer while the refusal is open, and the
        // last answer is read. The summary must wait until the refusal closes.
        EXPECT_TRUE(answerAllUntil([&] { return w->started.size() - firstOfSecond == 12 && lastAnswerRead(); }));
        boxesWhileOpen = prompts.boxes().size();
    });
    EXPECT_FALSE(window->close());
    EXPECT_EQ(prompts.boxes()[boxesWhileOpen - 1].title, "リンク元チェック中です。") << "no box opened on top of the refusal";
    EXPECT_EQ(w->started.size() - firstOfSecond, 12u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->runningCheck(); }, kCheckEnds));
    EXPECT_EQ(prompts.last().title, "完了");
}

TEST_F(MainWindowTest, CloseDuringAnImportIsIgnoredAndTheImportFinishes) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    add(site(1, 3));
    open();
    window->show();
    window->selectEntry(entryIndex("旅行_3"));
    window->grid()->setCurrentIndex(window->model()->index(0, 0));
    {
        BulkChangeDialog dialog(window, *window);
        prompts.answerFile(QString::fromStdString(dir.file("x"))).answerInput(QString("メモ")); // typed without .krs
        dialog.exportSites();
    }
    db->exec("DELETE FROM TSiteMaster");
    window->selectEntry(entryIndex("旅行_3"));
    ASSERT_TRUE(listedIds().empty());

    // The import lets events run between its blocks: the close comes in then, as the window
    // manager's would.
    std::optional<bool> closed;
    // The timer fires while the import lets events run, so the close arrives during the import.
    QTimer::singleShot(0, window, [&] { closed = window->close(); });
    prompts.answerFile(QString::fromStdString(dir.file("x.krs"))).answer(Answer::Yes);
    window->importExchangeFile();
    ASSERT_TRUE(closed.has_value()) << "the close came after the import";
    // The close is refused, the window stays shown, and the import still finishes and lists the
    // site.
    EXPECT_FALSE(*closed);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(prompts.last().title, "インポート完了");
    EXPECT_EQ(listedIds(), (std::vector<long long>{1}));
}

TEST_F(MainWindowTest, SearchKeepsTheMarksOfEarlierMatchesInTheSameGenre) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    testing_support::addGenre(*db, G(), 4, "料理", 30);
    SiteSpec a = site(1, 3, 1), b = site(2, 3, 2), other = site(3, 4);
    a.url = "http://one.example.jp/";
    b.url = "http://two.example.jp/";
    for (auto* s : {&a, &b, &other}) add(*s);
    open();
    window->selectEntry(entryIndex("料理_4"));
    auto* box = window->findChild<QLineEdit*>("txtSerch");
    SiteGridModel& m = *window->model();
    box->setText("example.jp");
    prompts.answer(Answer::Yes);
    // Started from 料理_4, the search switches to 旅行_3. One Yes moves on to the second match, and
    // both matches stay marked.
    window->search(true);
    ASSERT_EQ(listedIds(), (std::vector<long long>{1, 2}));
    EXPECT_EQ(m.cellBackground(0, SiteGridModel::ColName), QColor(255, 255, 0));
    EXPECT_EQ(m.cellBackground(1, SiteGridModel::ColName), QColor(255, 255, 0));
    // The last match's name cell is current, its row not selected, so that its yellow shows.
    EXPECT_EQ(window->grid()->currentIndex(), m.index(1, SiteGridModel::ColName));
    EXPECT_FALSE(window->grid()->selectionModel()->hasSelection());

    // A site the extraction left out of its own genre's listing is listed again to be shown.
    box->setText("site1");
    // After extraction only site 1 is listed. Searching for site 2 lists the genre again so that
    // site 2 can be shown and marked.
    window->extract();
    ASSERT_EQ(listedIds(), (std::vector<long long>{1}));
    box->setText("two.example");
    window->search(true);
    EXPECT_EQ(listedIds(), (std::vector<long long>{1, 2}));
    EXPECT_EQ(m.cellBackground(1, SiteGridModel::ColName), QColor(255, 255, 0));
}

TEST_F(MainWindowTest, TheEntryLeftHighlightedAfterAMouseReleaseIsListedOnce) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    testing_support::addGenre(*db, G(), 4, "料理", 30);
    add(site(1, 3));
    add(site(2, 4));
    open();
    window->show();
    QApplication::processEvents();
    auto* list = window->findChild<QListWidget*>("lstGenreTitle");
    QWidget* viewport = list->viewport();
    auto at = [&](const QString& entry) { return list->visualItemRect(list->item(entryIndex(entry))).center(); };
    const QPoint offTheList(viewport->width() + 40, at("旅行_3").y());
    auto asked = [&] {
        return std::count_if(prompts.boxes().begin(), prompts.boxes().end(),
                             [](const auto& b) { return b.title == "表示範囲の選択"; });
    };
    const struct {
        const char* pressed;
        std::optional<QString> releasedOn; // none: off the list
        std::vector<long long> listed;
        // questions counts every range question so far, so only the first case, which lists 全て表示,
        // may ask one.
        long questions;
    } cases[] = {
        {"全て表示", QString("全て表示"), {1, 2}, 1}, // an ordinary click lists once
        {"旅行_3", QString("料理_4"), {2}, 1},
        {"旅行_3", std::nullopt, {1}, 1},
    };
    // One No answers that single range question, so 全て表示 lists sites 2 and 1 without the special
    // genres.
    prompts.answer(Answer::No);
    for (const auto& c : cases) {
        // The drag is released either on another entry, which is then listed, or off the list,
        // which leaves the pressed entry listed.
        const QPoint release = c.releasedOn ? at(*c.releasedOn) : offTheList;
        QTest::mousePress(viewport, Qt::LeftButton, {}, at(c.pressed));
        QTest::mouseMove(viewport, (at(c.pressed) + release) / 2);
        QTest::mouseMove(viewport, release);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, release);
        QApplication::processEvents();
        EXPECT_EQ(listedIds(), c.listed) << c.pressed;
        EXPECT_EQ(asked(), c.questions) << c.pressed;
    }
}

TEST_F(MainWindowTest, AClickBelowTheGenresKeepsTheListedEntryChosen) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    add(site(1, 3));
    open();
    window->show();
    QApplication::processEvents();
    auto* list = window->findChild<QListWidget*>("lstGenreTitle");
    const QPoint entry = list->visualItemRect(list->item(entryIndex("旅行_3"))).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry);
    auto chosen = [&] { return list->selectedItems().size() == 1 ? list->selectedItems()[0]->text() : QString(); };
    ASSERT_EQ(chosen(), "旅行_3");
    // A point inside the viewport below the last entry, where no item lies.
    const QPoint below(entry.x(), list->viewport()->height() - 3);
    ASSERT_FALSE(list->indexAt(below).isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, below);
    // A single click, a double-click and a Ctrl-click below the entries all keep 旅行_3 chosen and
    // listed.
    EXPECT_EQ(chosen(), "旅行_3");
    EXPECT_EQ(listedIds(), (std::vector<long long>{1}));
}

TEST_F(MainWindowTest, TabbingIntoTheGenreListSelectsNothing) {
    testing_support::addGenre(*db, G(), 3, "旅行", 20);
    testing_support::addGenre(*db, G(), 4, "料理", 30);
    SiteSpec s = site(1, 4);
    s.url = "http://found.example.jp/";
    add(site(2, 3));
    add(s);
    open();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* list = window->findChild<QListWidget*>("lstGenreTitle");
    auto* help = window->findChild<QPushButton*>("cmdHelp");
    help->setFocus();
    QTest::keyClick(help, Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus());
    // Tab gives the list focus but selects no entry, so nothing is listed yet.
    ASSERT_TRUE(list->selectedItems().isEmpty());

    window->findChild<QLineEdit*>("txtSerch")->setText("found.example");
    window->search(true);
    // The search still selects 料理_4 and marks the match, although the list got its focus by Tab.
    EXPECT_EQ(list->currentItem()->text(), "料理_4");
    ASSERT_EQ(listedIds(), (std::vector<long long>{1}));
    EXPECT_EQ(window->model()->cellBackground(0, SiteGridModel::ColName), QColor(255, 255, 0));
}
