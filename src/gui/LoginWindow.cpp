/*
 * Shows the mode-selection window, runs the program's start-up and opens the chosen mode. load
 * runs core::runStartup and, only on success, stores the settings in app() and centres the window.
 * Each of the four buttons passes its index (0, 1, 10 or 20) to onOpen. Indexes 0 and 1 open a
 * MainWindow in that mode, 10 shows the menu dialog, and 20 offers a backup before closing. The
 * window deletes itself when closed.
 */
#include "gui/LoginWindow.h"

#include "core/Database.h"
#include "core/ExitBackup.h"
#include "core/ProgramFolder.h"
#include "core/Startup.h"
#include "gui/App.h"
#include "gui/Controls.h"
#include "gui/MainWindow.h"
#include "gui/MenuDialog.h"
#include "gui/Prompter.h"
#include "ui_LoginWindow.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>

namespace gui {

LoginWindow::LoginWindow(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::LoginWindow>()) {
    m_ui->setupUi(this);
    restoreArrayNames(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(kFixedWindowFlags);
    // The indexes match the numbers in the button names. button and onOpen accept the same four:
    // any other index gives nullptr from button and does nothing in onOpen.
    const std::pair<QPushButton*, int> buttons[] = {
        {m_ui->cmdOpen_0_, 0}, {m_ui->cmdOpen_1_, 1}, {m_ui->cmdOpen_10_, 10}, {m_ui->cmdOpen_20_, 20}};
    for (const auto& [button, index] : buttons)
        connect(button, &QPushButton::clicked, this, [this, i = index] { onOpen(i); });
}

LoginWindow::~LoginWindow() = default;

QPushButton* LoginWindow::button(int index) const {
    switch (index) {
    case 0: return m_ui->cmdOpen_0_;
    case 1: return m_ui->cmdOpen_1_;
    case 10: return m_ui->cmdOpen_10_;
    case 20: return m_ui->cmdOpen_20_;
    }
    return nullptr;
}

bool LoginWindow::load() {
    core::StartupResult r = core::runStartup(app().folder);
    switch (r.outcome) {
    case core::StartupResult::Outcome::AnotherInstance:
        // A second window ends silently; a command at work is worth a word, or the user would
        // wonder why the program does not start.
        if (r.lockHolder == core::kCommandHolder) {
            const core::StartupMessage m = core::commandRunningMessage();
            prompter().message(Icon::Information, qs(m.title), qs(m.text));
        }
        return false;
    case core::StartupResult::Outcome::Failed:
        prompter().message(Icon::Error, qs(r.error.title), qs(r.error.text));
        return false;
    case core::StartupResult::Outcome::Ok: break;
    }
    // The settings are taken only on Ok, because both other outcomes have returned by this point.
    app().settings = std::move(r.settings);
    adjustSize();
    // Centring comes after adjustSize so that rect() already holds the final size. Without a
    // primary screen the window stays where it is.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    return true;
}

void LoginWindow::onOpen(int index) {
    switch (index) {
    case 0:
    case 1: openMode(index); break;
    case 10: {
        MenuDialog dialog(this);
        dialog.exec();
        break;
    }
    case 20: exitWithBackup(); break;
    }
}

void LoginWindow::openMode(int mode) {
    // The mode is set before the MainWindow exists, because its load reads app().mode for the
    // caption and the genres.
    app().mode = core::ModeContext::forMode(mode);
    auto* main = new MainWindow;
    // On a DbError the half-built window is deleted and this window stays open, so the user can
    // choose again.
    try {
        main->load();
    } catch (const core::DbError& e) {
        delete main;
        prompter().message(Icon::Error, "データファイルが開けません。", "link.mdb を開けませんでした。\n\n" + qs(e.what()));
        return;
    }
    main->showMaximized();
    // WA_DeleteOnClose makes this close delete the login window.
    close();
}

void LoginWindow::exitWithBackup() {
    Answer a = prompter().message(Icon::None, "終了時処理",
                                  "サイトデータのバックアップを行いますか？\n\n"
                                  "※万が一、データファイルが壊れたとき、削除してしまった時などの為に"
                                  "定期的にバックアップしておくことをオススメします。",
                                  Buttons::YesNo);
    if (a == Answer::Yes) {
        // today is taken once, so the file name offered in the box and the one written are the
        // same.
        const std::string today = core::todayIsoDate();
        a = prompter().message(Icon::None, "保管形式の選択",
                               "バックアップ先のファイル名を選択してください。\n\n"
                               "はい　→　" + qs(today) + "_link.mdb\n\n"
                               "いいえ → backup_link.mdb\n\n"
                               "※「backup」フォルダの中に保管されます。",
                               Buttons::YesNoCancel);
        // Cancel keeps the program running without a backup. A No at the first box skips straight
        // to closing.
        if (a == Answer::Cancel) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        core::BackupResult result = core::runExitBackup(app().folder, core::backupTargetName(a == Answer::Yes, today));
        QApplication::restoreOverrideCursor();
        // A failed backup shows its error and keeps the window open rather than ending the
        // program.
        if (!result.ok) {
            prompter().message(Icon::Error, "バックアップに失敗しました",
                               "バックアップを完了できませんでした。\n" + qs(result.error) +
                                   "\n\nlink.mdb はそのまま使用できます。");
            return;
        }
        prompter().message(Icon::Information, "お疲れ様でした。",
                           "バックアップ完了しました。\n[OK]をクリックすると終了します。");
    }
    close();
}

} // namespace gui
