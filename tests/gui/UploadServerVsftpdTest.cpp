// The upload window against a stock vsftpd: explicit TLS with session reuse required on every data
// connection, and a login folder below the top (no chroot).
#include "core/Database.h"
#include "core/IniFile.h"
#include "core/TextCodec.h"
#include "ftp/Vsftpd.h"
#include "gui/App.h"
#include "gui/FtpPassword.h"
#include "gui/UploadWindow.h"
#include "publish/FtpSession.h"
#include "support/ProgramStart.h"
#include "support/ScriptedPrompter.h"
#include "support/TempFolder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace gui;
using testing_support::ScriptedPrompter;
using testing_support::TempFolder;
using testing_support::Vsftpd;
namespace fs = std::filesystem;

namespace {

// Finds a widget by object name; when none exists the expectation records a failure that names it,
// and the null is still returned to the caller.
template <typename T> T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Sets the text directly, with no key events, so only what the window reads from the box later
// matters.
void type(QWidget& w, const char* name, const std::string& value) {
    child<QLineEdit>(w, name)->setText(QString::fromStdString(value));
}

void click(QWidget& w, const char* name) {
    QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton);
}

TEST(UploadWindowVsftpd, TheRememberedFolderIsEnteredFromTheTopAndTheRunSendsEveryFileOverTls) {
    Vsftpd server;
    ASSERT_TRUE(server.running());
    // A login folder other than "/" is what makes the remembered folder below differ from a path
    // relative to where the login lands.
    ASSERT_NE(server.loginFolder(), "/");
    // server.root() is joined without a separator, so it already ends in one; public_html must
    // exist before the window tries to enter it.
    fs::create_directories(server.root() + "public_html");
    // Called here and again at the end so this test neither inherits nor leaves that state.
    resetFtpPasswordSession();
    TempFolder dir;
    ASSERT_TRUE(testing_support::startProgram(dir, 0));
    ScriptedPrompter prompts;
    {
        // The database lives in its own block so it is closed before the window opens the same
        // file.
        auto db = core::Database::open(dir.file("link.mdb"));
        // Genres 3 and 4 carry the HtmlNames travel and food, which become travel.html and
        // food.html, checked after the run.
        db->exec("INSERT INTO TGenreMaster (GenreID, GenreName, HtmlName, Sort) VALUES (3, '旅行', 'travel', 1),"
                 " (4, '料理', 'food', 2)");
        db->exec("INSERT INTO TSiteMaster (LinkID, GenreID, SiteName, SiteURL, Sort, Checked, View) VALUES"
                 " (1, 3, 'A', 'http://a.example/', 1, -1, -1), (2, 4, 'B', 'http://b.example/', 1, -1, -1)");
    }
    dir.write("BasePage.html", "<html><body>[++Title++][++SiteList++]</body></html>");
    // Six images, img1.gif to img6.gif, each holding "GIF-n"; the run must copy them byte for byte
    // under links/KRImages.
    for (int i = 1; i <= 6; ++i)
        dir.write("KRImages/img" + std::to_string(i) + ".gif", "GIF-" + std::to_string(i));
    // The certificate as the user trusted it earlier.
    fs::create_directories(dir.file("data"));
    // The first connect must fail on the unknown certificate; that certificate is then stored
    // under the name built from host and port, in the file the window reads.
    publish::FtpSession probe;
    ASSERT_FALSE(probe.connect("127.0.0.1", server.user(), server.password(), server.port()));
    ASSERT_TRUE(probe.untrustedCertificate()) << probe.lastError();
    ASSERT_TRUE(publish::trustCertificate(app().path(publish::kTrustedCertificatesFile),
                                          publish::trustedServerName("127.0.0.1", server.port()),
                                          *probe.untrustedCertificate()));

    UploadWindow w;
    w.show();
    // Command1(1) shows the server panel.
    click(w, "Command1(1)");
    type(w, "txtConnectInfo(0)", server.host());
    type(w, "txtConnectInfo(1)", server.user());
    type(w, "txtConnectInfo(2)", server.password());
    // An absolute path: the login folder followed by /public_html. txtCurrentDir must show exactly
    // this after connecting, so the folder was entered from the top and not from the login folder.
    const std::string remembered = server.loginFolder() + "/public_html";
    type(w, "txtConnectInfo(3)", remembered);
    child<QCheckBox>(w, "chkMoveDir")->setChecked(true);
    click(w, "cmdConnect");
    // Connecting must raise no message box; if one appears, its text is printed.
    EXPECT_TRUE(prompts.boxes().empty()) << prompts.last().text.toStdString();
    EXPECT_EQ(child<QLineEdit>(w, "txtCurrentDir")->text().toStdString(), remembered);

    type(w, "txtFolderName", "links");
    child<QCheckBox>(w, "chkBannerUpload")->setChecked(true);
    child<QCheckBox>(w, "chkSiteCaptureUpload")->setChecked(false);
    // Three answers, used in turn by the prompts the run raises.
    prompts.answer(Answer::Ok).answer(Answer::Yes).answer(Answer::No);
    click(w, "cmdMakeServerData");
    ASSERT_FALSE(prompts.boxes().empty());
    EXPECT_EQ(prompts.last().title, "アップロード完了");
    EXPECT_EQ(prompts.last().text, "アップロードが完了しました。");
    for (const char* page : {"travel.html", "food.html", "kr_linkmap.html"}) {
        const std::string text =
            core::toLowerAscii(core::readFileBytes(server.root() + "public_html/links/" + page).value_or(""));
        EXPECT_NE(text.find("</html>"), std::string::npos) << page;
    }
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(core::readFileBytes(server.root() + "public_html/links/KRImages/img" + std::to_string(i) + ".gif"),
                  "GIF-" + std::to_string(i));
    resetFtpPasswordSession();
}

} // namespace
