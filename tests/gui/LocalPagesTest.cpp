// The help, the browsers' start page, the one-page layout help and the capture's test page are the
// manual shipped in the program folder, and nothing opens the maker's site unless the build names one.
#include "core/Database.h"
#include "gui/App.h"
#include "gui/CheckBrowserWindow.h"
#include "gui/MainWindow.h"
#include "gui/SiteCaptureWindow.h"
#include "gui/UploadTopWindow.h"
#include "gui/WebImportWindow.h"
#include "gui/WebView.h"
#include "support/MakerSite.h"
#include "support/ProgramStart.h"
#include "support/ScriptedPrompter.h"
#include "support/TempFolder.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace gui;
using testing_support::TempFolder;

namespace {

// Stands in for the desktop's browser: remembers what it was asked to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Registers this object for file, https and http URLs. QDesktopServices::openUrl then calls
    // open() instead of the desktop's handler.
    OpenedUrls() {
        QDesktopServices::setUrlHandler("file", this, "open");
        QDesktopServices::setUrlHandler("https", this, "open");
        QDesktopServices::setUrlHandler("http", this, "open");
    }
    // Removes the handlers, so URLs opened after this object is gone reach the desktop again.
    ~OpenedUrls() override {
        for (const char* s : {"file", "https", "http"}) QDesktopServices::unsetUrlHandler(s);
    }
    // Has to be invokable, because the handler is called by its method name "open".
    Q_INVOKABLE void open(const QUrl& url) { urls << url; }
    QList<QUrl> urls;
};

class LocalPagesTest : public ::testing::Test {
protected:
    // Each manual page gets the title manual-<name>, so the browser test can tell by title which
    // page it shows.
    void SetUp() override {
        ASSERT_TRUE(testing_support::startProgram(dir));
        for (const char* page : {"index", "main", "TopBaseLayout"})
            dir.write(std::string("Manual/") + page + ".html",
                      std::string("<html><head><title>manual-") + page + "</title></head><body>頁</body></html>");
        app().mode = core::ModeContext::forMode(0);
    }
    // The local-file URL that a help button should open for the given manual page.
    QUrl page(const char* name) const { return QUrl::fromLocalFile(QString::fromStdString(dir.file(std::string("Manual/") + name))); }

    TempFolder dir;
    testing_support::ScriptedPrompter prompts;
    testing_support::MakerSiteScope noMaker{""};
};

} // namespace

TEST_F(LocalPagesTest, HelpButtonsOpenTheShippedManual) {
    OpenedUrls opened;
    MainWindow* main = new MainWindow;
    // Turned off so that the delete below is the only deletion of the window.
    main->setAttribute(Qt::WA_DeleteOnClose, false);
    main->load();
    main->findChild<QPushButton*>("cmdHelp")->click();
    delete main;

    auto db = core::Database::open(dir.file("link.mdb"));
    db->exec("INSERT INTO TopGenreMaster (GenreID, GenreName, Sort) VALUES (3, '旅行', 1)");
    app().mode = core::ModeContext::forMode(1);
    {
        UploadTopWindow top;
        // The top collection window's help is opened in mode 1 and closed at the end of its scope.
        // Its URL must follow the main window's in the recorded list.
        top.findChild<QPushButton*>("cmdHelpOriginal")->click();
    }
    EXPECT_EQ(opened.urls, (QList<QUrl>{page("index.html"), page("TopBaseLayout.html")}));
}

TEST_F(LocalPagesTest, BrowsersStartAtTheLocalStartPage) {
    EXPECT_EQ(startPage(), page("main.html").toString());
    CheckBrowserWindow browser(-1, startPage(), 0);
    browser.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser.activeBrowser()->pageTitle() == "manual-main"; }, 20000))
        << browser.activeBrowser()->pageTitle().toStdString();
    // Leaves the start page first, so that the home button has somewhere to return from.
    browser.activeBrowser()->navigate(QUrl("about:blank"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.activeBrowser()->address() == "about:blank"; }, 10000));
    browser.findChild<QPushButton*>("cmdGoHome")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser.activeBrowser()->pageTitle() == "manual-main"; }, 20000));
    browser.close();

    // Without the maker's site the import's address list has the start page and the separator.
    WebImportWindow import(startPage());
    auto* list = import.findChild<QComboBox*>("cboURL");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), startPage());
    // The second entry is a separator line of 34 dashes.
    EXPECT_EQ(list->itemText(1), QString(34, '-'));
    import.close();

    // With the maker's site set, its page comes in between the start page and the separator,
    // making three entries.
    testing_support::MakerSiteScope maker(testing_support::kTestMakerSite);
    WebImportWindow withMaker(startPage());
    list = withMaker.findChild<QComboBox*>("cboURL");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), startPage());
    EXPECT_EQ(list->itemText(1), "https://maker.test/friends/sp.html");
    withMaker.close();
}

TEST_F(LocalPagesTest, CaptureTestsOnTheLocalManual) {
    SiteCaptureWindow capture;
    // The capture's URL box starts on the local manual's index page.
    EXPECT_EQ(capture.findChild<QLineEdit*>("txtSettingURL")->text(), page("index.html").toString());
}

#include "LocalPagesTest.moc"
