/*
 * Tests the editor for three request-letter templates, shown in boxes txtText(0) to txtText(2) and
 * backed by irai_bbs.txt, irai_mail.txt and keisaihenji.txt in mode 0. The fixture starts the
 * program in a fresh folder. Each test writes template files, opens the dialog and reads the
 * boxes, then checks the bytes written back on closing: CP932 with CRLF line ends and a final line
 * break. The tests cover the sample letter for missing or empty files, the Command1 selector, red
 * [++...++] tags, tag insertion and files in other encodings.
 */
#include "gui/KeisaiIraiDialog.h"
#include "checkbrowser/RequestTemplates.h"
#include "core/Startup.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/SiteEditDialog.h"
#include "support/ScriptedPrompter.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace gui;
using testing_support::ScriptedPrompter;
using testing_support::TempFolder;

// Lets gtest print QString values as text when an expectation fails.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << s.toStdString();
}

namespace {

class KeisaiIraiDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.installPrograms(false);
        app().folder = dir.path();
        // Startup must succeed in the folder, and its settings and mode 0 are copied into app()
        // before any dialog is built.
        auto r = core::runStartup(dir.path());
        ASSERT_EQ(r.outcome, core::StartupResult::Outcome::Ok);
        app().settings = r.settings;
        app().mode = core::ModeContext::forMode(0);
    }
    static QTextEdit* box(QWidget& d, int i) {
        return d.findChild<QTextEdit*>(QString("txtText(%1)").arg(i));
    }
    static QColor colourAt(QTextEdit* e, int pos) {
        QTextCursor c(e->document());
        // colourAt(e, 0) is therefore the colour of the first character.
        c.setPosition(pos + 1); // the format of the character before the cursor
        return c.charFormat().foreground().color();
    }
    static void click(QWidget& d, const QString& name) {
        QTest::mouseClick(d.findChild<QPushButton*>(name), Qt::LeftButton);
    }

    TempFolder dir;
    ScriptedPrompter prompts;
};

const QColor kRed(255, 0, 0), kBlack(0, 0, 0);

} // namespace

TEST_F(KeisaiIraiDialogTest, FreshFolderShowsAndWritesTheSampleLetter) {
    const std::string expected =
        core::toCp932(core::toCrLf(checkbrowser::sampleLetter().toStdString() + "\n"));
    for (int mode : {0, 1}) {
        app().mode = core::ModeContext::forMode(mode);
        // Only the mail template is emptied, yet all three files are expected to hold the sample
        // afterwards.
        dir.write(app().mode.mailTemplate, ""); // an empty file counts as missing
        {
            KeisaiIraiDialog d;
            d.show();
            EXPECT_EQ(d.windowTitle(), "リンク掲載依頼文の編集");
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(box(d, i)->toPlainText(), checkbrowser::sampleLetter());
                EXPECT_EQ(box(d, i)->font().family(), "ＭＳ Ｐゴシック");
            }
            EXPECT_EQ(checkbrowser::sampleLetter().split('\n').size(), 21);
            d.close();
        }
        for (const std::string& name :
             {app().mode.bbsTemplate, app().mode.mailTemplate, app().mode.replyTemplate})
            EXPECT_EQ(dir.read(name), expected) << name;
    }
    // Opening and closing again leaves the files as they are.
    app().mode = core::ModeContext::forMode(0);
    KeisaiIraiDialog again;
    again.reject();
    EXPECT_EQ(dir.read("keisaihenji.txt"), expected);
}

TEST_F(KeisaiIraiDialogTest, SelectorShowsOneBoxAndColoursItsTags) {
    dir.write("irai_mail.txt", core::toCp932("a [++SiteURL++] [++ x [++SiteRank++] [++\r\n"));
    KeisaiIraiDialog d;
    d.show();
    // Box 0 shows first, so its selector button starts disabled; clicking Command1(1) swaps which
    // box shows and which button is disabled.
    EXPECT_TRUE(box(d, 0)->isVisible());
    EXPECT_FALSE(d.findChild<QPushButton*>("Command1(0)")->isEnabled());
    click(d, "Command1(1)");
    EXPECT_TRUE(box(d, 1)->isVisible());
    EXPECT_FALSE(box(d, 0)->isVisible());
    EXPECT_FALSE(box(d, 2)->isVisible());
    EXPECT_FALSE(d.findChild<QPushButton*>("Command1(1)")->isEnabled());
    EXPECT_TRUE(d.findChild<QPushButton*>("Command1(0)")->isEnabled());
    QTextEdit* mail = box(d, 1);
    const QString text = mail->toPlainText();
    ASSERT_EQ(text, "a [++SiteURL++] [++ x [++SiteRank++] [++");
    // Positions: [++SiteURL++] spans 2 to 14, the unclosed [++ starts at 16, [++SiteRank++] spans
    // 22 to 35, and the trailing [++ is at 37.
    EXPECT_EQ(colourAt(mail, 0), kBlack);
    EXPECT_EQ(colourAt(mail, 2), kRed);
    EXPECT_EQ(colourAt(mail, 14), kRed);
    EXPECT_EQ(colourAt(mail, 16), kBlack); // the span starts at the last "[++" before "++]"
    EXPECT_EQ(colourAt(mail, 22), kRed);
    EXPECT_EQ(colourAt(mail, 35), kRed);
    EXPECT_EQ(colourAt(mail, 37), kBlack); // a lone "[++" stays black
}

TEST_F(KeisaiIraiDialogTest, LoneOpeningMarkIsUncolouredAndSavedUnchanged) {
    const std::string original = "本文 [++SiteName++] と [++ 閉じない\r\n次の行 ++ ]\r\n";
    dir.write("irai_bbs.txt", core::toCp932(original));
    {
        KeisaiIraiDialog d;
        QTextEdit* bbs = box(d, 0);
        EXPECT_EQ(bbs->toPlainText(), "本文 [++SiteName++] と [++ 閉じない\n次の行 ++ ]");
        EXPECT_EQ(colourAt(bbs, 3), kRed);
        const int lone = int(bbs->toPlainText().indexOf("[++ "));
        // Everything from the lone [++ to the end stays black, since "++ ]" with a space does not
        // close it; line breaks are skipped.
        for (int i = lone; i < bbs->toPlainText().size(); ++i)
            if (bbs->toPlainText()[i] != QChar('\n')) {
                EXPECT_EQ(colourAt(bbs, i), kBlack) << i;
            }
        click(d, "Command2");
        d.accept();
    }
    EXPECT_EQ(dir.read("irai_bbs.txt"), core::toCp932(original));
}

TEST_F(KeisaiIraiDialogTest, TagGoesInFrontOfTheSelection) {
    dir.write("keisaihenji.txt", core::toCp932("Hello World\r\n"));
    {
        KeisaiIraiDialog d;
        d.show();
        click(d, "Command1(2)");
        QTextEdit* reply = box(d, 2);
        QTextCursor sel(reply->document());
        sel.setPosition(6);
        sel.setPosition(11, QTextCursor::KeepAnchor); // "World"
        reply->setTextCursor(sel);
        // cmdInputTag(3) puts the 19-character [++GenreFileName++] before the selected World and
        // drops the selection, leaving the caret at 6 + 19 = 25. The tag is red from 6 to 24, and
        // the W at 25 is black.
        click(d, "cmdInputTag(3)");
        EXPECT_EQ(reply->toPlainText(), "Hello [++GenreFileName++]World");
        EXPECT_EQ(reply->textCursor().position(), 6 + 19);
        EXPECT_FALSE(reply->textCursor().hasSelection());
        EXPECT_EQ(colourAt(reply, 6), kRed);
        EXPECT_EQ(colourAt(reply, 24), kRed);
        EXPECT_EQ(colourAt(reply, 25), kBlack);
        // With no selection, the next tag goes in at the caret, right after the first.
        click(d, "cmdInputTag(4)"); // at the caret
        EXPECT_EQ(reply->toPlainText(), "Hello [++GenreFileName++][++SiteRank++]World");
        d.close();
    }
    EXPECT_EQ(dir.read("keisaihenji.txt"), core::toCp932("Hello [++GenreFileName++][++SiteRank++]World\r\n"));
}

TEST_F(KeisaiIraiDialogTest, FilesInOtherEncodingsKeepTheirText) {
    dir.write("irai_bbs.txt", "\xEF\xBB\xBFUTF-8 の依頼文\n[++SiteName++]\n"); // saved by another editor
    dir.write("irai_mail.txt", "\x82\xA0\xFF\xFE broken");                     // not CP932 at all
    {
        KeisaiIraiDialog d;
        d.show();
        // The UTF-8 file is read without its byte-order mark and written back as CP932 with no
        // backup. The undecodable mail file is kept byte for byte in irai_mail.txt.bak.
        EXPECT_EQ(box(d, 0)->toPlainText(), "UTF-8 の依頼文\n[++SiteName++]");
        EXPECT_TRUE(box(d, 1)->toPlainText().startsWith("あ"));
        d.close();
    }
    EXPECT_EQ(dir.read("irai_bbs.txt"), core::toCp932("UTF-8 の依頼文\r\n[++SiteName++]\r\n"));
    EXPECT_EQ(dir.read("irai_mail.txt.bak"), "\x82\xA0\xFF\xFE broken"); // the undecodable bytes survive
    EXPECT_FALSE(dir.exists("irai_bbs.txt.bak"));
}

TEST_F(KeisaiIraiDialogTest, SiteEditorOpensTheEditorModally) {
    SiteEditDialog site(-1);
    bool seen = false;
    // Runs inside the modal loop the click starts, and ASSERT_NE here ends only this lambda. Text
    // typed into box 0 reaches irai_bbs.txt when the editor closes.
    QTimer::singleShot(0, [&] {
        auto* editor = qobject_cast<KeisaiIraiDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        seen = editor->objectName() == "frmKeisaiIrai";
        box(*editor, 0)->setPlainText("[++SiteName++]さん");
        editor->close();
    });
    QTest::mouseClick(site.findChild<QPushButton*>("cmdKeisaiIrai(2)"), Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_EQ(dir.read("irai_bbs.txt"), core::toCp932("[++SiteName++]さん\r\n"));
}
