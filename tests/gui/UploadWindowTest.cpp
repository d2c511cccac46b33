/*
 * Exercises the multi-page upload window (UploadWindow) and the one-page window (UploadTopWindow)
 * in a program folder started fresh for each test. The fixture opens that folder's link.mdb, reads
 * and writes data.ini settings, finds children by object name, clicks buttons and sends synthetic
 * focus loss. ScriptedPrompter records every message box and file chooser and hands back answers
 * queued beforehand. withModal lets a test look inside a modal window: a timer polls for the
 * window while the action that opened it blocks, inspects it once it is ready and closes it so the
 * action returns. Each test seeds its own genres, into TGenreMaster/TSiteMaster for the multi-page
 * window or TopGenreMaster/TopSiteMaster for the one-page window.
 */
#include "gui/UploadWindow.h"
#include "core/Database.h"
#include "core/IniFile.h"
#include "support/MakerSite.h"
#include "core/Startup.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/PagePreviewWindow.h"
#include "gui/UploadTopWindow.h"
#include "gui/WebView.h"
#include "publish/TopPage.h"
#include "support/ProgramStart.h"
#include "support/ScriptedPrompter.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace gui;
using testing_support::ScriptedPrompter;
using testing_support::TempFolder;

namespace {

// Each test gets a fresh program folder, an open link.mdb and a prompter that records every box.
class UploadWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed ASSERT here ends SetUp early and gtest skips the test body.
        ASSERT_TRUE(testing_support::startProgram(dir));
        db = core::Database::open(dir.file("link.mdb"));
    }
    std::string setting(const char* section, const std::string& key) {
        return core::readSetting(dir.file("data.ini"), section, key, 8192);
    }
    void set(const char* section, const char* key, const char* value) {
        core::writeSetting(dir.file("data.ini"), section, key, value);
    }
    template <typename T> static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void click(QWidget& w, const char* name) {
        QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton);
    }
    // The event goes straight to the box, so its focus-out handling runs without real focus
    // moving.
    static void focusOut(QWidget* box) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(box, &out);
    }

    // Runs `action`, which opens a modal window; when the window has done what `ready` waits for
    // (or after 30 seconds) `inspect` sees it and it is closed.
    void withModal(std::function<void()> action, std::function<bool(QWidget*)> ready,
                   std::function<void(QWidget*)> inspect) {
        QElapsedTimer clock;
        clock.start();
        bool seen = false;
        // The timer is served by the modal window's own event loop, which is why it still fires
        // while action() blocks.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // Only the three upload and preview windows count; any other modal widget, or one with
            // no name, is passed over.
            if (!modal || modal->objectName().isEmpty()) return;
            if (modal->objectName() != "frmUpLoad" && modal->objectName() != "frmUpLoadTop" &&
                modal->objectName() != "frmPagePreview")
                return;
            // Keeps polling until ready() holds; after 30000 ms the window is inspected anyway,
            // ready or not.
            if (!ready(modal) && clock.elapsed() < 30000) return;
            seen = true;
            poll.stop();
            inspect(modal);
            // Closing ends the modal loop, so action() returns.
            modal->close();
        });
        poll.start();
        action();
        // The timer is also stopped when the action returned without a modal window.
        poll.stop();
        EXPECT_TRUE(seen) << "no modal window came";
    }

    // Genre 5 has an empty HtmlName, so only genres 3 and 4 reach the preview list (count 2
    // below).
    void multiPageGenres() {
        db->exec(
            "INSERT INTO TGenreMaster (GenreID, GenreName, HtmlName, Sort) VALUES (3, '旅行', 'travel', 1),"
            " (4, '料理', 'food', 2), (5, '非公開', '', 3)");
        db->exec("INSERT INTO TSiteMaster (LinkID, GenreID, SiteName, SiteURL, Sort, Checked, View) VALUES"
                 " (1, 3, 'A', 'http://a.example/', 1, -1, -1)");
    }
    // Two one-page genres, 3 and 5; genre 5 has no site.
    void onePageGenres() {
        db->exec(
            "INSERT INTO TopGenreMaster (GenreID, GenreName, Sort) VALUES (3, '旅行', 1), (5, '料理', 2)");
        db->exec("INSERT INTO TopSiteMaster (LinkID, GenreID, SiteName, SiteURL, Sort, Checked, View) VALUES"
                 " (1, 3, 'A', 'http://a.example/', 1, -1, -1)");
    }

    TempFolder dir;
    ScriptedPrompter prompts;
    std::unique_ptr<core::Database> db;
};

} // namespace

TEST_F(UploadWindowTest, MultiPagePanelLoadsAndStoresItsSettings) {
    multiPageGenres();
    set("CreatePage_Section", "View", "1");
    set("CreatePage_Section", "SiteView", "3");
    set("CreatePage_Section", "SiteView_Orig", "mine");
    set("CreatePage_Section", "GenreView", "9");
    set("CreatePage_Section", "GenreView_SelColor", "#00FF00");
    {
        UploadWindow w;
        w.show();
        EXPECT_EQ(w.windowTitle(), "アップロード");
        EXPECT_TRUE(child<QRadioButton>(w, "optView(1)")->isChecked());
        EXPECT_TRUE(child<QRadioButton>(w, "optSiteView(3)")->isChecked());
        EXPECT_TRUE(child<QRadioButton>(w, "optGenreView(1)")->isChecked()); // 9 is ignored
        EXPECT_EQ(child<QPlainTextEdit>(w, "txtSiteView")->toPlainText(), "mine");
        EXPECT_EQ(child<QLineEdit>(w, "txtGenreViewSelFontColor")->text(), "#00FF00");
        // With nothing stored, the banner width is 88.
        EXPECT_EQ(child<QLineEdit>(w, "txtBannerSize(0)")->text(), "88");
        EXPECT_EQ(child<QPlainTextEdit>(w, "txtSougoMikakunin")->toPlainText().toStdString(),
                  "<br><br><font size=\"-1\" color=\"#FF0000\">ここから↓相互未確認</font><br><br><br>");
        auto* pages = child<QComboBox>(w, "cboPreviewPage");
        EXPECT_EQ(pages->count(), 2);
        // Entries read "name_id", so genre 3 shows as 旅行_3; the list stays disabled in this state.
        EXPECT_EQ(pages->currentText(), "旅行_3");
        EXPECT_FALSE(pages->isEnabled());
        EXPECT_EQ(child<QLabel>(w, "lblSetBaseFile")->text(), "ベースファイルはセットされていません。");

        EXPECT_TRUE(child<QWidget>(w, "fraCreatePage")->isVisible());
        EXPECT_FALSE(child<QWidget>(w, "fraUpLoad")->isVisible());
        click(w, "Command1(1)");
        EXPECT_FALSE(child<QWidget>(w, "fraCreatePage")->isVisible());
        EXPECT_TRUE(child<QWidget>(w, "fraUpLoad")->isVisible());
        click(w, "Command1(0)");

        // Closing strips spaces and line breaks: " line1\r\nline2 \n" becomes "line1line2", in the
        // box as well as in data.ini.
        child<QPlainTextEdit>(w, "txtSiteView")->setPlainText(" line1\r\nline2 \n");
        child<QPlainTextEdit>(w, "txtSougoMikakunin")->setPlainText("a\nb ");
        child<QCheckBox>(w, "chkDefaultBanner")->setChecked(true);
        child<QRadioButton>(w, "optGenreView(2)")->setChecked(true);
        // Settings are written on close; they are read after the window's block ends.
        w.close();
        EXPECT_EQ(child<QPlainTextEdit>(w, "txtSiteView")->toPlainText(), "line1line2");
    }
    EXPECT_EQ(setting("CreatePage_Section", "SiteView_Orig"), "line1line2");
    EXPECT_EQ(setting("CreatePage_Section", "SougoMikakuninText"), "ab");
    EXPECT_EQ(setting("CreatePage_Section", "DefaultBanner"), "1");
    // The unchecked box is stored as "0".
    EXPECT_EQ(setting("CreatePage_Section", "ImgHeWiMax"), "0");
    EXPECT_EQ(setting("CreatePage_Section", "GenreView"), "2");
    EXPECT_EQ(setting("CreatePage_Section", "View"), "1");
}

TEST_F(UploadWindowTest, BaseFileAndDefaultBannerChoosers) {
    UploadWindow w;
    // An empty answer stands for a cancelled chooser: nothing is copied.
    prompts.answerFile("");
    click(w, "cmdOpenBaseFile");
    EXPECT_FALSE(dir.exists("BasePage.html"));
    dir.write("mine/page.htm", "<html>mine</html>");
    prompts.answerFile(QString::fromStdString(dir.file("mine/page.htm")));
    click(w, "cmdOpenBaseFile");
    EXPECT_EQ(prompts.last().kind, testing_support::Box::Kind::OpenFile);
    EXPECT_EQ(dir.read("BasePage.html"), "<html>mine</html>");
    EXPECT_EQ(child<QLabel>(w, "lblSetBaseFile")->text(), "ベースファイルはセットされています。");

    // A file with no image extension is refused with a warning.
    dir.write("mine/banner", "x");
    prompts.answerFile(QString::fromStdString(dir.file("mine/banner")));
    click(w, "cmdDefaultBanner");
    EXPECT_EQ(prompts.last().title, "画像選択エラー");
    EXPECT_EQ(prompts.last().text, "適切なファイルを指定してください。");
    EXPECT_EQ(prompts.last().icon, Icon::Warning);

    dir.write("KRImages/img_default.jpg", "old jpg");
    dir.write("KRImages/img_default.png", "old png");
    dir.write("KRImages/timg_default.png", "one-page banner");
    // The chosen GIF replaces img_default of any other extension; the one-page banner
    // timg_default.png stays.
    dir.write("mine/b.GIF", *core::readFileBytes(testing_support::testData("publish/gif_88x31.gif")));
    prompts.answerFile(QString::fromStdString(dir.file("mine/b.GIF")));
    click(w, "cmdDefaultBanner");
    EXPECT_TRUE(dir.exists("KRImages/img_default.gif"));
    EXPECT_FALSE(dir.exists("KRImages/img_default.jpg"));
    EXPECT_FALSE(dir.exists("KRImages/img_default.png"));
    EXPECT_TRUE(dir.exists("KRImages/timg_default.png"));
    w.close();
}

TEST_F(UploadWindowTest, MultiPagePreviewRefusesOrShowsThePageAndRemovesTheTemporaryFile) {
    UploadWindow w;
    // With no BasePage.html the preview is refused.
    click(w, "cmdPreview");
    EXPECT_EQ(prompts.last().title, "プレビューできません。");
    EXPECT_EQ(prompts.last().text,
              "ベースファイルがセットされていません。\n先にベースファイルの作成・読込みを行ってください。");
    dir.write("BasePage.html", "<html><body>[++Title++]</body></html>");
    click(w, "cmdPreview");
    // A base file with no site data is refused as well.
    EXPECT_EQ(prompts.last().text, "サイトデータが１件も登録されていません。");
    w.close();

    multiPageGenres();
    UploadWindow w2;
    // An invalid color name; after the preview the box holds #FF0000.
    child<QLineEdit>(w2, "txtGenreViewSelFontColor")->setText("red");
    dir.write("BasePage.html", "<html><BODY bgcolor=\"#ffffff\">[++Title++] [++FileName++]</body></html>");
    std::string title, bodyHtml;
    bool tmpGone = false;
    // ready waits for the page to load; inspect then checks that tmp.html is already gone while
    // the preview is still open.
    withModal([&] { click(w2, "cmdPreview"); },
              [&](QWidget* m) { return static_cast<PagePreviewWindow*>(m)->loaded(); },
              [&](QWidget* m) {
                  title = m->windowTitle().toStdString();
                  tmpGone = !dir.exists("tmp.html");
                  auto* web = m->findChild<WebView*>("webPreview");
                  bool done = false;
                  // The call is asynchronous and its result is JSON text, so the quotes in it come
                  // back escaped, as the search below expects.
                  web->evaluateJson("document.body.outerHTML", [&](const QByteArray& json) {
                      bodyHtml = json.toStdString();
                      done = true;
                  });
                  // QTRY spins the event loop until the callback sets done, up to 10 s.
                  QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
              });
    EXPECT_EQ(title, "プレビュー");
    EXPECT_TRUE(tmpGone);
    EXPECT_NE(bodyHtml.find("oncontextmenu=\\\"return false;\\\""), std::string::npos) << bodyHtml;
    EXPECT_NE(bodyHtml.find("Powered by コルヴェイン"), std::string::npos) << bodyHtml;
    EXPECT_EQ(bodyHtml.find("example.jp"), std::string::npos) << bodyHtml;
    // "[++Title++] [++FileName++]" became the genre name and preview.html.
    EXPECT_NE(bodyHtml.find("旅行 preview.html"), std::string::npos) << bodyHtml;
    EXPECT_FALSE(dir.exists("tmp.html"));
    EXPECT_EQ(child<QLineEdit>(w2, "txtGenreViewSelFontColor")->text(), "#FF0000");

    // A base file this malformed is refused with a load error instead of being previewed.
    dir.write("BasePage.html", "<html><body onload=\"a<b\"><p></body></html>");
    click(w2, "cmdPreview");
    EXPECT_EQ(prompts.last().title, "ベースファイルロードエラー");
    w2.close();
}

TEST_F(UploadWindowTest, OnePageWindowWithoutGenresWarnsAndClosesWithoutSaving) {
    UploadTopWindow w;
    w.show();
    // QTRY_VERIFY waits because the window hides itself through later events, not within show().
    QTRY_VERIFY(!w.isVisible());
    EXPECT_EQ(prompts.last().title, "出力データがありません。");
    EXPECT_EQ(prompts.last().text,
              "出力対象のジャンルが登録されていません。\n"
              "出力するには、１つ以上のジャンルを作成しサイトデータを登録してください。");
    // No data.ini exists, so nothing was saved on the way out.
    EXPECT_FALSE(dir.exists("data.ini"));
}

TEST_F(UploadWindowTest, OnePageGenreOptionsAreStoredWhenChosen) {
    onePageGenres();
    set("CreateTopPage_Section", "Genre5", "2");
    UploadTopWindow w;
    w.show();
    auto* list = child<QListWidget>(w, "lstGenreList");
    ASSERT_EQ(list->count(), 2);
    // Genre 3 has no stored option, so no option is checked and the template box stays off.
    EXPECT_EQ(list->currentItem()->text(), "旅行_3");
    auto* box = child<QPlainTextEdit>(w, "txtOutputGenre");
    EXPECT_EQ(box->toPlainText().toStdString(), publish::kOriginalBoxDefault);
    EXPECT_FALSE(box->isEnabled());
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(
            child<QRadioButton>(w, ("optOutputGenre(" + std::to_string(i) + ")").c_str())->isChecked());

    // Leaving genre 3 stores the text it showed; genre 5 then loads its stored option, 2.
    list->setCurrentRow(1); // genre 3 keeps the text it showed
    EXPECT_EQ(setting("CreateTopPage_Section", "GenreOriginal3"), publish::kOriginalBoxDefault);
    EXPECT_TRUE(child<QRadioButton>(w, "optOutputGenre(2)")->isChecked());
    // click() emits the click signal, which stores option 4 at once and turns the template box on.
    child<QRadioButton>(w, "optOutputGenre(4)")->click();
    EXPECT_EQ(setting("CreateTopPage_Section", "Genre5"), "4");
    EXPECT_TRUE(box->isEnabled());
    // The chosen option is marked magenta and the others black.
    EXPECT_TRUE(child<QRadioButton>(w, "optOutputGenre(4)")->styleSheet().contains("magenta"));
    EXPECT_TRUE(child<QRadioButton>(w, "optOutputGenre(2)")->styleSheet().contains("black"));
    // On focus loss the text is trimmed and its line breaks removed before it is saved.
    box->setPlainText("  [[Loop=>NoData]]\n[[SiteName]][[/Loop]]  ");
    focusOut(box);
    EXPECT_EQ(setting("CreateTopPage_Section", "GenreOriginal5"), "[[Loop=>NoData]][[SiteName]][[/Loop]]");

    child<QComboBox>(w, "cboSiteNameTail")->setCurrentIndex(1);
    child<QLineEdit>(w, "txtSiteNameMaxLength")->setText("20");
    // Text typed without leaving the box is not saved on close; GenreOriginal5 keeps the earlier
    // value.
    box->setPlainText("typed but not left");
    w.close();
    EXPECT_EQ(setting("CreateTopPage_Section", "SiteNameMaxTail"), "1");
    EXPECT_EQ(setting("CreateTopPage_Section", "SiteNameMaxLength"), "20");
    // The unchanged banner width is still written on close.
    EXPECT_EQ(setting("CreateTopPage_Section", "GenreView_BannerW"), "88");
    EXPECT_EQ(setting("CreateTopPage_Section", "GenreOriginal5"), "[[Loop=>NoData]][[SiteName]][[/Loop]]");
}

TEST_F(UploadWindowTest, OnePageFieldChecksOnFocusLoss) {
    onePageGenres();
    UploadTopWindow w;
    struct Case {
        const char* box;
        const char* typed;
        const char* message; // nullptr: accepted
        const char* reset;
    } cases[] = {
        {"txtSiteNameMaxLength", "abc", "サイト名文字数に数字以外が入力されました。", "15"},
        {"txtSiteNameMaxLength", "1.5", "サイト名文字数に数字以外が入力されました。", "15"},
        {"txtSiteNameMaxLength", "40000", "サイト名文字数に数字以外が入力されました。", "15"},
        {"txtSiteNameMaxLength", "100", nullptr, "100"},
        {"txtBannerSize(0)", "x", "バナーサイズに数字以外が入力されました。", "88"},
        {"txtBannerSize(1)", "", "バナーサイズに数字以外が入力されました。", "31"},
        {"txtBannerSize(1)", "0", nullptr, "0"},
    };
    for (const auto& c : cases) {
        // Cleared for each case so the count covers only that case.
        prompts.clear();
        auto* box = child<QLineEdit>(w, c.box);
        box->setText(c.typed);
        focusOut(box);
        if (c.message) {
            ASSERT_EQ(prompts.boxes().size(), 1u) << c.typed;
            EXPECT_EQ(prompts.last().title, "入力エラー");
            EXPECT_EQ(prompts.last().text, c.message);
        } else {
            EXPECT_TRUE(prompts.boxes().empty()) << c.typed;
        }
        EXPECT_EQ(box->text(), c.reset) << c.typed;
    }
    w.close();
}

TEST_F(UploadWindowTest, OnePagePreviewIsSilentWithoutBodyAndShowsThePage) {
    onePageGenres();
    UploadTopWindow w;
    dir.write("BasePage_top.html", "<html>[++Genre_3++]</html>");
    click(w, "cmdPreview");
    // Without a <body> the preview does nothing: no message and no temporary file.
    EXPECT_TRUE(prompts.boxes().empty());
    EXPECT_FALSE(dir.exists("tmp.html"));

    dir.write("BasePage_top.html", "<html><body>[++Genre_3++]</body></html>");
    bool tmpGone = false;
    withModal([&] { click(w, "cmdPreview"); },
              [&](QWidget* m) { return static_cast<PagePreviewWindow*>(m)->loaded(); },
              [&](QWidget*) { tmpGone = !dir.exists("tmp.html"); });
    EXPECT_TRUE(tmpGone);
    w.close();
}

// The user may resize both windows; a switch of panel keeps the size, and so does showing the
// window again.
TEST_F(UploadWindowTest, BothWindowsKeepTheirSizeAcrossPanelsAndMayBeResized) {
    multiPageGenres();
    onePageGenres();
    // A minimum size unequal to the maximum means the window can be resized; a switch of panel and
    // hiding then showing again must both keep the size.
    auto check = [](gui::UploadWindowBase& w) {
        const std::string name = w.objectName().toStdString();
        w.show();
        QApplication::processEvents();
        const QSize shown = w.size();
        EXPECT_NE(w.minimumSize(), w.maximumSize()) << name;
        click(w, "Command1(1)");
        QApplication::processEvents();
        EXPECT_EQ(w.size(), shown) << name;
        // A size above the minimum, so the window accepts it.
        const QSize chosen = w.minimumSize() + QSize(40, 40);
        w.resize(chosen);
        w.hide();
        w.show();
        QApplication::processEvents();
        EXPECT_EQ(w.size(), chosen) << name;
        w.close();
    };
    {
        UploadWindow w;
        check(w);
    }
    {
        UploadTopWindow w;
        check(w);
    }
}

// Tab goes from the panel buttons through the page-composition panel's controls as they are laid
// out, top to bottom, and round again; the hidden server panel's controls are passed over.
TEST_F(UploadWindowTest, TabMovesThroughThePageCompositionControlsInOrder) {
    multiPageGenres();
    onePageGenres();
    // Walks up from the focused widget to the first named ancestor not named "qt_…", so a
    // control's inner Qt parts report the control itself.
    const auto focusedName = [] {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
                return w->objectName().toStdString();
        return std::string();
    };
    auto check = [&](UploadWindowBase& w, const std::vector<std::string>& expected) {
        w.show();
        w.activateWindow();
        // Key events reach the focus widget only once the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        // A text box takes Tab as text; here it passes the keyboard on, as Ctrl+Tab would.
        for (auto* box : w.findChildren<QPlainTextEdit*>())
            box->setTabChangesFocus(true);
        // The walk starts on Command1(0) and each list ends with it again, so one full round is
        // checked.
        child<QPushButton>(w, "Command1(0)")->setFocus(Qt::TabFocusReason);
        std::vector<std::string> seen;
        for (size_t i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.push_back(focusedName());
        }
        EXPECT_EQ(seen, expected) << w.objectName().toStdString();
        w.close();
    };
    // One stop for each set of option buttons, on the chosen one or the first; the preview's page
    // list is off.
    {
        UploadWindow w;
        check(w, {"Command1(1)", "scroll", "optView(0)", "optSiteView(0)", "txtSiteView", "optGenreView(0)",
                  "txtGenreView", "txtGenreViewSelFontColor", "txtBannerSize(0)", "txtBannerSize(1)",
                  "chkDefaultBanner", "chkImgHeWiMax", "cmdDefaultBanner", "chkSougoMikakunin",
                  "txtSougoMikakunin", "cmdOpenBaseFile", "cmdPreview", "Command1(0)"});
    }
    // The template box is off until オリジナル is chosen.
    {
        UploadTopWindow w;
        check(w, {"Command1(1)", "scroll", "lstGenreList", "optOutputGenre(0)", "cmdHelpOriginal",
                  "txtSiteNameMaxLength", "cboSiteNameTail", "txtBannerSize(0)", "txtBannerSize(1)",
                  "chkDefaultBanner", "chkImgHeWiMax", "cmdDefaultBanner", "cmdOpenBaseFile", "cmdPreview",
                  "Command1(0)"});
    }
    // Moving through the controls raised no message box.
    EXPECT_TRUE(prompts.boxes().empty());
}

TEST_F(UploadWindowTest, OpensTheWindowOfTheCurrentMode) {
    // One-page genres are seeded so the one-page window does not warn and close itself.
    onePageGenres();
    for (int mode : {0, 1}) {
        // Mode 0 must open frmUpLoad and mode 1 frmUpLoadTop; ready holds at once because only the
        // window's name is checked.
        app().mode = core::ModeContext::forMode(mode);
        std::string name;
        withModal([&] { openUploadWindow(nullptr); }, [](QWidget*) { return true; },
                  [&](QWidget* m) { name = m->objectName().toStdString(); });
        EXPECT_EQ(name, mode == 1 ? "frmUpLoadTop" : "frmUpLoad");
    }
}
