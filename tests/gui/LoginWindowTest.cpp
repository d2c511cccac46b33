/*
 * Opens the mode selection window through showModeSelection and checks its texts and the boxes
 * shown when start-up fails. It also checks the switch to the main window and back, and the exit
 * questions that may back up link.mdb. Each test installs the programs into a temporary folder and
 * points app().folder at it, and TearDown hides and deletes every top-level window so the next
 * test starts with none. Windows are found by object name among the visible top-level widgets.
 * Posted deferred deletes are flushed after each close, so a closed window is gone before the next
 * lookup.
 */
#include "core/Database.h"
#include "gui/App.h"
#include "gui/LoginWindow.h"
#include "gui/MainWindow.h"
#include "support/ScriptedPrompter.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include <gtest/gtest.h>

using namespace gui;
using testing_support::ScriptedPrompter;
using testing_support::TempFolder;

namespace {

// Returns the first visible top-level widget with that object name and type, or nullptr. A hidden
// window, for example one closed but not yet deleted, does not count.
template <typename T> T* topLevel(const char* objectName) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName && w->isVisible())
            if (auto* t = qobject_cast<T*>(w)) return t;
    return nullptr;
}

void closeAllWindows() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* m = qobject_cast<MainWindow*>(w)) m->setAttribute(Qt::WA_DeleteOnClose, true);
        w->hide();
        // The deleteLater calls would wait for an event loop; the sendPostedEvents below runs them
        // now.
        w->deleteLater();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class LoginWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.installPrograms(false);
        app().folder = dir.path();
    }
    void TearDown() override { closeAllWindows(); }

    LoginWindow* openLogin() {
        // Uses EXPECT rather than ASSERT, so a failed start-up still returns. The lookup then
        // gives nullptr, which the caller asserts on.
        EXPECT_TRUE(showModeSelection());
        return topLevel<LoginWindow>("frmLogin");
    }

    TempFolder dir;
    ScriptedPrompter prompts;
};

} // namespace

TEST_F(LoginWindowTest, ShowsItsTextsAfterStartUp) {
    LoginWindow* login = openLogin();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->windowTitle(), "選択してください。");
    EXPECT_EQ(login->findChild<QPushButton*>("cmdOpen(0)")->text(), "複数ページ型リンク集");
    EXPECT_EQ(login->findChild<QPushButton*>("cmdOpen(1)")->text(), "1ページ完結型リンク集");
    EXPECT_EQ(login->findChild<QPushButton*>("cmdOpen(10)")->text(), "基本設定");
    EXPECT_EQ(login->findChild<QPushButton*>("cmdOpen(20)")->text(), "終了する");
    QStringList labels;
    for (auto* l : login->findChildren<QLabel*>()) labels << l->text();
    EXPECT_TRUE(labels.contains("リンク集管理支援ツール"));
    EXPECT_TRUE(labels.contains("TOPリンク、相互リンクの両方を管理できます。"));
    EXPECT_TRUE(prompts.boxes().empty());
}

TEST_F(LoginWindowTest, StartUpFailureShowsTheErrorBoxAndEnds) {
    // Removing this library makes start-up fail. Exactly one error box, titled with the file's
    // name, is shown, and no login window appears.
    std::filesystem::remove(dir.file("Korvane.dll"));
    EXPECT_FALSE(showModeSelection());
    ASSERT_EQ(prompts.boxes().size(), 1u);
    EXPECT_EQ(prompts.last().icon, Icon::Error);
    EXPECT_EQ(prompts.last().title, "Korvane.dllが見つかりません");
    EXPECT_EQ(topLevel<LoginWindow>("frmLogin"), nullptr);
}

TEST_F(LoginWindowTest, ModeButtonOpensTheMainWindowAndClosingItBringsTheLoginBack) {
    struct Case {
        int mode;
        QString caption;
        const char* colour;
    } cases[] = {{0, "【コルヴェイン】複数ページ型リンク集 Ver.2.23", "rgb(0,0,255)"},
                 {1, "【コルヴェイン】１ページ完結型リンク集 Ver.2.23", "rgb(255,0,0)"}};
    for (const auto& c : cases) {
        LoginWindow* login = openLogin();
        ASSERT_TRUE(login);
        QTest::mouseClick(login->button(c.mode), Qt::LeftButton);
        // Flushes the deferred deletes, so that a login window deleted on the click no longer
        // shows as a top-level widget.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(topLevel<LoginWindow>("frmLogin"), nullptr);
        auto* main = topLevel<MainWindow>("frmMain");
        ASSERT_TRUE(main);
        EXPECT_EQ(app().mode.mode, c.mode);
        EXPECT_EQ(main->windowTitle(), c.caption);
        auto* lbl = main->findChild<QLabel*>("lblMode");
        EXPECT_EQ(lbl->text(), c.caption);
        EXPECT_TRUE(lbl->styleSheet().contains(c.colour));
        // The main window opens maximized.
        EXPECT_TRUE(main->windowState() & Qt::WindowMaximized);

        main->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(topLevel<MainWindow>("frmMain"), nullptr);
        LoginWindow* again = topLevel<LoginWindow>("frmLogin");
        // The failure message adds that the login window must run its start-up again and find only
        // this process.
        ASSERT_TRUE(again) << "the login window runs its start-up again and finds only this process";
        again->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(LoginWindowTest, ExitWithoutBackupClosesTheWindow) {
    LoginWindow* login = openLogin();
    // No to the first exit question closes the window without making a backup folder.
    prompts.answer(Answer::No);
    QTest::mouseClick(login->button(20), Qt::LeftButton);
    EXPECT_FALSE(login->isVisible());
    EXPECT_EQ(prompts.last().title, "終了時処理");
    EXPECT_FALSE(dir.exists("backup"));
}

TEST_F(LoginWindowTest, CancelInTheSecondQuestionKeepsTheProgramRunning) {
    LoginWindow* login = openLogin();
    // Yes to the backup and then Cancel in the storage-form question leaves the program running,
    // still without a backup folder.
    prompts.answer(Answer::Yes).answer(Answer::Cancel);
    QTest::mouseClick(login->button(20), Qt::LeftButton);
    EXPECT_TRUE(login->isVisible());
    ASSERT_EQ(prompts.boxes().size(), 2u);
    EXPECT_EQ(prompts.boxes()[1].title, "保管形式の選択");
    EXPECT_EQ(prompts.boxes()[1].buttons, Buttons::YesNoCancel);
    // The box text offers backup_link.mdb as the No choice.
    EXPECT_TRUE(prompts.boxes()[1].text.contains("_link.mdb\n\nいいえ → backup_link.mdb"));
    EXPECT_FALSE(dir.exists("backup"));
}

TEST_F(LoginWindowTest, BackupAtExitKeepsThePreviousDatabase) {
    LoginWindow* login = openLogin();
    const std::string before = dir.read("link.mdb");
    // Yes then No stores the backup as backup/backup_link.mdb, with the same bytes link.mdb had
    // before exit.
    prompts.answer(Answer::Yes).answer(Answer::No);
    QTest::mouseClick(login->button(20), Qt::LeftButton);
    EXPECT_FALSE(login->isVisible());
    EXPECT_EQ(prompts.last().title, "お疲れ様でした。");
    EXPECT_EQ(prompts.last().text, "バックアップ完了しました。\n[OK]をクリックすると終了します。");
    EXPECT_EQ(dir.read("backup/backup_link.mdb"), before);
    // The live link.mdb still opens and holds its tables after the backup.
    EXPECT_TRUE(core::Database::open(dir.file("link.mdb"))->hasTable("TopSiteMaster"));
}

TEST_F(LoginWindowTest, AProgramFolderThatCannotBeMadeEndsWithABox) {
    ScriptedPrompter prompts;
    // A plain file sits where the home folder should be, so no folder can be made below it.
    dir.write("home", "a file where the home folder should be");
    app().folder = dir.file("home") + "/.local/share/korvane/";
    EXPECT_FALSE(showModeSelection());
    ASSERT_EQ(prompts.boxes().size(), 1u);
    EXPECT_EQ(prompts.last().title, "フォルダに書き込めません。");
    // The box text begins with the folder path that could not be made.
    EXPECT_TRUE(prompts.last().text.startsWith("プログラムのフォルダを作ることができません。\n\n" +
                                               QString::fromStdString(app().folder)))
        << prompts.last().text.toStdString();
    EXPECT_EQ(topLevel<LoginWindow>("frmLogin"), nullptr);
}

TEST_F(LoginWindowTest, ACommandAtWorkOnTheFolderIsNamedInABox) {
    ScriptedPrompter prompts;
    // Another process holds the folder as korvane-cli does.
    const QString lock = QString::fromStdString(dir.file(".korvane.lock"));
    QProcess holder;
    // flock holds a lock on the lock file while the shell writes "command" into it. The sleep
    // keeps the lock for up to 60 seconds.
    holder.start("flock", {lock, "-c", "echo command > '" + lock + "'; exec sleep 60"});
    // Waits until the text is written, so the lock is surely held before start-up looks at it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dir.read(".korvane.lock") == "command\n"; }, 10000));
    EXPECT_FALSE(showModeSelection());
    ASSERT_EQ(prompts.boxes().size(), 1u);
    EXPECT_EQ(prompts.last().text, "コマンド（korvane-cli）がこのリンク集で実行中です。\n\nコマンドが終わってから、もう一度起動してください。");
    EXPECT_EQ(topLevel<LoginWindow>("frmLogin"), nullptr);
    // Kills the holder, which releases the lock before the temporary folder goes away.
    holder.kill();
    holder.waitForFinished();
}
