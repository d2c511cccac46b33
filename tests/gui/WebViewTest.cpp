/*
 * Tests of WebView covering page dialogs, which are routed to the installed prompter. From a
 * site's second box on, the user is offered to stop that page's boxes; once they are stopped, a
 * page that keeps asking has its script halted and still finishes loading. The tests also check
 * that box text is plain text, that a local preview allowed remote images fetches only images, and
 * that the language sent is Japanese. Most tests load pages with setHtml under a fixed address or
 * through a loopback server, then wait for documentComplete before checking anything.
 */
#include "gui/QtPrompter.h"
#include "gui/WebView.h"
#include "support/LoopbackServer.h"
#include "support/ScriptedPrompter.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

using namespace gui;
using testing_support::ScriptedPrompter;

namespace {

// The host of this address becomes the title of the page's boxes.
const QUrl kPageAddress("http://127.0.0.1/form/");

void loadPage(WebView& view, const QString& script) {
    QSignalSpy loaded(&view, &WebView::documentComplete);
    view.setHtml("<html><body><script>" + script + "</script></body></html>", kPageAddress);
    ASSERT_TRUE(loaded.wait(20000));
}

} // namespace

TEST(WebView, APageThatKeepsOpeningBoxesCanBeStoppedFromItsSecondBoxOn) {
    ScriptedPrompter prompts;
    WebView view;
    view.setPageDialogs(true);
    view.resize(400, 300);
    view.show();
    // Only boxes carrying the offer take these ticks. Box 1 leaves it unticked and box 2 ticks it,
    // so boxes stop after box 2: confirm never reaches the user and returns false.
    prompts.tickOffer(false).tickOffer(true);
    loadPage(view, "for (var i = 0; i < 50; ++i) alert('box ' + i);"
                   "document.title = confirm('more?') ? 'yes' : 'stopped';");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.title() == "stopped"; }, 10000)) << view.title().toStdString();
    ASSERT_EQ(prompts.boxes().size(), 3u);
    EXPECT_EQ(prompts.boxes()[0].title, "127.0.0.1");
    EXPECT_EQ(prompts.boxes()[0].text, "box 0");
    EXPECT_TRUE(prompts.boxes()[0].offer.isEmpty()) << "a page's first box offers nothing";
    EXPECT_EQ(prompts.boxes()[1].offer, "このページのダイアログをこれ以上表示しない");
    EXPECT_EQ(prompts.boxes()[2].text, "box 2");

    // Boxes of another site are its own again.
    prompts.answer(Answer::Yes);
    QSignalSpy loaded(&view, &WebView::documentComplete);
    view.setHtml("<script>document.title = confirm('other') ? 'yes' : 'no';</script>", QUrl("http://127.0.0.2/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.title() == "yes"; }, 10000));
    EXPECT_TRUE(prompts.last().offer.isEmpty());
}

TEST(WebView, APageThatGoesOnAskingAfterItsBoxesAreStoppedHasItsScriptStoppedAndFinishesLoading) {
    ScriptedPrompter prompts;
    testing_support::LoopbackServer server;
    server.server().Get("/loop.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><title>loop</title></head><body><p>before</p>"
                        "<script>while (true) alert('again');</script><p>after</p></body></html>",
                        "text/html");
    });
    server.server().Get("/next.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<html><body><script>document.title = confirm('next?') ? 'asked' : 'unasked';</script>"
            "</body></html>",
            "text/html");
    });
    server.start();
    WebView view;
    view.setPageDialogs(true);
    view.resize(400, 300);
    view.show();
    QSignalSpy loaded(&view, &WebView::documentComplete);
    // documentComplete's first argument is true for a load that succeeded. Only such a load counts
    // as finished.
    const auto finished = [&] {
        for (const QList<QVariant>& load : loaded)
            if (load.at(0).toBool()) return true;
        return false;
    };
    // The offer first appears on the second box, and ticking it there leaves exactly two boxes.
    prompts.tickOffer(true);
    view.navigate(QUrl(QString::fromStdString(server.url("/loop.html"))));
    // Waits in the event loop itself, which answers the boxes as fast as the page opens them; the
    // ceiling is one only a loop that runs on reaches.
    const QDeadlineTimer ceiling(60000);
    while (!finished() && !ceiling.hasExpired())
        loaded.wait(int(std::max<qint64>(1, ceiling.remainingTime())));
    ASSERT_TRUE(finished());
    ASSERT_EQ(prompts.boxes().size(), 2u);
    EXPECT_EQ(prompts.last().offer, "このページのダイアログをこれ以上表示しない");
    QString text;
    // The isolated evaluation answers with JSON, so the text arrives as a quoted string with
    // escaped newlines. "after" shows the parser went on past the halted script.
    view.evaluateIsolatedJson("document.body.innerText", [&](const QByteArray& json) { text = json; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text.isEmpty(); }, 20000));
    EXPECT_EQ(text, "\"before\\n\\nafter\"");
    EXPECT_EQ(view.title(), "loop");
    bool painted = false;
    view.whenPainted([&] { painted = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return painted; }, 20000)) << "the view draws the page again";

    // The next page runs its scripts, and its boxes reach the user again.
    prompts.answer(Answer::Yes);
    view.navigate(QUrl(QString::fromStdString(server.url("/next.html"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.title() == "asked"; }, 20000))
        << view.title().toStdString();
    EXPECT_EQ(prompts.boxes().size(), 3u);
}

TEST(WebView, PageTextInTheProgramsBoxesIsPlainText) {
    // The real QtPrompter is installed so actual Qt dialogs appear. The scope guard removes it
    // even if an assertion fails.
    QtPrompter real;
    setPrompter(&real);
    const auto unset = qScopeGuard([] { setPrompter(nullptr); });
    WebView view;
    view.setPageDialogs(true);
    view.show();
    // The user closes each box as it comes and notes what it showed.
    std::vector<QString> seen;
    QTimer closer;
    // Polls every 50 ms for the active modal. It notes whether each label is plain text and
    // whether a stop-boxes check box is present, then dismisses the dialog.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.push_back(QString("message %1 %2").arg(box->textFormat() == Qt::PlainText).arg(box->checkBox() != nullptr));
            box->accept();
        } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            bool plain = true;
            for (QLabel* label : input->findChildren<QLabel*>()) plain = plain && label->textFormat() == Qt::PlainText;
            auto* check = input->findChild<QCheckBox*>("chkStopBoxes");
            seen.push_back(QString("input %1 %2").arg(plain).arg(check && check->isVisible()));
            input->reject();
        }
    });
    closer.start(50);
    // The alert is the page's first box, so it has no check box. The prompt is the second, so its
    // check box is visible.
    loadPage(view, "alert('<a href=\"file:///etc/passwd\">passwd</a>');"
                   "prompt('<b>name</b>', 'x'); document.title = 'done';");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.title() == "done"; }, 10000));
    EXPECT_EQ(seen, (std::vector<QString>{"message 1 0", "input 1 1"}));
}

TEST(WebView, ALocalPreviewShowsPicturesFromTheWebAndLoadsNothingElseFromThere) {
    ScriptedPrompter prompts;
    testing_support::TempFolder dir;
    testing_support::LoopbackServer server;
    std::mutex m;
    std::vector<std::string> asked;
    // Records every requested path and then returns Unhandled so the normal routes still serve it.
    // The mutex is there because the handler runs on the server's threads.
    server.server().set_pre_routing_handler([&](const httplib::Request& req, httplib::Response&) {
        std::lock_guard lock(m);
        asked.push_back(req.path);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // A 3×2 GIF.
    const std::string gif("GIF89a\x03\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00\x03\x00\x02\x00\x00\x02\x02\x84\x51\x00;", 35);
    server.server().Get("/b.gif", [&](const httplib::Request&, httplib::Response& res) { res.set_content(gif, "image/gif"); });
    server.server().Get("/s.js", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("document.title = 'script ran';", "text/javascript");
    });
    server.server().set_keep_alive_max_count(1);
    server.start();
    dir.write("preview.html", "<html><body><img id=b src='" + server.url("/b.gif") + "'><script src='" +
                                  server.url("/s.js") + "'></script><iframe src='" + server.url("/frame.html") +
                                  "'></iframe></body></html>");
    WebView view;
    // Lets the locally loaded page fetch images from the web. The script and iframe pointing at
    // the server must never be requested.
    view.allowRemoteImages();
    view.show();
    QSignalSpy loaded(&view, &WebView::documentComplete);
    view.navigateFile(QString::fromStdString(dir.file("preview.html")));
    ASSERT_TRUE(loaded.wait(20000));
    QString width;
    view.evaluateJson("document.getElementById('b').naturalWidth", [&](const QByteArray& json) { width = json; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !width.isEmpty(); }, 10000));
    // A natural width of 3 shows the GIF was fetched and decoded.
    EXPECT_EQ(width, "3");
    EXPECT_NE(view.title(), "script ran");
    std::lock_guard lock(m);
    EXPECT_EQ(asked, (std::vector<std::string>{"/b.gif"}));
}

TEST(WebView, SpeaksJapaneseWhateverTheDesktopsLocale) {
    testing_support::LoopbackServer server;
    // Echoes the request's Accept-Language header and the page's navigator.language into the
    // title, separated by '|'.
    server.server().Get("/lang", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("<html><body><script>document.title = '" + req.get_header_value("Accept-Language") +
                            "|' + navigator.language;</script></body></html>",
                        "text/html");
    });
    server.start();
    WebView view;
    view.show();
    view.navigate(QUrl(QString::fromStdString(server.url("/lang"))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.title().contains('|'); }, 20000));
    EXPECT_EQ(view.title(), "ja,en;q=0.8|ja");
}
