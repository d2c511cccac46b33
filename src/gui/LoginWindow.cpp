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

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace gui {
namespace {

QLabel* note(const QString& text, const char* colour = nullptr) {
    auto* l = new QLabel(text);
    if (colour) l->setStyleSheet(QString("color: %1;").arg(colour));
    return l;
}

} // namespace

LoginWindow::LoginWindow(QWidget* parent) : QWidget(parent) {
    setObjectName("frmLogin");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("選択してください。");
    setWindowFlags(kFixedWindowFlags);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel("リンク集管理支援ツール");
    heading->setStyleSheet("color: rgb(0,0,255); font-weight: bold;");
    layout->addWidget(heading);

    const struct {
        int index;
        const char* caption;
        const char* text;
    } buttons[] = {
        {0, "複数ページ型リンク集", "下位ページでの複数ページに渡るリンク集を管理します。"},
        {1, "1ページ完結型リンク集", "TOPページリンクなど、１ページで完結するリンク集を管理します。"},
        {10, "基本設定", "各種設定を行います。設定は共通です。"},
    };
    int slot = 0;
    for (const auto& b : buttons) {
        auto* btn = new QPushButton(QString::fromUtf8(b.caption));
        btn->setObjectName(QString("cmdOpen(%1)").arg(b.index));
        connect(btn, &QPushButton::clicked, this, [this, i = b.index] { onOpen(i); });
        m_open[slot++] = btn;
        layout->addWidget(btn);
        layout->addWidget(note(QString::fromUtf8(b.text)));
    }
    layout->addWidget(note("サイト情報など登録データは別々に保存されますので、", "green"));
    layout->addWidget(note("TOPリンク、相互リンクの両方を管理できます。", "green"));
    auto* quit = new QPushButton("終了する");
    quit->setObjectName("cmdOpen(20)");
    connect(quit, &QPushButton::clicked, this, [this] { onOpen(20); });
    m_open[3] = quit;
    layout->addWidget(quit);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QPushButton* LoginWindow::button(int index) const {
    switch (index) {
    case 0: return m_open[0];
    case 1: return m_open[1];
    case 10: return m_open[2];
    case 20: return m_open[3];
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
    app().settings = std::move(r.settings);
    adjustSize();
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
    app().mode = core::ModeContext::forMode(mode);
    auto* main = new MainWindow;
    try {
        main->load();
    } catch (const core::DbError& e) {
        delete main;
        prompter().message(Icon::Error, "データファイルが開けません。", "link.mdb を開けませんでした。\n\n" + qs(e.what()));
        return;
    }
    main->showMaximized();
    close();
}

void LoginWindow::exitWithBackup() {
    Answer a = prompter().message(Icon::None, "終了時処理",
                                  "サイトデータのバックアップを行いますか？\n\n"
                                  "※万が一、データファイルが壊れたとき、削除してしまった時などの為に"
                                  "定期的にバックアップしておくことをオススメします。",
                                  Buttons::YesNo);
    if (a == Answer::Yes) {
        const std::string today = core::todayIsoDate();
        a = prompter().message(Icon::None, "保管形式の選択",
                               "バックアップ先のファイル名を選択してください。\n\n"
                               "はい　→　" + qs(today) + "_link.mdb\n\n"
                               "いいえ → backup_link.mdb\n\n"
                               "※「backup」フォルダの中に保管されます。",
                               Buttons::YesNoCancel);
        if (a == Answer::Cancel) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        core::BackupResult result = core::runExitBackup(app().folder, core::backupTargetName(a == Answer::Yes, today));
        QApplication::restoreOverrideCursor();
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
