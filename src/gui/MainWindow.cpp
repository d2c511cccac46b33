#include "gui/MainWindow.h"

#include "gui/App.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace gui {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    setObjectName("frmMain");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    m_lblMode = new QLabel;
    m_lblMode->setObjectName("lblMode");
    layout->addWidget(m_lblMode);
    layout->addStretch();
}

MainWindow::~MainWindow() = default;

QString MainWindow::modeCaption() {
    return "【" + qs(app().settings.titleName) + "】" + (app().mode.onePage() ? "１ページ完結型" : "複数ページ型") +
           "リンク集 Ver.2.23";
}

void MainWindow::load() {
    const QString caption = modeCaption();
    m_lblMode->setText(caption);
    m_lblMode->setStyleSheet(app().mode.onePage() ? "color: rgb(255,0,0); font-weight: bold;"
                                                  : "color: rgb(0,0,255); font-weight: bold;");
    setWindowTitle(caption);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        resize(screen->availableGeometry().size() * 3 / 4);
        move(screen->availableGeometry().center() - rect().center());
    }
    setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // The mode-selection window comes back and runs its start-up again.
    if (!showModeSelection()) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

} // namespace gui
