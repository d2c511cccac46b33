#include "gui/QtPrompter.h"
#include "gui/WebView.h"
#include "support/ScriptedPrompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace gui;
using testing_support::ScriptedPrompter;

namespace {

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

TEST(WebView, PageTextInTheProgramsBoxesIsPlainText) {
    QtPrompter real;
    setPrompter(&real);
    const auto unset = qScopeGuard([] { setPrompter(nullptr); });
    WebView view;
    view.setPageDialogs(true);
    view.show();
    // The user closes each box as it comes and notes what it showed.
    std::vector<QString> seen;
    QTimer closer;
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
    loadPage(view, "alert('<a href=\"file:///etc/passwd\">passwd</a>');"
                   "prompt('<b>name</b>', 'x'); document.title = 'done';");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.title() == "done"; }, 10000));
    EXPECT_EQ(seen, (std::vector<QString>{"message 1 0", "input 1 1"}));
}
