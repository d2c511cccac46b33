/*
 * Exercises the basic-settings dialog against a program folder that the fixture starts fresh for
 * each test. Each test builds a MenuDialog, drives its controls by object name and commits with
 * cmdClose(0) or cancels with cmdClose(1). It then checks three places: data.ini's
 * Environment_Section, app().settings, and the files on disk. Prompts go through a
 * ScriptedPrompter, which gives queued answers (a colour, none, Yes or No) and records the last
 * prompt so its text, title and icon can be compared.
 */
#include "core/IniFile.h"
#include "core/Startup.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/MenuDialog.h"
#include "support/ProgramStart.h"
#include "support/ScriptedPrompter.h"
#include "support/TempFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace gui;
using testing_support::ScriptedPrompter;
using testing_support::TempFolder;

namespace {

class MenuDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed start aborts the test here, so no test runs against a half-made folder.
        ASSERT_TRUE(testing_support::startProgram(dir));
    }
    std::string setting(const char* key) {
        // Every setting is read back from the file on disk, not from memory, so a value that only
        // reached app().settings fails these checks.
        return core::readSetting(dir.file("data.ini"), "Environment_Section", key, 255);
    }
    // Types the name first and then clicks the accept button, the same path a user takes. The
    // folder rules are checked on commit, not while typing.
    void commitWithFolder(MenuDialog& d, const QString& name) {
        d.findChild<QLineEdit*>("txtBannerFolderName")->setText(name);
        QTest::mouseClick(d.findChild<QPushButton*>("cmdClose(0)"), Qt::LeftButton);
    }

    TempFolder dir;
    ScriptedPrompter prompts;
};

} // namespace

TEST_F(MenuDialogTest, StoresEverythingInMemoryAndFile) {
    MenuDialog d;
    EXPECT_EQ(d.windowTitle(), "基本設定");
    auto* interval = d.findChild<QComboBox*>("cboSinseiColor");
    ASSERT_EQ(interval->count(), 30);
    EXPECT_EQ(interval->itemText(29), "30日ごと");
    // The interval list starts on index 6. Its items map index to days as index + 1: index 29 is
    // "30日ごと" and is stored below as "30".
    EXPECT_EQ(interval->currentIndex(), 6);
    interval->setCurrentIndex(29);
    d.findChild<QComboBox*>("cboVorlick")->setCurrentIndex(9);
    d.findChild<QCheckBox*>("chkFTPInfo(1)")->setChecked(true);
    // A title of blanks only is stored empty, but the next start falls back to its default title
    // (checked at the end).
    d.findChild<QLineEdit*>("txtTitleName")->setText("  ");
    prompts.answerColour(QColor(1, 2, 3));
    // Clicking the colour label opens the picker preselected with that slot's current colour, and
    // the scripted answer replaces it.
    QTest::mouseClick(d.findChild<QLabel*>("lblSinseiColor(4)"), Qt::LeftButton);
    EXPECT_EQ(prompts.last().text, "#ffffff"); // white preselected
    QTest::mouseClick(d.findChild<QPushButton*>("cmdClose(0)"), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);

    EXPECT_EQ(setting("SinseiColor_Interval"), "30");
    EXPECT_EQ(setting("Vorlick"), "9");
    EXPECT_EQ(setting("FTPInfo1"), "1");
    EXPECT_EQ(setting("FTPInfo0"), "0");
    // Colours are stored with red in the low byte: 1 | 2<<8 | 3<<16 = 1 + 512 + 196608 = 197121.
    EXPECT_EQ(setting("SinseiColor_Color4"), std::to_string(1 | (2 << 8) | (3 << 16)));
    EXPECT_EQ(setting("TitleName"), "");
    EXPECT_EQ(app().settings.titleName, "");
    EXPECT_EQ(app().settings.sinseiInterval, 30);

    // A second start reads the file alone, proving the values survived outside memory.
    auto again = core::runStartup(dir.path()); // the next start
    EXPECT_EQ(again.settings.sinseiInterval, 30);
    EXPECT_EQ(again.settings.titleName, "コルヴェイン");
}

TEST_F(MenuDialogTest, CancelDiscardsColourChanges) {
    MenuDialog d;
    prompts.answerColour(QColor(9, 9, 9));
    d.pickColour(0);
    // A picker answered with nothing leaves slot 1 as it was.
    prompts.answerColour(std::nullopt);
    d.pickColour(1);
    // Cancel drops even the colour picked for slot 0, and writes no data.ini at all.
    QTest::mouseClick(d.findChild<QPushButton*>("cmdClose(1)"), Qt::LeftButton);
    EXPECT_EQ(app().settings.sinseiColors[0], 8454143);
    EXPECT_FALSE(dir.exists("data.ini"));
}

TEST_F(MenuDialogTest, RefusedFolderNamesKeepTheDialogOpen) {
    // Each name breaks a different rule: upper case, the reserved "data", "backup", a hyphen,
    // non-ASCII letters, a leading tab, and ideographic spaces. "backup" is refused as well,
    // though the message names only data.
    for (const char* bad : {"Images", "data", "backup", "my-images", "画像", "\tpics", "　pics　"}) {
        MenuDialog d;
        d.show();
        commitWithFolder(d, bad);
        EXPECT_TRUE(d.isVisible()) << bad;
        // A refused name is put back to the current folder in the box, and the setting stays
        // unchanged.
        EXPECT_EQ(d.findChild<QLineEdit*>("txtBannerFolderName")->text(), "KRImages");
        EXPECT_EQ(prompts.last().text, "フォルダ名に使用できない文字が含まれています。\na-z 0-9 _　これらの文字のみ使用できます。\n"
                                       "※data という名称は使用できません。");
        EXPECT_EQ(prompts.last().title, "コルヴェイン");
        EXPECT_EQ(app().settings.bannerFolderName, "KRImages");
        d.close();
    }
}

TEST_F(MenuDialogTest, RenameMovesImagesAndRemovesTheOldFolderWhenOneFileIsLeft) {
    // Image extensions are matched whatever their case, and a hidden file that starts with a dot
    // is moved too. A text file stays behind.
    dir.write("KRImages/img1.GIF", "gif");
    dir.write("KRImages/.img2.png", "png");
    dir.write("KRImages/notes.txt", "keep");
    MenuDialog d;
    commitWithFolder(d, "new_img2");
    EXPECT_EQ(app().settings.bannerFolderName, "new_img2");
    EXPECT_EQ(setting("BannerFolderName"), "new_img2");
    EXPECT_EQ(dir.read("new_img2/img1.GIF"), "gif");
    EXPECT_EQ(dir.read("new_img2/.img2.png"), "png");
    EXPECT_FALSE(dir.exists("KRImages")); // only notes.txt was left, so it went with the folder

    dir.write("new_img2/a.txt", "1");
    dir.write("new_img2/b.txt", "2");
    MenuDialog d2;
    commitWithFolder(d2, "third");
    // With two non-image files left the old folder is kept, while its images still move on to the
    // new one.
    EXPECT_TRUE(dir.exists("new_img2/a.txt")); // two files left: the old folder stays
    EXPECT_TRUE(dir.exists("third/img1.GIF"));
}

// A settings file that cannot be written would forget the new folder while the images went there:
// nothing moves, and the dialog says why.
TEST_F(MenuDialogTest, ANewFolderThatCannotBeStoredMovesNothing) {
    const std::string old = "[Environment_Section]\r\nBannerFolderName=KRImages\r\n";
    dir.write("data.ini", old);
    // Makes data.ini read-only. The dialog must find it cannot store the new name before it moves
    // any image.
    ASSERT_EQ(::chmod(dir.file("data.ini").c_str(), 0444), 0);
    dir.write("KRImages/img1.gif", "gif");
    MenuDialog d;
    d.show();
    commitWithFolder(d, "new_img");
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(prompts.last().text, QString::fromStdString("設定ファイルに書き込めないため、バナーフォルダを変更できません。\n\n" +
                                                          dir.file("data.ini") + "\n\nファイルの書き込み権限を確認してください。"));
    EXPECT_EQ(d.findChild<QLineEdit*>("txtBannerFolderName")->text(), "KRImages");
    EXPECT_EQ(app().settings.bannerFolderName, "KRImages");
    EXPECT_EQ(dir.read("KRImages/img1.gif"), "gif");
    EXPECT_FALSE(dir.exists("new_img/img1.gif"));
    // Compared byte for byte, CRLF included: the file is not rewritten at all.
    EXPECT_EQ(dir.read("data.ini"), old);
    d.close();
}

TEST_F(MenuDialogTest, ExistingFolderAsksFirst) {
    dir.write("other/x.jpg", "x");
    dir.write("KRImages/img1.jpg", "1");
    {
        MenuDialog d;
        prompts.answer(Answer::No);
        commitWithFolder(d, "other");
        EXPECT_EQ(prompts.last().title, "バナーフォルダの確認");
        EXPECT_EQ(prompts.last().text, "other\nこのフォルダ名は既に存在します。\nこのフォルダに設定してもよろしいですか？\n\n"
                                       "※フォルダ内の画像ファイルを移動します。");
        EXPECT_EQ(app().settings.bannerFolderName, "KRImages");
        // Answering No keeps the old folder but still closes the dialog as accepted.
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    MenuDialog d;
    prompts.answer(Answer::Yes);
    commitWithFolder(d, "other");
    EXPECT_EQ(app().settings.bannerFolderName, "other");
    // Answering Yes moves the old folder's images into the existing one.
    EXPECT_TRUE(dir.exists("other/img1.jpg"));
}

TEST_F(MenuDialogTest, FailedMoveWarnsAndKeepsTheOldFolder) {
    dir.write("KRImages/img1.jpg", "1");
    // A plain file holds the new folder's name, so the folder cannot be made and the move fails.
    dir.write("blocked", "a file where the new folder should be");
    MenuDialog d;
    commitWithFolder(d, "blocked");
    EXPECT_EQ(prompts.last().title, "バナーファイル移動中にエラー");
    EXPECT_EQ(prompts.last().icon, Icon::Warning);
    EXPECT_TRUE(dir.exists("KRImages/img1.jpg"));
    // Unlike the read-only settings case, the setting already names the new folder even though the
    // images stayed where they were.
    EXPECT_EQ(app().settings.bannerFolderName, "blocked");
}

TEST_F(MenuDialogTest, OwnSiteNamesLoseTheirBlankLines) {
    // The file is CP932 with CRLF lines. Empty and blank-only lines are dropped and each name is
    // trimmed.
    dir.write("LCSiteNames.txt", core::toCp932("\r\n  \r\n  サイトA  \r\n\r\nSite B\r\n\r\n"));
    MenuDialog d;
    auto* box = d.findChild<QPlainTextEdit*>("txtLCSiteNames");
    EXPECT_EQ(box->toPlainText(), "サイトA\nSite B");
    QTest::mouseClick(d.findChild<QPushButton*>("cmdClose(0)"), Qt::LeftButton);
    // Written back in CP932, one name per line, each ended with CRLF, the last one included.
    EXPECT_EQ(dir.read("LCSiteNames.txt"), core::toCp932("サイトA\r\nSite B\r\n"));
}

TEST_F(MenuDialogTest, ReturnInATextBoxDoesNotCommit) {
    const std::string before = setting("TitleName");
    MenuDialog d;
    d.show();
    for (const char* name : {"txtTitleName", "txtBannerFolderName"}) {
        auto* box = d.findChild<QLineEdit*>(name);
        box->setFocus();
        box->setText("changed");
        // Return in a line edit must not trigger the dialog's default button.
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible()) << name;
    }
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(setting("TitleName"), before);
}

TEST_F(MenuDialogTest, OnlyAsciiBlanksAreTrimmedFromTheTitle) {
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {{"　X　", "　X　"}, {"  X  ", "X"}};
    for (const auto& c : cases) {
        MenuDialog d;
        d.findChild<QLineEdit*>("txtTitleName")->setText(c.typed);
        QTest::mouseClick(d.findChild<QPushButton*>("cmdClose(0)"), Qt::LeftButton);
        EXPECT_EQ(setting("TitleName"), c.stored) << c.typed;
        EXPECT_EQ(app().settings.titleName, c.stored) << c.typed;
    }
}
