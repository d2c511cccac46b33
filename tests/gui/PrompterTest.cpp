#include "gui/QtPrompter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

using namespace gui;

namespace {

// The frame draws the title in bold beside its icon and buttons: a box with a short text and a
// long title is still wide enough for all of the title.
TEST(QtPrompterBoxes, ABoxIsWideEnoughForItsTitleAndTheFramesButtons) {
    QtPrompter real;
    setPrompter(&real);
    const auto unset = qScopeGuard([] { setPrompter(nullptr); });
    const QString title = "インポートが完了しました。サイトの一覧を確かめてから保存してください。";
    QFont bold = QApplication::font("QMdiSubWindowTitleBar");
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int needed = metrics.horizontalAdvance(title) + 5 * metrics.height(); // its icon and buttons

    // Each box is measured as the user sees it, then closed.
    int messageWidth = 0, offeringWidth = 0, inputWidth = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            (box->checkBox() ? offeringWidth : messageWidth) = box->width();
            box->accept();
        } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            inputWidth = input->width();
            input->reject();
        }
    });
    closer.start(20);
    prompter().message(Icon::Information, title, "完了");
    CheckOffer offer{"今後表示しない"};
    prompter().message(Icon::None, title, "完了", Buttons::Ok, offer);
    prompter().input(title, "名前");
    EXPECT_GE(messageWidth, needed);
    EXPECT_GE(offeringWidth, needed);
    EXPECT_GE(inputWidth, needed);
    EXPECT_GT(needed, 300) << "a title too short to show anything";
}

} // namespace
