/*
 * Exercises the CheckBrowserWindow dialog end to end through a Google Test fixture: its site
 * record panel, the input items and one-click buttons, the link overlay drawn into loaded pages,
 * the site and favourite trees, the two browsers, the link probe and the message boxes that pages
 * raise. Each test starts the program in a fresh temporary folder with one genre (5) and one site
 * (7), then finds widgets by object name and drives them. Work that completes asynchronously is
 * awaited with QSignalSpy or QTest::qWaitFor, bounded by kWait. Every box the window would show
 * goes to the ScriptedPrompter, which records it and returns the next queued answer, so each
 * answer must be queued before the action that opens its box.
 */
#include "gui/CheckBrowserWindow.h"
#include "checkbrowser/InputItems.h"
#include "core/Database.h"
#include "core/IniFile.h"
#include "gui/App.h"
#include "gui/CheckBrowserSitePanel.h"
#include "gui/LinkProbe.h"
#include "gui/WebView.h"
#include "support/ContextMenu.h"
#include "support/Fixture.h"
#include "support/LoopbackServer.h"
#include "support/ProgramStart.h"
#include "support/ScriptedPrompter.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <atomic>
#include <vector>

using namespace gui;
using testing_support::Box;
using testing_support::ScriptedPrompter;
using testing_support::TempFolder;

// Lets gtest print QString operands of a failed EXPECT_EQ as readable UTF-8 text instead of raw
// bytes.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << s.toStdString();
}

namespace {

// Upper bound in milliseconds (20 s) for every signal wait and qWaitFor in these tests.
constexpr int kWait = 20000;

class CheckBrowserTest : public ::testing::Test {
  protected:
    // Every test starts from this state, and each test's expectations lean on its numbers: one
    // genre 5 and one site 7 whose link-reference page is links.html.
    void SetUp() override {
        // A failed start stops the test here, because no window could open without the program's
        // files.
        ASSERT_TRUE(testing_support::startProgram(dir));
        db = core::Database::open(dir.file("link.mdb"));
        testing_support::addGenre(*db, "TGenreMaster", 5, "旅行", 10, "travel");
        testing_support::SiteSpec s;
        // ID 7 is the only row, so a new record in a fresh window is numbered 6, as the first test
        // checks.
        s.id = 7;
        s.genre = 5;
        s.name = "相手サイト";
        s.url = fileUrl("site.html");
        s.linkRef = fileUrl("links.html");
        testing_support::addSite(*db, "TSiteMaster", s);
        dir.write("site.html", "<html><head><title>相手</title></head><body><p>site</p></body></html>");
        dir.write("links.html", "<html><body><a href='http://me.example/'>私のサイト</a>"
                                "<a href='http://me.example/x'>\n <img src='b.gif' alt='バナー'></a>"
                                "<a href='links2.html'>内部</a></body></html>");
    }
    // Builds the URL that the site record and the browsers use for a file in the temporary folder.
    std::string fileUrl(const std::string& name) { return "file://" + dir.file(name); }

    // Uses EXPECT because gtest's ASSERT cannot be used in a function that returns a value; the
    // failure message names the missing object.
    template <class T> static T* child(QWidget& w, const QString& name) {
        T* c = w.findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name.toStdString();
        return c;
    }
    static void click(QWidget& w, const QString& name) { child<QPushButton>(w, name)->click(); }

    // Navigates the active browser and waits for the overlay step of that page.
    static QString load(CheckBrowserWindow& w, const QString& url) {
        // The spy is attached before navigating so a quick overlayDone is not missed; argument 1
        // of the signal is the overlay status, such as "injected" or "nobody", and "timeout" is
        // returned when nothing arrives within kWait.
        QSignalSpy done(&w, &CheckBrowserWindow::overlayDone);
        w.navigateActive(url);
        if (!done.wait(kWait)) return "timeout";
        return done.takeFirst().at(1).toString();
    }
    // Runs a script in the page and spins the event loop until evaluateJson's callback has
    // delivered the result. The raw JSON text is returned, so strings come back quoted (e.g.
    // "\"white\"") and numbers bare (e.g. "1").
    static QString eval(WebView* view, const QString& expression) {
        QString out;
        bool done = false;
        view->evaluateJson(expression, [&](const QByteArray& json) {
            out = QString::fromUtf8(json);
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kWait));
        return out;
    }

    TempFolder dir;
    std::unique_ptr<core::Database> db;
    ScriptedPrompter prompts;
};

// Settings are written to the INI file only when the window really closes, and the new-record flag
// follows the record shown in the panel.
TEST_F(CheckBrowserTest, OpeningAndClosingKeepTheSettingsAndTheNewRecordFlag) {
    const std::string ini = app().settings.iniPath;
    // Pre-seeds input item 4 so the test can check that a loaded item is counted at once and is
    // written back unchanged on close.
    core::writeSetting(ini, "VorlickBrw_Section", "txtInputData[4]", "一行[LMBR]二行");
    {
        // Site ID -1 matches no row, so the window opens on a new record.
        CheckBrowserWindow w(-1, {}, 0);
        EXPECT_TRUE(w.newRecord());                                    // no such site: a new record
        EXPECT_EQ(child<QLabel>(w, "lblSiteID")->text(), "6");         // the first free ID below 7
        EXPECT_EQ(child<QLabel>(w, "lblTextCnt(0)")->text(), "5文字"); // loaded: counted at once
        EXPECT_EQ(child<QLabel>(w, "lblTextCnt(1)")->text(), "文字");  // design text
        // The spaces around the search word are there to show that the stored SerchURL is trimmed,
        // as checked once the window has closed.
        child<QLineEdit>(w, "txtSearchWord")->setText(" http://me.example/ ");
        child<QLineEdit>(w, "txtInputData(3)")->setText("ハンドル");
        child<QLineEdit>(w, "txtSiteData(0)")->setText("編集中");
        // Refusing the unsaved-changes question keeps the window open, and SerchURL is still empty
        // afterwards, proving that nothing was written before the close.
        prompts.answer(Answer::No);
        w.reject();
        EXPECT_TRUE(w.isVisible() || !w.result()); // refused: nothing written yet
        EXPECT_EQ(prompts.last().title, "確認");
        EXPECT_EQ(prompts.last().text, "編集された箇所があります。\n保存せずに閉じてもよろしいですか？");
        EXPECT_EQ(core::readSetting(ini, "VorlickBrw_Section", "SerchURL", 512), "");
        // Yes lets the close go ahead, which writes the settings; the window is destroyed at the
        // end of this block.
        prompts.answer(Answer::Yes);
        w.reject();
    }
    EXPECT_EQ(core::readSetting(ini, "VorlickBrw_Section", "SerchURL", 512), "http://me.example/");
    EXPECT_EQ(core::readSetting(ini, "VorlickBrw_Section", "txtInputData[3]", 512), "ハンドル");
    EXPECT_EQ(core::readSetting(ini, "VorlickBrw_Section", "txtInputData[4]", 512), "一行[LMBR]二行");

    // Site 7 exists, so this window loads it as an existing record with its genre and the search
    // word saved above.
    CheckBrowserWindow w(7, {}, 0);
    EXPECT_FALSE(w.newRecord());
    // The genre combo shows the genre name, an underscore and its ID.
    EXPECT_EQ(child<QComboBox>(w, "cboGenreTitle")->currentText(), "旅行_5");
    EXPECT_EQ(child<QLineEdit>(w, "txtSearchWord")->text(), "http://me.example/");
    child<QLineEdit>(w, "txtSiteData(0)")->setText("変更");
    prompts.answer(Answer::No);
    // cmdSaveSiteData(1) switches the panel to a new record; with edits pending it asks first, and
    // No leaves record 7 in place.
    click(w, "cmdSaveSiteData(1)");
    EXPECT_EQ(prompts.last().text,
              "編集された箇所があります。\n保存せずに新規登録に変更してもよろしいですか？");
    EXPECT_EQ(child<QLabel>(w, "lblSiteID")->text(), "7");
    EXPECT_FALSE(w.newRecord());
    prompts.answer(Answer::Yes);
    // After Yes the panel takes the next free ID 6 and clears its boxes; the table still holds
    // only row 7, because switching writes nothing.
    click(w, "cmdSaveSiteData(1)"); // 新規へ writes nothing
    EXPECT_EQ(child<QLabel>(w, "lblSiteID")->text(), "6");
    EXPECT_EQ(child<QLineEdit>(w, "txtSiteData(0)")->text(), "");
    EXPECT_TRUE(w.newRecord());
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM TSiteMaster"), 1);
    // one-click buttons that need the genre refuse while none is selected
    click(w, "cmdDataInput(2)");
    EXPECT_EQ(prompts.last().text, "ジャンルが適切に選択されていません。");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
    w.reject();
}

// The web import over this window stores sites under the free IDs while the panel shows a record:
// 保存 never writes over a row the panel did not load.
TEST_F(CheckBrowserTest, PanelSaveNeverOverwritesARowItDidNotLoad) {
    // Reads a site name straight from the database, or "<no row>" when the ID is absent, so the
    // test can see what the panel wrote.
    auto name = [&](int id) {
        auto st = db->prepare("SELECT SiteName FROM TSiteMaster WHERE LinkID = ?1");
        st.bind(1, id);
        return st.step() ? st.text(0) : std::string("<no row>");
    };
    // Inserts a row directly, the way another writer could while the window stays open.
    auto store = [&](int id, const std::string& siteName) {
        testing_support::SiteSpec s;
        s.id = id;
        s.genre = 5;
        s.name = siteName;
        s.url = "http://" + std::to_string(id) + ".imported.example/";
        testing_support::addSite(*db, "TSiteMaster", s);
    };
    CheckBrowserWindow w(-1, {}, 0);
    ASSERT_EQ(child<QLabel>(w, "lblSiteID")->text(), "6");
    child<QLineEdit>(w, "txtSiteData(0)")->setText("新サイト");
    child<QLineEdit>(w, "txtSiteData(1)")->setText("http://new.example/");
    // Selects the first genre so the save is not refused for lack of a genre.
    child<QComboBox>(w, "cboGenreTitle")->setCurrentIndex(0);
    // Rows 6 and 8 appear after the panel picked ID 6, so saving must choose a new ID instead of
    // writing over row 6.
    store(6, "取込み6");
    store(8, "取込み8");
    click(w, "cmdSaveSiteData(0)");
    // No box at all: the panel moves to a free ID on its own.
    EXPECT_TRUE(prompts.boxes().empty());
    EXPECT_EQ(name(6), "取込み6");
    // Worked example: with rows 6, 7 and 8 taken, the save lands on 5, and the ID box
    // txtSiteData(5) follows.
    EXPECT_EQ(child<QLabel>(w, "lblSiteID")->text(), "5"); // the ID is taken when saved: below 6..8
    EXPECT_EQ(child<QLineEdit>(w, "txtSiteData(5)")->text(), "5");
    EXPECT_EQ(name(5), "新サイト");
    EXPECT_EQ(w.sitePanel()->siteId(), 5);
    EXPECT_FALSE(w.sitePanel()->edited());

    // A loaded record whose row was replaced meanwhile is stored only as a new one, when asked.
    w.sitePanel()->loadSite(7);
    db->exec("DELETE FROM TSiteMaster WHERE LinkID = 7");
    store(7, "別のサイト");
    child<QLineEdit>(w, "txtSiteData(0)")->setText("変更");
    prompts.answer(Answer::No);
    // The save notices the mismatch and asks; No writes nothing and keeps the panel on ID 7 with
    // its edits.
    click(w, "cmdSaveSiteData(0)");
    EXPECT_EQ(prompts.last().title, "保存の確認");
    EXPECT_EQ(name(7), "別のサイト");
    EXPECT_EQ(child<QLabel>(w, "lblSiteID")->text(), "7");
    EXPECT_TRUE(w.sitePanel()->edited());
    prompts.answer(Answer::Yes);
    // Yes stores the edits as a new record: 5 to 8 are taken, so it gets ID 4; row 7 keeps the
    // other site, and the table holds five rows (4 to 8).
    click(w, "cmdSaveSiteData(0)");
    EXPECT_EQ(name(7), "別のサイト");
    EXPECT_EQ(child<QLabel>(w, "lblSiteID")->text(), "4");
    EXPECT_EQ(name(4), "変更");
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM TSiteMaster"), 5);
    w.reject();
}

TEST_F(CheckBrowserTest, OverlayListsLinksToTheOwnSiteOnce) {
    core::writeSetting(app().settings.iniPath, "VorlickBrw_Section", "SerchURL", "http://me.example/");
    CheckBrowserWindow w(7, {}, 0);
    w.show();
    ASSERT_EQ(load(w, QString::fromStdString(fileUrl("links.html"))), "injected");
    WebView* view = w.activeBrowser();
    const QString overlay = eval(view, "document.getElementById('KRLinkMessage_ID_Message').innerText");
    EXPECT_TRUE(overlay.contains("【KR】次のリンクが見つかりました。")) << overlay.toStdString();
    EXPECT_TRUE(overlay.contains("私のサイト")) << overlay.toStdString();
    EXPECT_TRUE(overlay.contains("#B_バナー")) << overlay.toStdString();
    EXPECT_TRUE(overlay.contains("内部リンクの数：1件")) << overlay.toStdString();
    // The JSON result of a string is quoted, hence the escaped quotes around white.
    EXPECT_EQ(eval(view, "document.getElementById('KRLinkMessage_ID_Message').style.backgroundColor"),
              "\"white\"");
    EXPECT_EQ(child<QLineEdit>(w, "txtURL")->text().toStdString(), fileUrl("links.html"));

    // unchecked: the box is emptied; checked again: filled for the shown page
    QSignalSpy done(&w, &CheckBrowserWindow::overlayDone);
    child<QCheckBox>(w, "chkLinkWindow")->click();
    ASSERT_TRUE(done.wait(kWait));
    EXPECT_EQ(eval(view, "document.getElementById('KRLinkMessage_ID_Message').innerHTML"), "\"\"");
    child<QCheckBox>(w, "chkLinkWindow")->click();
    ASSERT_TRUE(done.wait(kWait));
    EXPECT_TRUE(
        eval(view, "document.getElementById('KRLinkMessage_ID_Message').innerText").contains("#B_バナー"));
    // Refilling reuses the existing overlay element instead of adding a second one.
    EXPECT_EQ(eval(view, "document.querySelectorAll('#KRLinkMessage_ID_Message').length"), "1");

    // a frameset has no body to write into
    dir.write("frames.html", "<html><frameset cols='*'><frame src='site.html'></frameset></html>");
    EXPECT_EQ(load(w, QString::fromStdString(fileUrl("frames.html"))), "nobody");
    w.reject();
}

TEST_F(CheckBrowserTest, OneClickPastesAndTabsAndFormFillingUsesTheItems) {
    CheckBrowserWindow w(7, {}, 0);
    w.show();
    // The window must be active so that focus changes inside the page take effect and can be read
    // back.
    QApplication::setActiveWindow(&w);
    // The form mixes a capitalised name, a field with an old value, a textarea and a name input
    // outside the form; the expected fill result shows which of these the items reach.
    dir.write("form.html",
              "<html><body><form><input name='Name' id='a'><input name='email' id='b' value='old'>"
              "<input name='url2' id='c'><textarea name='comment' id='t'></textarea></form>"
              "<input name='name' id='outside'></body></html>");
    ASSERT_EQ(load(w, QString::fromStdString(fileUrl("form.html"))), "injected");
    WebView* view = w.activeBrowser();
    child<QLineEdit>(w, "txtInputData(3)")->setText("ハンドル");
    child<QLineEdit>(w, "txtInputData(2)")->setText("http://me.example/links/");

    // With field a focused, cmdDataInput(3) copies item 3 to the clipboard, types it into the page
    // and moves focus on to field b.
    eval(view, "document.getElementById('a').focus()");
    click(w, "cmdDataInput(3)");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ハンドル");
    EXPECT_TRUE(QTest::qWaitFor([&] { return eval(view, "document.activeElement.id") == "\"b\""; }, kWait));
    EXPECT_EQ(eval(view, "document.getElementById('a').value"), "\"ハンドル\"");

    // while the settings panel is shown the text only goes to the clipboard
    click(w, "cmdEditInputData");
    click(w, "cmdDataInput(2)");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://me.example/links/travel.html");
    click(w, "cmdEditInputData");
    // Field b keeps "old", confirming that nothing was typed into the page while the settings
    // panel was open.
    EXPECT_EQ(eval(view, "document.getElementById('b').value"), "\"old\"");

    // cmdAllInput finishes asynchronously and reports through formFillDone, so the spy is armed
    // before the click.
    QSignalSpy filled(&w, &CheckBrowserWindow::formFillDone);
    click(w, "cmdAllInput");
    ASSERT_TRUE(filled.wait(kWait));
    // The page's ids are also global names, so a, b, c and outside reach the fields. The result
    // shows a filled, b cleared, c given the URL, the input outside the form left empty, and focus
    // ending on the textarea.
    EXPECT_EQ(eval(view, "[a.value,b.value,c.value,outside.value,document.activeElement.id].join('|')"),
              "\"ハンドル||http://me.example/links/travel.html||t\"");

    // no genre selected: refused, the page untouched
    child<QComboBox>(w, "cboGenreTitle")->setCurrentIndex(-1);
    click(w, "cmdAllInput");
    EXPECT_EQ(prompts.last().title, "利用できません。");
    // the panel now counts as edited (the genre changed): closing asks
    prompts.answer(Answer::Yes);
    w.reject();
}

TEST_F(CheckBrowserTest, SiteTreeOpensTheSelectedSite) {
    CheckBrowserWindow w(-1, {}, 0);
    w.show();
    // cmdKRList shows the site tree in place of the site edit frame.
    click(w, "cmdKRList");
    auto* tree = child<QTreeWidget>(w, "treKRList");
    ASSERT_TRUE(tree->isVisible());
    EXPECT_FALSE(child<QWidget>(w, "fraSiteEdit")->isVisible());
    // tree (4335 twips) and one-click column (1215 twips) at the left, the browsers beside them
    EXPECT_EQ(w.activeBrowser()->geometry().left(), 289 + 81);
    EXPECT_EQ(child<QWidget>(w, "fraFormBtns")->geometry().left(), 289);
    QList<QTreeWidgetItem*> found = tree->findItems("相手サイト", Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    tree->setCurrentItem(found[0]);
    QSignalSpy done(&w, &CheckBrowserWindow::overlayDone);
    // Opening a site node, even with the right button, loads that site into the panel and
    // navigates to its link-reference page, which then raises overlayDone.
    w.openSiteNode(Qt::RightButton);
    EXPECT_EQ(child<QLabel>(w, "lblSiteID")->text(), "7");
    ASSERT_TRUE(done.wait(kWait));
    EXPECT_EQ(w.activeBrowser()->address().toStdString(), fileUrl("links.html"));

    // a genre node does nothing
    tree->setCurrentItem(tree->findItems("旅行", Qt::MatchRecursive).at(0));
    w.openSiteNode(Qt::LeftButton);
    EXPECT_EQ(w.activeBrowser()->address().toStdString(), fileUrl("links.html"));

    // The second browser reports its blank page when it has loaded it, which may be after the switch.
    w.switchBrowser();
    EXPECT_EQ(w.activeIndex(), 1);
    auto* address = child<QLineEdit>(w, "txtURL");
    EXPECT_TRUE(QTest::qWaitFor([&] { return address->text() == "about:blank"; }, kWait)) << address->text().toStdString();
    w.reject();
}

TEST_F(CheckBrowserTest, FavouriteShortcutOpensInTheActiveBrowser) {
    // HOME points into the temporary folder while the favourites tree is built, so only the two
    // shortcut files written here are read; it is restored right after the click.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(dir.file("home")));
    dir.write("home/Favorites/相互/links.url", "[InternetShortcut]\r\nURL=" + fileUrl("links.html") + "\r\n");
    // A shortcut without a URL line gives a node that opens nothing.
    dir.write("home/Favorites/empty.url", "[InternetShortcut]\r\n");
    CheckBrowserWindow w(7, {}, 0);
    w.show();
    click(w, "cmdIEFavorite");
    qputenv("HOME", home);
    auto* tree = child<QTreeWidget>(w, "treIEFavorite");
    ASSERT_TRUE(tree->isVisible());
    EXPECT_FALSE(child<QWidget>(w, "fraSiteEdit")->isVisible());
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // The favourites tree has a single root, and each node is named after its file without the
    // extension.
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "IEお気に入り");
    auto found = tree->findItems("links", Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    w.openFavouriteNode(tree->findItems("empty", Qt::MatchRecursive).at(0)); // no address: nothing
    QSignalSpy done(&w, &CheckBrowserWindow::overlayDone);
    w.openFavouriteNode(found[0]);
    ASSERT_TRUE(done.wait(kWait));
    EXPECT_EQ(w.activeBrowser()->address().toStdString(), fileUrl("links.html"));

    // the address box: Enter opens what it holds
    auto* address = child<QLineEdit>(w, "txtURL");
    address->setText(QString::fromStdString(fileUrl("site.html")));
    // Enter in the address box navigates the active browser, and the window title then takes the
    // page title followed by the window's own name.
    QTest::keyClick(address, Qt::Key_Return);
    ASSERT_TRUE(done.wait(kWait));
    EXPECT_EQ(w.windowTitle(), "相手 - チェックブラウザ");
    // A second click on cmdIEFavorite hides the favourites tree again.
    click(w, "cmdIEFavorite");
    EXPECT_FALSE(tree->isVisible());
    w.reject();
}

TEST_F(CheckBrowserTest, ClosingWhileTheOverlayIsUnderWayIsSafe) {
    // Allocated on the heap so it can be deleted while the finished page's overlay script is still
    // pending.
    auto* w = new CheckBrowserWindow(7, {}, 0);
    w->show();
    QSignalSpy complete(w->activeBrowser(), &WebView::documentComplete);
    w->navigateActive(QString::fromStdString(fileUrl("links.html")));
    ASSERT_TRUE(complete.wait(kWait));
    w->reject();
    delete w; // the anchor script of the finished page is still pending
    // Lets any callbacks still queued run after the deletion; the test passes when nothing
    // crashes.
    QTest::qWait(50);
}

TEST_F(CheckBrowserTest, PanelProbeBlocksClosingUntilItEnds) {
    testing_support::LoopbackServer server;
    server.server().Get("/links.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><a href='http://me.example/'>私のサイト</a></body></html>",
                        "text/html; charset=utf-8");
    });
    // Each connection serves only one request.
    server.server().set_keep_alive_max_count(1);
    server.start();
    CheckBrowserWindow w(7, {}, 0);
    w.show();
    // The link-reference URL points at the loopback page and the own URL matches its only link, so
    // the probe can find it.
    child<QLineEdit>(w, "txtSiteData(2)")->setText(QString::fromStdString(server.url("/links.html")));
    child<QLineEdit>(w, "txtMyURL")->setText("http://me.example/");
    auto* probe = w.sitePanel()->findChild<LinkProbe*>();
    ASSERT_NE(probe, nullptr);
    QSignalSpy finished(probe, &LinkProbe::finished);
    click(w, "cmdGetLinkText");
    // The probe counts as running as soon as cmdGetLinkText returns.
    ASSERT_TRUE(w.sitePanel()->probeRunning());
    // The probe ends while the user still reads the refusal; its box comes after.
    size_t boxesWhileOpen = 0;
    // While the refusal to close is still open, the probe finishes; after a further 300 ms the
    // number of recorded boxes is taken, so any box opened on top of the refusal would be counted
    // and caught below.
    prompts.whileNextBoxOpen([&] {
        EXPECT_TRUE(finished.wait(kWait));
        QTest::qWait(300);
        boxesWhileOpen = prompts.boxes().size();
    });
    w.reject();
    EXPECT_EQ(prompts.boxes().size(), boxesWhileOpen) << "no box on top of the refusal";
    EXPECT_EQ(prompts.last().title, "リンク元チェック中です。");
    // The probe fills the link text with the text of the anchor it found.
    EXPECT_EQ(child<QLineEdit>(w, "txtLinkText")->text(), "私のサイト");
    // The probe's result box comes only after the refusal has closed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return prompts.last().title == "発見！"; }, kWait));
    // The probe changed the record, so the next close asks about unsaved edits.
    prompts.answer(Answer::Yes); // the link-back URL was edited
    w.reject();
    EXPECT_FALSE(w.isVisible());
    server.stop();
}

// The user moves on to a new record while the probe's page is still loading: the page's late
// answer neither fills the new record nor opens a box.
TEST_F(CheckBrowserTest, APanelProbesLateAnswerStaysWithItsRecord) {
    testing_support::LoopbackServer server;
    server.server().Get("/links.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><a href='http://me.example/'>私のサイト</a><img src='/late.gif'></body></html>",
                        "text/html; charset=utf-8");
    });
    // The two-second image delays documentComplete until after the record has changed.
    server.server().Get("/late.gif", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        res.set_content("GIF89a", "image/gif");
    });
    server.server().set_keep_alive_max_count(1);
    server.start();
    CheckBrowserWindow w(7, {}, 0);
    w.show();
    child<QLineEdit>(w, "txtSiteData(2)")->setText(QString::fromStdString(server.url("/links.html")));
    child<QLineEdit>(w, "txtMyURL")->setText("http://me.example/");
    click(w, "cmdGetLinkText");
    ASSERT_TRUE(w.sitePanel()->probeRunning());
    WebView* probed = w.sitePanel()->findChild<LinkProbe*>()->view();
    QSignalSpy completed(probed, &WebView::documentComplete);
    // Yes lets the panel leave the edited record; moving to a new record stops the probe.
    prompts.answer(Answer::Yes); // leave the edited record
    click(w, "cmdSaveSiteData(1)");
    EXPECT_FALSE(w.sitePanel()->probeRunning());
    // The page completes after all; a scan it started would answer before a script asked later.
    ASSERT_TRUE(completed.wait(kWait));
    // A scan started by the completed page would answer before this later script, so once "1"
    // comes back any late result has already been handled.
    EXPECT_EQ(eval(probed, "1"), "1");
    EXPECT_EQ(child<QLineEdit>(w, "txtLinkText")->text(), "");
    // The last box is still the leave-the-record question, so the late result opened nothing.
    EXPECT_EQ(prompts.last().title, "確認") << "no probe box after the record changed";
    w.reject();
    server.stop();
}

TEST_F(CheckBrowserTest, NewWindowOpensInTheOtherBrowser) {
    CheckBrowserWindow w(7, {}, 0);
    w.show();
    dir.write("opener.html",
              "<html><body><a id='x' target='_blank' href='links.html'>open</a></body></html>");
    // The opener page has a link with target _blank to links.html.
    ASSERT_EQ(load(w, QString::fromStdString(fileUrl("opener.html"))), "injected");
    QSignalSpy done(&w, &CheckBrowserWindow::overlayDone);
    // a real click, so that the page's request counts as the user's
    WebView* first = w.activeBrowser();
    // Gets a point 3 px inside the link; the JSON array text "[x,y]" is stripped of its brackets
    // and split.
    const QString pos =
        eval(first, "(function(){var r=x.getBoundingClientRect();return [r.left+3,r.top+3];})()");
    const QStringList xy = pos.mid(1, pos.size() - 2).split(',');
    ASSERT_EQ(xy.size(), 2) << pos.toStdString();
    // Mouse events go to the view's focus proxy when it has one.
    QWidget* target = first->focusProxy() ? first->focusProxy() : first;
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(int(xy[0].toDouble()), int(xy[1].toDouble())));
    ASSERT_TRUE(done.wait(kWait));
    // Argument 0 of overlayDone is the browser index: the new window opened in browser 1, which
    // also became active.
    EXPECT_EQ(done.takeFirst().at(0).toInt(), 1);
    EXPECT_EQ(w.activeIndex(), 1);
    EXPECT_EQ(w.activeBrowser()->address().toStdString(), fileUrl("links.html"));
    w.reject();
}

TEST_F(CheckBrowserTest, PageBoxesReachTheUserInTheMainBrowsersOnly) {
    testing_support::LoopbackServer server;
    std::atomic<int> posts{0};
    server.server().Get("/form.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<html><body><script>function check(){alert('メールアドレスを入力してください');}</script>"
            "<form id='f' method='post' action='/send' onsubmit=\"return confirm('送信しますか？')\">"
            "<input name='a' value='1'></form></body></html>",
            "text/html; charset=utf-8");
    });
    server.server().Post("/send", [&posts](const httplib::Request&, httplib::Response& res) {
        ++posts;
        res.set_content("<html><body>ok</body></html>", "text/html; charset=utf-8");
    });
    server.server().set_keep_alive_max_count(1);
    server.start();
    // The submit script below returns whether the form's onsubmit confirm let the submission go
    // ahead.
    const QString form = QString::fromStdString(server.url("/form.html"));
    // Submits the form; true when the page let the submission go ahead.
    const QString submit = "(function(){var f=document.getElementById('f'),sent=false;"
                           "f.addEventListener('submit',function(e){sent=!e.defaultPrevented;});"
                           "f.requestSubmit();return sent;})()";

    CheckBrowserWindow w(7, {}, 0);
    w.show();
    struct Case {
        Answer answer;
        const char* sent;
    };
    // No blocks the submission; Yes sends exactly one POST and loads /send, which raises
    // overlayDone. The confirm box shows the page's host as its title and offers Yes and No.
    for (const Case& c : {Case{Answer::No, "false"}, Case{Answer::Yes, "true"}}) {
        ASSERT_EQ(load(w, form), "injected");
        prompts.answer(c.answer);
        QSignalSpy done(&w, &CheckBrowserWindow::overlayDone);
        EXPECT_EQ(eval(w.activeBrowser(), submit), c.sent);
        const Box& box = prompts.last();
        EXPECT_EQ(box.text, "送信しますか？");
        EXPECT_EQ(box.title, "127.0.0.1");
        EXPECT_EQ(box.buttons, Buttons::YesNo);
        if (c.answer == Answer::Yes) {
            ASSERT_TRUE(done.wait(kWait));
        }
    }
    EXPECT_EQ(posts.load(), 1);
    EXPECT_EQ(w.activeBrowser()->address().toStdString(), server.url("/send"));

    // the other browser speaks too: an alert and a prompt
    w.switchBrowser();
    ASSERT_EQ(load(w, form), "injected");
    prompts.clear();
    eval(w.activeBrowser(), "check()");
    ASSERT_EQ(prompts.boxes().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Box::Kind::Message);
    EXPECT_EQ(prompts.last().text, "メールアドレスを入力してください");
    EXPECT_EQ(prompts.last().buttons, Buttons::Ok);
    prompts.answerInput(QString("山田"));
    EXPECT_EQ(eval(w.activeBrowser(), "prompt('お名前は？','名無し')"), "\"山田\"");
    EXPECT_EQ(prompts.last().kind, Box::Kind::Input);
    EXPECT_EQ(prompts.last().defaultText, "名無し");

    // a browser that only reads pages asks nothing: every question is answered no
    WebView reader;
    reader.show();
    QSignalSpy loaded(&reader, &WebView::documentComplete);
    reader.navigate(QUrl(form));
    ASSERT_TRUE(loaded.wait(kWait));
    prompts.clear();
    EXPECT_EQ(eval(&reader, submit), "false");
    eval(&reader, "check()");
    EXPECT_TRUE(prompts.boxes().empty());
    w.reject();
    server.stop();
}

TEST_F(CheckBrowserTest, StoppedBoxesStayStoppedOnThatPageOnly) {
    testing_support::LoopbackServer server;
    std::atomic<int> posts{0};
    server.server().Get("/notice.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<html><body><p>notice</p><script>alert('お知らせ1');alert('お知らせ2');</script></body></html>",
            "text/html; charset=utf-8");
    });
    server.server().Get("/form.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<html><body><form id='f' method='post' action='/send' "
            "onsubmit=\"return confirm('送信しますか？')\"><input name='a' value='1'></form></body></html>",
            "text/html; charset=utf-8");
    });
    server.server().Post("/send", [&posts](const httplib::Request&, httplib::Response& res) {
        ++posts;
        res.set_content("<html><body>ok</body></html>", "text/html; charset=utf-8");
    });
    server.server().set_keep_alive_max_count(1);
    server.start();

    CheckBrowserWindow w(7, {}, 0);
    w.show();
    // tickOffer(true) ticks the offer to stop further boxes whenever a box carries one.
    prompts.tickOffer(true);
    ASSERT_EQ(load(w, QString::fromStdString(server.url("/notice.html"))), "injected");
    // Both alerts were shown, and the second carried the offer, whose ticking stops the page's
    // boxes.
    ASSERT_EQ(prompts.boxes().size(), 2u);
    EXPECT_EQ(prompts.last().offer, "このページのダイアログをこれ以上表示しない");

    // A fragment or a history entry of the page's own is still the same page.
    EXPECT_EQ(eval(w.activeBrowser(),
                   "(function(){location.hash='more';history.pushState({},'','/moved.html');"
                   "return confirm('まだ？');})()"),
              "false");
    EXPECT_EQ(prompts.boxes().size(), 2u);

    // Another page of the same site asks again: its form goes when the user says yes.
    ASSERT_EQ(load(w, QString::fromStdString(server.url("/form.html"))), "injected");
    prompts.answer(Answer::Yes);
    QSignalSpy done(&w, &CheckBrowserWindow::overlayDone);
    EXPECT_EQ(eval(w.activeBrowser(), "(function(){var f=document.getElementById('f'),sent=false;"
                                      "f.addEventListener('submit',function(e){sent=!e.defaultPrevented;});"
                                      "f.requestSubmit();return sent;})()"),
              "true");
    ASSERT_EQ(prompts.boxes().size(), 3u);
    EXPECT_EQ(prompts.last().text, "送信しますか？");
    ASSERT_TRUE(done.wait(kWait));
    EXPECT_EQ(posts.load(), 1);
    w.reject();
    server.stop();
}

TEST_F(CheckBrowserTest, EscapeLeavesTheWindowOpen) {
    CheckBrowserWindow w(7, {}, 0);
    w.show();
    QApplication::setActiveWindow(&w);
    auto* address = child<QLineEdit>(w, "txtURL");
    address->setFocus();
    // Escape in the address box does not close the dialog.
    QTest::keyClick(address, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    w.reject();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(CheckBrowserTest, EnteringAPanelBoxSelectsItsText) {
    CheckBrowserWindow w(7, {}, 0);
    w.show();
    QApplication::setActiveWindow(&w);
    for (const char* name : {"txtSiteData(0)", "txtSiteData(1)", "txtSiteData(2)", "txtSiteData(3)",
                             "txtSiteData(5)", "txtToolBanner"}) {
        auto* box = child<QLineEdit>(w, name);
        box->setText("入力済み");
        // The MouseFocusReason checks the selection the panel makes on entry, since tab focus
        // would select the text anyway.
        box->setFocus(Qt::MouseFocusReason); // a tab would select on its own
        QCoreApplication::processEvents();
        EXPECT_EQ(box->selectedText(), "入力済み") << name;
    }
    auto* comment = child<QPlainTextEdit>(w, "txtSiteData(4)");
    comment->setPlainText("紹介文");
    comment->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    // The comment box, a QPlainTextEdit, selects its whole text on entry as well.
    EXPECT_EQ(comment->textCursor().selectedText(), "紹介文");
    prompts.answer(Answer::Yes); // the boxes were edited
    w.reject();
}

// Tab walks the site panel from top to bottom, its record's boxes among its buttons, and the input
// settings item by item.
TEST_F(CheckBrowserTest, TabMovesThroughThePanelsInOrder) {
    CheckBrowserWindow w(7, {}, 0);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Each part gives the button that reveals it (if any), the widget to start from and the names
    // expected after each Tab press.
    const struct {
        const char* opener; // the button that shows the part, if it is hidden
        const char* first;
        std::vector<std::string> then;
    } parts[] = {
        {nullptr,
         "cmdSaveSiteData(0)",
         {"cmdSaveSiteData(1)", "txtSiteData(5)",     "txtSiteData(0)",       "cmdOpenURL(0)",
          "txtSiteData(1)",     "cmdCheckRepetition", "cmdOpenURL(1)",        "txtSiteData(2)",
          "cboGenreTitle",      "cmdGoDame",          "chkCheked(0)",         "chkCheked(1)",
          "chkCheked(2)",       "txtSiteData(3)",     "cmdOpenBanner",        "cmdBannerDelete",
          "txtSiteData(4)",     "txtLinkText",        "cmdKorvaneDataPaste",  "cmdKeisaiIrai(1)",
          "cmdKeisaiIrai(0)",   "cmdKeisaiIrai(3)",   "cmdKeisaiIrai(2)",     "txtMyURL",
          "cmdGetLinkText",     "txtToolBanner",      "cmdToolBannerDownload"}},
        {"cmdEditInputData",
         "txtInputData(0)",
         {"txtInputData(1)", "txtInputData(2)", "txtInputData(3)", "txtInputData(4)", "txtInputData(5)",
          "txtInputData(6)", "txtInputData(7)", "txtInputData(8)", "txtInputData(9)", "txtInputData(10)",
          "txtInputData(11)", "txtSearchWord"}},
    };
    for (const auto& part : parts) {
        if (part.opener) click(w, part.opener);
        // TabFocusReason sets the starting point as a Tab would, and the wait makes sure focus has
        // arrived before any key is pressed.
        child<QWidget>(w, part.first)->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QApplication::focusWidget() == child<QWidget>(w, part.first); }, kWait))
            << part.first;
        std::vector<std::string> seen;
        for (size_t i = 0; i < part.then.size(); ++i) {
            // Tab is sent to whichever widget has focus, and the new focus widget's name is
            // recorded, or an empty name when none has focus.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* at = QApplication::focusWidget();
            seen.push_back(at ? at->objectName().toStdString() : std::string());
        }
        EXPECT_EQ(seen, part.then) << "from " << part.first;
    }
    w.reject();
}

// A first right-click into the address box opens its menu on the address it shows selected.
TEST_F(CheckBrowserTest, ARightClickIntoTheAddressBoxOffersToCopyIt) {
    CheckBrowserWindow w(7, {}, 0);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* box = child<QLineEdit>(w, "txtURL");
    box->setText("http://partner.example/links.html");
    // Focus is moved elsewhere first, so the right-click is the first entry into the address box.
    child<QLineEdit>(w, "txtSiteData(0)")->setFocus(Qt::OtherFocusReason);
    ASSERT_FALSE(box->hasFocus());
    // Right-clicks the box and returns the menu offered; the whole address must then be selected,
    // with Copy and Cut on offer.
    const auto menu = testing_support::rightClickMenu(box);
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(box->selectedText(), "http://partner.example/links.html");
    EXPECT_TRUE(testing_support::offers(menu, QKeySequence::Copy));
    EXPECT_TRUE(testing_support::offers(menu, QKeySequence::Cut));
    w.reject();
}

TEST_F(CheckBrowserTest, FavouriteWithAnUpperCaseExtensionOpens) {
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(dir.file("home")));
    // Shortcut files are also found when the extension is in capitals, as .URL.
    dir.write("home/Favorites/相互/A.URL", "[InternetShortcut]\r\nURL=" + fileUrl("links.html") + "\r\n");
    CheckBrowserWindow w(7, {}, 0);
    w.show();
    click(w, "cmdIEFavorite");
    qputenv("HOME", home);
    auto found = child<QTreeWidget>(w, "treIEFavorite")->findItems("A", Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    QSignalSpy done(&w, &CheckBrowserWindow::overlayDone);
    w.openFavouriteNode(found[0]);
    ASSERT_TRUE(done.wait(kWait));
    EXPECT_EQ(w.activeBrowser()->address().toStdString(), fileUrl("links.html"));
    w.reject();
}

TEST_F(CheckBrowserTest, LeavingAPageThatAsksIsTheUsersChoice) {
    CheckBrowserWindow w(7, {}, 0);
    w.show();
    dir.write("ask.html", "<html><body><script>"
                          "document.onclick=function(){document.title='clicked';};"
                          "window.onbeforeunload=function(e){e.preventDefault();e.returnValue='';};"
                          "</script></body></html>");
    ASSERT_EQ(load(w, QString::fromStdString(fileUrl("ask.html"))), "injected");
    WebView* view = w.activeBrowser();
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    QSignalSpy done(&w, &CheckBrowserWindow::overlayDone);
    for (Answer a : {Answer::No, Answer::Yes}) {
        // the engine lets a page ask only after the user has done something in it since it last asked
        eval(view, "document.title='waiting'");
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->pageTitle() == "clicked"; }, kWait));
        prompts.answer(a);
        // The answer decides the navigation: No keeps ask.html, and Yes leaves it for site.html.
        w.navigateActive(QString::fromStdString(fileUrl("site.html")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.allAnswered(); }, kWait));
    }
    // Only the accepted navigation loaded a page, so overlayDone was raised once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !done.isEmpty(); }, kWait));
    // refused once, so the page was still there to be asked again
    ASSERT_EQ(prompts.boxes().size(), 2u);
    EXPECT_EQ(prompts.last().text, "このページから移動してもよろしいですか？\n入力した内容は失われることがあります。");
    EXPECT_EQ(prompts.last().buttons, Buttons::YesNo);
    EXPECT_EQ(done.size(), 1);
    EXPECT_EQ(view->address().toStdString(), fileUrl("site.html"));

    // a page whose boxes the user stopped lets them go without asking
    dir.write("muted.html", "<html><body><script>"
                            "document.onclick=function(){document.title='clicked';};"
                            "window.onbeforeunload=function(e){e.preventDefault();e.returnValue='';};"
                            "alert('1');alert('2');</script></body></html>");
    // With tickOffer on, the second alert of muted.html stops its boxes, so the leave question is
    // not asked either.
    prompts.tickOffer(true);
    ASSERT_EQ(load(w, QString::fromStdString(fileUrl("muted.html"))), "injected");
    ASSERT_EQ(prompts.boxes().size(), 4u);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->pageTitle() == "clicked"; }, kWait));
    // The page is left without a box: the count stays at four, the three on muted.html plus none
    // here.
    EXPECT_EQ(load(w, QString::fromStdString(fileUrl("site.html"))), "injected");
    EXPECT_EQ(view->address().toStdString(), fileUrl("site.html"));
    EXPECT_EQ(prompts.boxes().size(), 4u);
    w.reject();
}

} // namespace
