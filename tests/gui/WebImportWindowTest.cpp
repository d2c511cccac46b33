/*
 * Drives the web import window end to end. A page is loaded into its browser, either from a
 * loopback HTTP server or through setHtml under an address the test picks. toggleMode then
 * switches to the link list, which fills asynchronously once the page's links are gathered. Rows
 * can be marked excluded, and startImport runs against queued prompt answers before the test reads
 * TSiteMaster back from the program's database. The WebImportTest fixture prepares a program
 * folder holding genre 3, and its helpers show a page and wait for list mode. The last test feeds
 * readPageLinkReport well-formed and malformed JSON.
 */
#include "core/Database.h"
#include "gui/App.h"
#include "gui/WebImportWindow.h"
#include "gui/WebView.h"
#include "sites/PageLinkReport.h"
#include "support/Fixture.h"
#include "support/LoopbackServer.h"
#include "support/ProgramStart.h"
#include "support/ScriptedPrompter.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace gui;
using testing_support::ScriptedPrompter;
using testing_support::TempFolder;

// Four anchors give two rows. Of the two rows left, one is excluded, so the import stores only
// one.example and counts the other row in the completion message.
TEST(WebImportWindow, ListsThePagesLinksAndImportsTheIncludedOnes) {
    TempFolder dir;
    ScriptedPrompter prompts;
    ASSERT_TRUE(testing_support::startProgram(dir));
    {
        auto db = core::Database::open(dir.file("link.mdb"));
        testing_support::addGenre(*db, "TGenreMaster", 3, "旅行", 10, "travel");
    }
    testing_support::LoopbackServer server;
    // With a keep-alive count of 1, the server closes each connection after a single request.
    server.server().set_keep_alive_max_count(1);
    server.server().Get("/links.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><a href='/self.html'>自分</a><a href='http://one.example/'>一番</a>"
                        "<a href='http://two.example/?x=1'>クエリ</a><a href='http://three.example/'>三番</a></body></html>",
                        "text/html; charset=utf-8");
    });
    server.start();

    WebImportWindow w(QString::fromStdString(server.url("/links.html")));
    w.show();
    // wait() runs the event loop until documentComplete fires or 20 seconds pass.
    QSignalSpy loaded(w.browser(), &WebView::documentComplete);
    ASSERT_TRUE(loaded.wait(20000));
    // The list is built from a script's answer, so listMode turns true only later, which is why
    // the next line polls for it.
    w.toggleMode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.listMode(); }, 10000));
    ASSERT_EQ(w.list()->rowCount(), 2);
    // The columns, as these checks use them: 0 is the exclusion mark, 1 the kind of link, 2 the
    // link text and 3 the address.
    EXPECT_EQ(w.list()->item(0, 2)->text(), "一番");
    EXPECT_EQ(w.list()->item(1, 1)->text(), "テキスト");

    // setExcluded acts on the current row. Here it is row 1, which gets the × mark and a red
    // address cell.
    w.list()->setCurrentCell(1, 2);
    w.setExcluded(true);
    EXPECT_EQ(w.list()->item(1, 0)->text(), "×");
    EXPECT_EQ(w.list()->item(1, 3)->background().color(), QColor(255, 0, 0));

    // Answers are used in order: Yes to the import confirmation, No to the question about how to
    // import. The completion box needs no queued answer.
    prompts.answer(Answer::Yes).answer(Answer::No);
    w.startImport();
    EXPECT_EQ(prompts.boxes()[0].title, "インポートの確認");
    EXPECT_TRUE(prompts.boxes()[0].text.contains("旅行_3\n↑このジャンルにデータが登録されます。"));
    EXPECT_EQ(prompts.boxes()[1].title, "インポート方法の確認");
    EXPECT_EQ(prompts.last().title, "インポート完了");
    // 2 rows, 1 imported. The excluded row is the one counted as an already registered URL.
    EXPECT_EQ(prompts.last().text, "2件中 1件\nインポートが完了しました。\n\n1 件は、既に登録されているURLでした。");
    auto db = core::Database::open(dir.file("link.mdb"));
    EXPECT_EQ(db->scalar("SELECT count(*) FROM TSiteMaster WHERE SiteURL = 'http://one.example/' AND GenreID = 3"), 1);

    w.toggleMode(); // back to the browser: the list is rebuilt next time
    EXPECT_FALSE(w.listMode());
    // The import button works only in list mode.
    EXPECT_FALSE(w.findChild<QPushButton*>("cmdInport")->isEnabled());
}

// Both pages must yield one row: the self link is dropped and one.example remains, even though the
// second page replaced getElementsByTagName.
TEST(WebImportWindow, ListsTheLinksOfThePageAsThePageGivesThem) {
    // Each page is shown under its address without any connection; its links to itself must go,
    // and the others are listed whatever the page's scripts did to the DOM functions.
    const struct {
        const char* address;
        const char* body;
    } pages[] = {
        {"http://xn--wgv71a119e.jp/links/", "<a href='/self.html'>自分</a><a href='http://one.example/'>一番</a>"},
        {"http://127.0.0.1/links/",
         "<script>document.getElementsByTagName = function () { return []; };</script>"
         "<a href='/self.html'>自分</a><a href='http://one.example/'>一番</a>"},
    };
    TempFolder dir;
    ScriptedPrompter prompts;
    ASSERT_TRUE(testing_support::startProgram(dir));
    for (const auto& p : pages) {
        SCOPED_TRACE(p.address);
        // The window first loads about:blank. Only then is the test's page set, so the second wait
        // below sees the page's own completion.
        WebImportWindow w("about:blank");
        w.show();
        QSignalSpy loaded(w.browser(), &WebView::documentComplete);
        ASSERT_TRUE(loaded.wait(20000));
        // Clearing the spy drops the about:blank signal, so the next wait needs a fresh
        // documentComplete.
        loaded.clear();
        w.browser()->setHtml(QString("<html><body>%1</body></html>").arg(QString::fromUtf8(p.body)), QUrl(p.address));
        ASSERT_TRUE(loaded.wait(20000));
        w.toggleMode();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.listMode(); }, 10000));
        ASSERT_EQ(w.list()->rowCount(), 1);
        EXPECT_EQ(w.list()->item(0, 3)->text(), "http://one.example/");
    }
}

namespace {

// A program folder with one genre, and windows showing a page of the test's under an address of
// its choice.
class WebImportTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends the test before its body runs, so every test starts with the
    // program in place and genre 3 in link.mdb.
    void SetUp() override {
        ASSERT_TRUE(testing_support::startProgram(dir));
        auto db = core::Database::open(dir.file("link.mdb"));
        testing_support::addGenre(*db, "TGenreMaster", 3, "旅行", 10, "travel");
    }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void. A failed load therefore still returns the window.
    static std::unique_ptr<WebImportWindow> showing(const QString& html, const QUrl& address) {
        auto w = std::make_unique<WebImportWindow>("about:blank");
        w->show();
        QSignalSpy loaded(w->browser(), &WebView::documentComplete);
        EXPECT_TRUE(loaded.wait(20000));
        loaded.clear();
        w->browser()->setHtml(html, address);
        EXPECT_TRUE(loaded.wait(20000));
        return w;
    }
    // A failed ASSERT here returns only from this helper; the calling test carries on.
    static void toList(WebImportWindow& w) {
        w.toggleMode();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.listMode(); }, 10000));
    }

    TempFolder dir;
    ScriptedPrompter prompts;
};

} // namespace

// Each pass destroys the window right after toggleMode, while its link script is still
// outstanding. The 50 ms wait lets any late answer arrive after the window is gone, and the test
// needs it to do no harm.
TEST_F(WebImportTest, ClosingWhileTheLinkScriptIsPendingAndAfterADatabaseError) {
    const QString page = "<html><body><a href='http://one.example/'>一番</a><a href='http://two.example/'>二番</a></body></html>";
    const QUrl address("http://127.0.0.1/links/");
    // The window goes while its link-list script has not answered yet.
    for (int i = 0; i < 3; ++i) {
        auto w = showing(page, address);
        w->toggleMode();
        w.reset();
        QTest::qWait(50);
    }

    // A database error ends the import; the window can be closed afterwards.
    auto w = showing(page, address);
    toList(*w);
    // Renaming the table makes the import's database work fail. startImport throws DbError only
    // after both prompts are answered.
    core::Database::open(dir.file("link.mdb"))->exec("ALTER TABLE TSiteMaster RENAME TO Gone");
    prompts.answer(Answer::Yes).answer(Answer::No);
    EXPECT_THROW(w->startImport(), core::DbError);
    // The information frame is hidden again after the failure.
    EXPECT_FALSE(w->findChild<QFrame*>("fraInfo")->isVisible());
    // Clearing the recorded boxes lets the last check confirm that close() raised no box at all.
    prompts.clear();
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(prompts.boxes().empty()) << "the close was refused: " << prompts.last().text.toStdString();
}

// During the import the window's controls are out of reach and its events run: a close is answered
// with the refusal, and the import goes on to its end.
TEST_F(WebImportTest, ACloseDuringTheImportIsAnsweredAndTheImportFinishes) {
    // The slow page sleeps 1.5 seconds, which keeps the import busy fetching it while the close
    // arrives.
    testing_support::LoopbackServer server;
    std::atomic<int> slowAsked{0};
    server.server().Get("/slow.html", [&](const httplib::Request&, httplib::Response& res) {
        ++slowAsked;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.set_content("<html><head><title>遅いサイト</title></head><body></body></html>", "text/html; charset=utf-8");
    });
    server.server().set_keep_alive_max_count(1);
    server.start();
    auto w = showing(QString("<html><body><a href='%1'>x</a></body></html>").arg(QString::fromStdString(server.url("/slow.html"))),
                     QUrl("http://127.0.0.1/links/"));
    toList(*w);

    bool controlsOff = false, closeAnswered = false;
    // The close comes while the page is being fetched, however long the import takes to get there.
    std::function<void()> closeOnceAsked = [&] {
        if (slowAsked.load() == 0) {
            QTimer::singleShot(20, w.get(), closeOnceAsked);
            return;
        }
        // Both the import button and the list must be disabled while the import runs.
        controlsOff = !w->findChild<QPushButton*>("cmdInport")->isEnabled() && !w->list()->isEnabled();
        EXPECT_FALSE(w->close());
        closeAnswered = true;
    };
    QTimer::singleShot(20, w.get(), closeOnceAsked);
    // The second Yes picks the other import method, the one that fetches the page. Box 2 becomes
    // the refusal raised by close().
    prompts.answer(Answer::Yes).answer(Answer::Yes);
    w->startImport();
    EXPECT_TRUE(closeAnswered);
    EXPECT_TRUE(controlsOff);
    // At least four boxes: confirmation, method, refusal, then completion.
    ASSERT_GE(prompts.boxes().size(), 4u);
    EXPECT_EQ(prompts.boxes()[2].title, "インポート完了まで待ってください。");
    EXPECT_EQ(prompts.boxes()[2].text, "インポート中です。");
    EXPECT_EQ(prompts.last().title, "インポート完了");
    // The list is enabled again once the import has ended.
    EXPECT_TRUE(w->list()->isEnabled());
    auto db = core::Database::open(dir.file("link.mdb"));
    EXPECT_EQ(db->scalar("SELECT count(*) FROM TSiteMaster WHERE SiteURL LIKE '%/slow.html'"), 1);
}

// The frame's load also reports documentComplete, and that changes the address box. The anchor
// with only a name still gets a row, with an empty address.
TEST_F(WebImportTest, AnchorsWithoutAddressFrameAddressesAndReturnInTheList) {
    testing_support::LoopbackServer server;
    server.server().Get("/outer.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><a name='top'>目次</a><a href='http://one.example/'>一番</a>"
                        "<iframe src='/frame.html'></iframe></body></html>",
                        "text/html; charset=utf-8");
    });
    server.server().Get("/frame.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>枠</body></html>", "text/html; charset=utf-8");
    });
    server.server().set_keep_alive_max_count(1);
    server.start();
    WebImportWindow w(QString::fromStdString(server.url("/outer.html")));
    w.show();
    auto* address = w.findChild<QComboBox*>("cboURL");
    // The frame's document completes after the page's own: its address is the last one shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return address->currentText() == QString::fromStdString(server.url("/frame.html")); },
                                20000))
        << address->currentText().toStdString();

    toList(w);
    ASSERT_EQ(w.list()->rowCount(), 2) << "an anchor without an address is listed too";
    EXPECT_EQ(w.list()->item(0, 2)->text(), "目次");
    EXPECT_EQ(w.list()->item(0, 3)->text(), "");

    // Excluding row 1 leaves no row to import. The anchor with no address is not imported either.
    w.list()->setCurrentCell(1, 2);
    w.setExcluded(true);
    // Return pressed in the list must not reach a default button; the window has to stay in list
    // mode.
    w.list()->setFocus();
    QTest::keyClick(w.list(), Qt::Key_Return);
    EXPECT_TRUE(w.listMode()) << "Return in the list pressed a button";
    EXPECT_EQ(w.list()->item(1, 0)->text(), "×");

    prompts.answer(Answer::Yes).answer(Answer::No);
    w.startImport();
    // Both rows are counted under the already registered remark: the excluded one and the one with
    // no address.
    EXPECT_EQ(prompts.last().text, "2件中 0件\nインポートが完了しました。\n\n2 件は、既に登録されているURLでした。");
}

TEST_F(WebImportTest, TabMovesThroughTheControlsInOrder) {
    WebImportWindow w("about:blank");
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Focus starts at the address box, and each Tab press must land on the next name in expected.
    w.findChild<QComboBox*>("cboURL")->setFocus(Qt::TabFocusReason);
    // インポート開始 is off until the list is shown; the browser's page comes after these.
    const std::vector<std::string> expected = {"cmdURLOpen",    "cmdMove(0)",  "cmdMove(1)",    "cmdGoHome",
                                               "cmdGetIE",      "chkInport(0)", "chkInport(1)", "cmdChangeMode",
                                               "cboGenreTitle"};
    std::vector<std::string> seen;
    // Presses Tab once for each expected control and records where focus landed.
    for (size_t i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* at = QApplication::focusWidget();
        // An editable drop-down takes the keyboard in its text box.
        if (at && at->objectName().isEmpty() && at->parentWidget()) at = at->parentWidget();
        seen.push_back(at ? at->objectName().toStdString() : std::string());
    }
    EXPECT_EQ(seen, expected);
}

// Maps the gathered JSON fields onto PageLink. A link with only text gets an empty href.
TEST(PageLinkReport, ReadsWhatTheScriptGathered) {
    const sites::PageLinkReport report = sites::readPageLinkReport(
        R"({"page": "http://xn--wgv71a.example/list.html", "links": [
              {"href": "http://one.example/", "text": "一番", "html": "<b>一番</b>", "first": "B", "alt": "", "src": ""},
              {"href": "", "text": "", "html": "<img alt=\"a\" src=\"b.png\">", "first": "IMG", "alt": "a",
               "src": "http://xn--wgv71a.example/b.png"},
              {"text": "no address"}]})");
    EXPECT_EQ(report.page, "http://xn--wgv71a.example/list.html");
    ASSERT_EQ(report.links.size(), 3u);
    const exchange::PageLink& text = report.links[0];
    EXPECT_EQ(text.href, "http://one.example/");
    EXPECT_EQ(text.text, "一番");
    EXPECT_EQ(text.innerHtml, "<b>一番</b>");
    EXPECT_EQ(text.firstChildName, "B");
    const exchange::PageLink& banner = report.links[1];
    EXPECT_EQ(banner.firstChildName, "IMG");
    EXPECT_EQ(banner.firstChildAlt, "a");
    EXPECT_EQ(banner.firstChildSrc, "http://xn--wgv71a.example/b.png");
    EXPECT_EQ(report.links[2].href, "");
    EXPECT_EQ(report.links[2].text, "no address");

    // A script that failed or a page that returned something else: nothing to list.
    for (const char* json : {"null", "", "[1, 2]", "{\"links\": 5}", "{\"page\": 3}", "{\"links\": ["}) {
        const sites::PageLinkReport none = sites::readPageLinkReport(json);
        EXPECT_TRUE(none.page.isEmpty()) << json;
        EXPECT_TRUE(none.links.empty()) << json;
    }
}
