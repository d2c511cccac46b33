// The server panel of both upload windows against a real FTP server on 127.0.0.1.
#include "core/Database.h"
#include "core/IniFile.h"
#include "core/Startup.h"
#include "core/TextCodec.h"
#include "ftp/FtpServer.h"
#include "gui/App.h"
#include "gui/FtpPassword.h"
#include "gui/UploadTopWindow.h"
#include "gui/UploadWindow.h"
#include "keyring/FtpPassword.h"
#include "support/ContextMenu.h"
#include "support/ProgramStart.h"
#include "support/ScriptedPrompter.h"
#include "support/TabStops.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <filesystem>

using namespace gui;
using testing_support::FtpServer;
using testing_support::ScriptedPrompter;
using testing_support::TempFolder;
namespace fs = std::filesystem;

namespace {

class ServerPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.running());
        resetFtpPasswordSession();
        ASSERT_TRUE(testing_support::startProgram(dir, 0));
        db = core::Database::open(dir.file("link.mdb"));
    }
    void TearDown() override {
        app().settings.ftpInfo = {};
        resetFtpPasswordSession();
    }
    std::string setting(const std::string& key) {
        return core::readSetting(dir.file("data.ini"), "FTP_Section", key, 8192);
    }
    void set(const char* key, const std::string& value) {
        core::writeSetting(dir.file("data.ini"), "FTP_Section", key, value);
    }
    template <typename T> static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static QString text(QWidget& w, const char* name) { return child<QLineEdit>(w, name)->text(); }
    static void type(QWidget& w, const char* name, const std::string& value) {
        child<QLineEdit>(w, name)->setText(QString::fromStdString(value));
    }
    static void click(QWidget& w, const char* name) {
        QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton);
    }
    // Opens the server panel and fills the connection boxes for the test server.
    void login(QWidget& w, const std::string& password) {
        w.show();
        click(w, "Command1(1)");
        type(w, "txtConnectInfo(0)", " " + server.host() + " ");
        type(w, "txtConnectInfo(1)", server.user());
        type(w, "txtConnectInfo(2)", password);
    }
    static QStringList rows(QWidget& w) {
        auto* grid = child<QTableWidget>(w, "msgDirList");
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->item(r, 0)->text() + ":" + grid->item(r, 2)->text();
        return out;
    }
    static void doubleClickRow(QWidget& w, const QString& name) {
        auto* grid = child<QTableWidget>(w, "msgDirList");
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 2)->text() == name) {
                grid->scrollToItem(grid->item(r, 2));
                const QPoint at = grid->visualItemRect(grid->item(r, 2)).center();
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
                QTest::qWait(QApplication::doubleClickInterval() + 50); // the next click starts afresh
                return;
            }
        ADD_FAILURE() << "no row " << name.toStdString();
    }
    std::string remote(const std::string& relative) {
        auto b = core::readFileBytes(server.root() + relative);
        return b ? *b : "<missing>";
    }
    void multiPageGenres() {
        db->exec(
            "INSERT INTO TGenreMaster (GenreID, GenreName, HtmlName, Sort) VALUES (3, '旅行', 'travel', 1)");
        db->exec("INSERT INTO TSiteMaster (LinkID, GenreID, SiteName, SiteURL, Sort, Checked, View) VALUES"
                 " (1, 3, 'A', 'http://a.example/', 1, -1, -1)");
        dir.write("BasePage.html", "<body>[++Title++][++SiteList++]</body>");
        dir.write("KRImages/img1.gif", "GIF");
    }

    FtpServer server;
    TempFolder dir;
    ScriptedPrompter prompts;
    std::unique_ptr<core::Database> db;
};

TEST_F(ServerPanelTest, SettingsAreReadOnOpenAndWrittenOnCloseAndThePasswordLeavesTheFileForAKeyring) {
    set("HostName", "ftp.example.jp");
    set("AccountName", "me");
    set("Password", "clear secret");
    set("DirPath", "/public_html");
    set("DirPath_top", "/top");
    set("LinkFolder", "links");
    set("BannerUpload", "1");
    set("SiteCaptureUpload", "yes");
    set("LinkAddress", "http://me.example/links/");
    set("UploadHtmlName", "");
    app().settings.ftpInfo = {false, false, true};
    bool keyring = false;
    {
        UploadWindow w;
        w.show();
        keyring = ftpKeyringAvailable();
        RecordProperty("keyring", keyring ? "yes" : "no");
        EXPECT_EQ(text(w, "txtConnectInfo(0)"), "ftp.example.jp");
        EXPECT_EQ(text(w, "txtConnectInfo(1)"), "me");
        auto* password = child<QLineEdit>(w, "txtConnectInfo(2)");
        EXPECT_EQ(password->text(), "clear secret");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password); // hidden by the settings dialog's flag
        EXPECT_FALSE(password->isEnabled());
        EXPECT_TRUE(child<QLineEdit>(w, "txtConnectInfo(1)")->isEnabled());
        EXPECT_EQ(text(w, "txtConnectInfo(3)"), "/public_html");
        EXPECT_EQ(text(w, "txtFolderName"), "links");
        EXPECT_EQ(text(w, "txtLinkMap"), "kr_linkmap.html");
        EXPECT_TRUE(child<QCheckBox>(w, "chkBannerUpload")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(w, "chkSiteCaptureUpload")->isChecked()); // only "1" checks
        EXPECT_FALSE(child<QCheckBox>(w, "chkMoveDir")->isChecked());           // missing key
        EXPECT_EQ(text(w, "txtLinkURL"), "http://me.example/links/");
        EXPECT_EQ(child<QLineEdit>(w, "txtLinkURL")->cursorPosition(), 0) << "the address shows from its beginning";
        EXPECT_EQ(text(w, "txtCurrentDir"), "サーバーに接続していません。");
        // The clear-text password leaves the file once a keyring holds it, and only then.
        EXPECT_EQ(setting("Password"), keyring ? "" : "clear secret");
        type(w, "txtConnectInfo(0)", "  ftp.other.jp ");
        type(w, "txtLinkURL", " http://me.example/new/ ");
        type(w, "txtFolderName", "not saved on close");
        w.close();
    }
    EXPECT_EQ(setting("HostName"), "ftp.other.jp");
    EXPECT_EQ(setting("LinkAddress"), "http://me.example/new/");
    EXPECT_EQ(setting("LinkFolder"), "links");
    EXPECT_EQ(setting("Password"), keyring ? "" : "clear secret");

    // The one-page window shares host, user and password, and has its own folder and name.
    app().mode = core::ModeContext::forMode(1);
    db->exec("INSERT INTO TopGenreMaster (GenreID, GenreName, Sort) VALUES (3, '旅行', 1)");
    UploadTopWindow top;
    EXPECT_EQ(text(top, "txtConnectInfo(0)"), "ftp.other.jp");
    EXPECT_EQ(text(top, "txtConnectInfo(2)"), "clear secret"); // kept for the session
    EXPECT_EQ(text(top, "txtConnectInfo(3)"), "/top");
    EXPECT_EQ(text(top, "txtUploadHtmlName"), "output.html"); // empty keeps the default
    EXPECT_EQ(text(top, "txtLinkURL"), "http://自分のリンク集のURL");
    EXPECT_FALSE(child<QCheckBox>(top, "chkBannerUpload")->isChecked());
    EXPECT_EQ(top.findChild<QWidget*>("txtFolderName"), nullptr);

    // The next start of the program finds it in the keyring, or, without one, still in the file.
    resetFtpPasswordSession();
    UploadWindow again;
    EXPECT_EQ(text(again, "txtConnectInfo(2)"), "clear secret") << "keyring: " << keyring;
    EXPECT_EQ(dir.read("data.ini").find("clear secret") == std::string::npos, keyring);
}

// Without a keyring service the password stays where it was: a clear-text one in data.ini (kept up
// to date there), a typed one for the session. The server panel says so once.
// A first right-click into the link address box opens its menu on the address it shows selected.
TEST_F(ServerPanelTest, ARightClickIntoTheLinkAddressOffersToCopyIt) {
    UploadWindow w;
    w.show();
    click(w, "Command1(1)"); // the server panel
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* box = child<QLineEdit>(w, "txtLinkURL");
    ASSERT_TRUE(box->isVisible());
    box->setText("http://me.example/links/");
    child<QLineEdit>(w, "txtConnectInfo(0)")->setFocus(Qt::OtherFocusReason);
    ASSERT_FALSE(box->hasFocus());
    const auto menu = testing_support::rightClickMenu(box);
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(box->selectedText(), "http://me.example/links/");
    EXPECT_TRUE(testing_support::offers(menu, QKeySequence::Copy));
    EXPECT_TRUE(testing_support::offers(menu, QKeySequence::Cut));
}

TEST_F(ServerPanelTest, WithoutAKeyringThePasswordStaysWhereItWasAndThePanelSaysSoOnce) {
    // No session bus to reach: every keyring call fails at once instead of waiting on D-Bus.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString("unix:path=" + dir.file("no-bus")));
    struct RestoreBus {
        QByteArray value;
        ~RestoreBus() {
            if (value.isNull())
                qunsetenv("DBUS_SESSION_BUS_ADDRESS");
            else
                qputenv("DBUS_SESSION_BUS_ADDRESS", value);
        }
    } restore{bus};
    auto note = [](QWidget& w) {
        auto* l = w.findChild<QLabel*>("lblKeyringNote");
        return l && !l->isHidden() ? l->text().toStdString() : std::string();
    };
    set("Password", "clear secret");
    {
        UploadWindow w;
        w.show();
        if (ftpKeyringAvailable()) GTEST_SKIP() << "a keyring service is reachable here";
        EXPECT_EQ(text(w, "txtConnectInfo(2)"), "clear secret");
        EXPECT_EQ(setting("Password"), "clear secret");
        EXPECT_EQ(note(w), "キーリング（パスワードの保管場所）に接続できないため、FTPパスワードはこれまでどおり data.ini に保存します。");
        type(w, "txtConnectInfo(2)", " new secret ");
        w.close();
    }
    EXPECT_EQ(setting("Password"), "new secret");
    {
        UploadWindow w;
        w.show();
        EXPECT_EQ(text(w, "txtConnectInfo(2)"), "new secret");
        EXPECT_EQ(note(w), ""); // said once
        w.close();
    }
    resetFtpPasswordSession(); // the next start
    {
        UploadWindow w;
        w.show();
        EXPECT_EQ(text(w, "txtConnectInfo(2)"), "new secret");
        w.close();
    }

    resetFtpPasswordSession();
    set("Password", "");
    {
        UploadWindow w;
        w.show();
        EXPECT_EQ(note(w), "キーリング（パスワードの保管場所）に接続できないため、FTPパスワードはこのプログラムを終了するまでしか記憶されません。");
        type(w, "txtConnectInfo(2)", "typed");
        w.close();
    }
    EXPECT_EQ(setting("Password"), ""); // never written out in clear text by this program
    UploadWindow w;
    w.show();
    EXPECT_EQ(text(w, "txtConnectInfo(2)"), "typed");
}

// Without a keyring the user may keep the password in a file of its own in the program folder, told
// plainly that it is not encrypted. Only when asked for, and only ever readable by the user.
TEST_F(ServerPanelTest, WithoutAKeyringThePasswordIsKeptInItsOwnPrivateFileOnlyWhenAskedFor) {
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString("unix:path=" + dir.file("no-bus")));
    struct Restore {
        QByteArray value;
        mode_t mask = ::umask(0); // a careless umask must not widen the file
        ~Restore() {
            ::umask(mask);
            if (value.isNull())
                qunsetenv("DBUS_SESSION_BUS_ADDRESS");
            else
                qputenv("DBUS_SESSION_BUS_ADDRESS", value);
        }
    } restore{bus};
    const std::string kept = dir.file("ftp_password.txt");
    auto mode = [&] { return fs::status(kept).permissions() & fs::perms::mask; };
    auto box = [](QWidget& w) { return w.findChild<QCheckBox*>("chkKeepPassword"); };
    auto note = [](QWidget& w) {
        auto* l = w.findChild<QLabel*>("lblKeyringNote");
        return l && !l->isHidden() ? l->text().toStdString() : std::string();
    };
    // Opens the window as a new start of the program does, sets the box and the password, closes.
    auto session = [&](std::function<void(UploadWindow&)> act) {
        resetFtpPasswordSession();
        UploadWindow w;
        w.show();
        act(w);
        w.close();
    };

    {
        resetFtpPasswordSession();
        UploadWindow w;
        w.show();
        if (ftpKeyringAvailable()) GTEST_SKIP() << "a keyring service is reachable here";
    }
    session([&](UploadWindow& w) {
        ASSERT_TRUE(box(w) && !box(w)->isHidden());
        EXPECT_FALSE(box(w)->isChecked());
        EXPECT_FALSE(w.findChild<QLabel*>("lblKeepPassword")->isHidden());
        EXPECT_EQ(w.findChild<QLabel*>("lblKeepPassword")->text(),
                  "キーリングが使えないため、チェックするとパスワードはプログラムフォルダに"
                  "暗号化せずに保存されます（このユーザーだけが読めます）。");
        type(w, "txtConnectInfo(2)", "typed");
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(fs::exists(kept)) << "never written unless asked for";
    EXPECT_EQ(setting("Password"), "");

    session([&](UploadWindow& w) {
        EXPECT_EQ(text(w, "txtConnectInfo(2)"), "") << "forgotten at the restart";
        box(w)->setChecked(true);
        type(w, "txtConnectInfo(2)", " kept secret ");
    });
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_EQ(mode(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(dir.read("ftp_password.txt"), "kept secret\n");
    EXPECT_EQ(dir.read("data.ini").find("kept secret"), std::string::npos);

    session([&](UploadWindow& w) {
        EXPECT_EQ(text(w, "txtConnectInfo(2)"), "kept secret");
        EXPECT_TRUE(box(w)->isChecked());
        EXPECT_EQ(note(w), "");
        box(w)->setChecked(false);
    });
    EXPECT_FALSE(fs::exists(kept)) << "the choice taken back takes the password with it";

    // A clear-text password of an older settings file moves into the private file when asked.
    set("Password", "clear secret");
    session([&](UploadWindow& w) { box(w)->setChecked(true); });
    EXPECT_EQ(setting("Password"), "");
    EXPECT_EQ(dir.read("ftp_password.txt"), "clear secret\n");

    // One others may read is refused, said so, and left for its owner; a new password replaces it
    // by a file of the user's alone.
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    session([&](UploadWindow& w) {
        EXPECT_EQ(text(w, "txtConnectInfo(2)"), "");
        EXPECT_TRUE(box(w)->isChecked());
        EXPECT_EQ(note(w).rfind("FTPパスワードの保存ファイルを読み込みませんでした。"
                                "このユーザー以外も読み書きできる設定になっています。",
                                0),
                  0u)
            << note(w);
    });
    EXPECT_EQ(dir.read("ftp_password.txt"), "clear secret\n");
    session([&](UploadWindow& w) { type(w, "txtConnectInfo(2)", "new secret"); });
    EXPECT_EQ(mode(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(dir.read("ftp_password.txt"), "new secret\n");
    session([&](UploadWindow& w) {
        EXPECT_EQ(text(w, "txtConnectInfo(2)"), "new secret");
        EXPECT_EQ(note(w), "");
    });
}

// The password file is read only when it is the user's own regular file that no one else may read.
TEST(FtpPasswordFile, OnlyAPrivateRegularFileIsReadAndAWriteLeavesNoOtherCopy) {
    TempFolder dir;
    const std::string path = dir.file("ftp_password.txt");
    struct Case {
        const char* what;
        std::function<void()> make;
        std::optional<std::string> password;
        const char* refusal; // the reason given, nullptr for none
    };
    auto file = [&](const char* bytes, fs::perms mode) {
        return [&dir, &path, bytes, mode] {
            dir.write("ftp_password.txt", bytes);
            fs::permissions(path, mode);
        };
    };
    const fs::perms own = fs::perms::owner_read | fs::perms::owner_write;
    const std::vector<Case> cases = {
        {"none", [] {}, std::nullopt, nullptr},
        {"the user's alone", file("secret\n", own), "secret", nullptr},
        {"group-readable", file("secret\n", own | fs::perms::group_read), std::nullopt, "このユーザー以外も"},
        {"others may write", file("secret\n", own | fs::perms::others_write), std::nullopt, "このユーザー以外も"},
        {"empty", file("", own), std::nullopt, nullptr},
        {"a link to a private file",
         [&] {
             dir.write("elsewhere", "secret\n");
             fs::permissions(dir.file("elsewhere"), own);
             fs::create_symlink(dir.file("elsewhere"), path);
         },
         std::nullopt, "シンボリックリンク"},
        {"a folder", [&] { fs::create_directory(path); }, std::nullopt, "通常のファイルではありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(path);
        c.make();
        const keyring::PasswordFile read = keyring::readPasswordFile(path);
        EXPECT_EQ(read.password, c.password);
        if (c.refusal)
            EXPECT_NE(read.refusal.find(c.refusal), std::string::npos) << read.refusal;
        else
            EXPECT_EQ(read.refusal, "");
        EXPECT_EQ(read.refusal.find("secret"), std::string::npos) << "never shown";
    }

    // A write replaces a wider file by a private one, and takes away what a killed write left.
    fs::remove_all(path);
    dir.write("ftp_password.txt", "old\n");
    fs::permissions(path, own | fs::perms::group_read | fs::perms::others_read);
    dir.write("ftp_password.txt.~a1B2c3", "killed\n");
    ASSERT_TRUE(keyring::writePasswordFile(path, "new"));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::mask, own);
    EXPECT_EQ(keyring::readPasswordFile(path).password, "new");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.starts_with("ftp_password.txt"); }),
              1);
}

TEST_F(ServerPanelTest, HiddenConnectionFieldsShowAStarForEveryCharacter) {
    set("HostName", "h.j");
    set("AccountName", "me");
    set("Password", "pw!");
    const std::array<bool, 3> flags[] = {{true, false, false}, {false, true, false}, {false, false, true}};
    for (const auto& hidden : flags) {
        app().settings.ftpInfo = hidden;
        UploadWindow w;
        w.show();
        for (int i = 0; i < 3; ++i) {
            auto* box = child<QLineEdit>(w, QString("txtConnectInfo(%1)").arg(i).toUtf8().constData());
            const QString value = box->text();
            EXPECT_EQ(box->displayText(), hidden[size_t(i)] ? QString(value.size(), '*') : value) << i;
            EXPECT_EQ(box->isEnabled(), !hidden[size_t(i)]) << i;
        }
        w.close();
    }
}

TEST_F(ServerPanelTest, RefusedLoginIsToldWithTheServersReasonAndTheRunEndsAtTheLinkFolder) {
    UploadWindow w;
    login(w, "wrong");
    child<QCheckBox>(w, "chkMoveDir")->setChecked(false);
    click(w, "cmdConnect");
    ASSERT_FALSE(prompts.boxes().empty());
    EXPECT_TRUE(prompts.last().text.startsWith("ん？何か変？？\n\nログインできませんでした。"))
        << prompts.last().text.toStdString();
    EXPECT_EQ(text(w, "txtCurrentDir"), "サーバーに接続していません。");
    EXPECT_EQ(setting("ConnectMoveDir"), "0");
    EXPECT_TRUE(child<QPushButton>(w, "cmdConnect")->isEnabled());

    // Upload pressed while unconnected, the offer to connect taken with the wrong password: the
    // run goes on to the link folder and ends there.
    multiPageGenres();
    UploadWindow other;
    login(other, "wrong");
    prompts.clear();
    // Connect now; the listing's box; start; this folder.
    prompts.answer(Answer::Ok).answer(Answer::Ok).answer(Answer::Ok).answer(Answer::Yes);
    click(other, "cmdMakeServerData");
    ASSERT_EQ(prompts.boxes().size(), 5u);
    EXPECT_EQ(prompts.boxes()[0].title, "サーバに接続されていません。");
    EXPECT_TRUE(prompts.boxes()[1].text.startsWith("ん？何か変？？"));
    EXPECT_EQ(prompts.boxes()[3].text,
              "サーバーに接続していません。\nこのフォルダにある【assistant】フォルダの中にデータを"
              "アップロードします。\n※【assistant】フォルダが無い場合は、作成します。\n"
              "アップロードを開始してもよろしいですか？");
    EXPECT_EQ(prompts.last().title, "原因不明のエラー");
    EXPECT_EQ(prompts.last().icon, Icon::Error);
    EXPECT_TRUE(prompts.last().text.startsWith(
        "なんらかの原因により、'link'フォルダに移動することができませんでした。\n"));
    EXPECT_TRUE(prompts.last().text.contains("assistant/：")) << prompts.last().text.toStdString();
    EXPECT_TRUE(other.isEnabled());
    EXPECT_FALSE(child<QWidget>(other, "fraProgress")->isVisible());
    EXPECT_EQ(setting("DirPath"), ""); // no remote path was known
    EXPECT_EQ(setting("LinkFolder"), "assistant");
    EXPECT_TRUE(fs::is_empty(server.root()));
}

TEST_F(ServerPanelTest, ConnectReplaysTheInitialFolderAndTheListingWalksFolders) {
    fs::create_directories(server.root() + "public_html/links");
    fs::create_directories(server.root() + "public_html/b dir");
    core::writeFileAtomic(server.root() + "public_html/index.html", "x");
    UploadWindow w;
    login(w, server.password());
    type(w, "txtConnectInfo(3)", "/public_html/links/");
    child<QCheckBox>(w, "chkMoveDir")->setChecked(true);
    click(w, "cmdConnect");
    EXPECT_TRUE(prompts.boxes().empty()) << prompts.last().text.toStdString();
    EXPECT_EQ(text(w, "txtCurrentDir"), "/public_html/links");
    EXPECT_EQ(setting("ConnectMoveDir"), "1");

    click(w, "cmdUpDir");
    EXPECT_EQ(text(w, "txtCurrentDir"), "/public_html");
    EXPECT_EQ(rows(w), (QStringList{"D:b dir", "D:links", "F:index.html"}));
    doubleClickRow(w, "index.html"); // a file row changes nothing
    EXPECT_EQ(text(w, "txtCurrentDir"), "/public_html");
    doubleClickRow(w, "b dir");
    EXPECT_EQ(text(w, "txtCurrentDir"), "/public_html/b dir");
    click(w, "cmdUpDir");
    fs::remove_all(server.root() + "public_html/links"); // gone since the listing was read
    doubleClickRow(w, "links");
    EXPECT_EQ(prompts.last().text, "移動できませんでした。");
    EXPECT_EQ(text(w, "txtCurrentDir"), "/public_html");

    // A piece that is not there stops the replay where it is.
    prompts.clear();
    type(w, "txtConnectInfo(3)", "public_html/nothere/x");
    click(w, "cmdConnect");
    ASSERT_EQ(prompts.boxes().size(), 1u);
    EXPECT_EQ(prompts.last().title, "フォルダ移動の失敗");
    EXPECT_EQ(prompts.last().text,
              "前回のフォルダに移動に失敗しました。\nnothere\nこのフォルダが見つかりませんでした。\n"
              "接続は完了していますので、手動で移動してください。");
    EXPECT_EQ(text(w, "txtCurrentDir"), "/public_html");
}

TEST_F(ServerPanelTest, AFolderEnteredButNotListedIsStillTheOneShownAskedAboutAndRemembered) {
    fs::create_directories(server.root() + "public_html/nolist"); // the test server refuses its listing
    UploadWindow w;
    login(w, server.password());
    type(w, "txtConnectInfo(3)", "public_html");
    child<QCheckBox>(w, "chkMoveDir")->setChecked(true);
    click(w, "cmdConnect");
    ASSERT_EQ(text(w, "txtCurrentDir"), "/public_html");

    doubleClickRow(w, "nolist");
    ASSERT_EQ(prompts.boxes().size(), 1u);
    EXPECT_TRUE(prompts.last().text.startsWith("ん？何か変？？")) << prompts.last().text.toStdString();
    EXPECT_EQ(text(w, "txtCurrentDir"), "/public_html/nolist");
    EXPECT_TRUE(rows(w).isEmpty());

    // The run asks about the folder the session stands in, and keeps it as the next initial one.
    multiPageGenres();
    prompts.clear();
    prompts.answer(Answer::Ok).answer(Answer::Yes);
    click(w, "cmdMakeServerData");
    ASSERT_GE(prompts.boxes().size(), 2u);
    EXPECT_TRUE(prompts.boxes()[1].text.startsWith("/public_html/nolist\n"))
        << prompts.boxes()[1].text.toStdString();
    EXPECT_EQ(setting("DirPath"), "/public_html/nolist");

    // Connecting again replays into it the same way.
    prompts.clear();
    type(w, "txtConnectInfo(3)", "public_html/nolist");
    click(w, "cmdConnect");
    EXPECT_EQ(text(w, "txtCurrentDir"), "/public_html/nolist");
}

TEST_F(ServerPanelTest, AShiftJisFolderNameIsShownReadablyAndEnteredByItsOwnBytes) {
    const std::string sjis = core::toCp932("テスト"); // a folder of an old Japanese server
    fs::create_directories(server.root() + "public_html/" + sjis + "/in");
    UploadWindow w;
    login(w, server.password());
    child<QCheckBox>(w, "chkMoveDir")->setChecked(false);
    click(w, "cmdConnect");
    doubleClickRow(w, "public_html");
    EXPECT_EQ(rows(w), (QStringList{"D:テスト"}));
    doubleClickRow(w, "テスト");
    EXPECT_TRUE(prompts.boxes().empty()) << prompts.last().text.toStdString();
    EXPECT_EQ(text(w, "txtCurrentDir"), "/public_html/テスト");
    EXPECT_EQ(rows(w), (QStringList{"D:in"}));

    // The folder as the box showed it is found again when connecting next time.
    type(w, "txtConnectInfo(3)", "/public_html/テスト/in");
    child<QCheckBox>(w, "chkMoveDir")->setChecked(true);
    click(w, "cmdConnect");
    EXPECT_TRUE(prompts.boxes().empty()) << prompts.last().text.toStdString();
    EXPECT_EQ(text(w, "txtCurrentDir"), "/public_html/テスト/in");
}

// The SHA-256 fingerprint of a certificate file as openssl prints it ("AB:CD:…").
std::string opensslFingerprint(const std::string& pem) {
    std::string out;
    if (FILE* p = ::popen(("openssl x509 -noout -fingerprint -sha256 -in '" + pem + "'").c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    const size_t eq = out.find('=');
    out = eq == std::string::npos ? std::string() : out.substr(eq + 1);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

TEST_F(ServerPanelTest, AServerCertificateThatCannotBeVerifiedIsAskedAboutBeforeAnyPasswordGoes) {
    TempFolder certs;
    const std::string log = certs.file("commands.log");
    auto received = [&] {
        return QString::fromStdString(core::readFileBytes(log).value_or("")).split('\n', Qt::SkipEmptyParts);
    };
    auto tls =
        std::make_unique<FtpServer>(testing_support::FtpServerOptions{true, certs.file("a.pem"), log, 0});
    ASSERT_TRUE(tls->running());
    const int port = tls->port();
    fs::create_directories(tls->root() + "public_html");
    const std::string fingerprint = opensslFingerprint(certs.file("a.pem"));
    ASSERT_EQ(fingerprint.size(), 95u) << fingerprint;
    const std::string store = dir.file("data/ftp_trusted.txt");

    UploadWindow w;
    w.show();
    click(w, "Command1(1)");
    type(w, "txtConnectInfo(0)", tls->host());
    type(w, "txtConnectInfo(1)", tls->user());
    type(w, "txtConnectInfo(2)", tls->password());
    // Set to move to the remembered folder, which a connection never made cannot do.
    type(w, "txtConnectInfo(3)", "/public_html");
    child<QCheckBox>(w, "chkMoveDir")->setChecked(true);

    // Refused: the server has seen nothing but the start of TLS, and no connection stays.
    prompts.answer(Answer::No).answer(Answer::Ok); // the question; what came of it
    click(w, "cmdConnect");
    ASSERT_EQ(prompts.boxes().size(), 2u) << prompts.last().text.toStdString();
    const auto& question = prompts.boxes()[0];
    EXPECT_EQ(question.title, "サーバー証明書の確認");
    EXPECT_EQ(question.icon, Icon::Warning);
    EXPECT_EQ(question.buttons, Buttons::YesNo);
    for (const QString& part : {QString("127.0.0.1:%1").arg(port), QString("CN = ftp.test.example"),
                                QString::fromStdString(fingerprint), QString("理由：自己署名の証明書です")})
        EXPECT_TRUE(question.text.contains(part))
            << part.toStdString() << " in " << question.text.toStdString();
    EXPECT_EQ(prompts.boxes()[1].title, "サーバー証明書の確認");
    EXPECT_EQ(prompts.boxes()[1].text, "証明書を信頼しなかったため、サーバーに接続しませんでした。");
    EXPECT_FALSE(received().contains("USER")) << received().join(",").toStdString();
    EXPECT_FALSE(received().contains("PASS")) << received().join(",").toStdString();
    EXPECT_EQ(text(w, "txtCurrentDir"), "サーバーに接続していません。");
    EXPECT_FALSE(fs::exists(store));

    // Trusted: kept for this host and port, and the window logs in over TLS.
    child<QCheckBox>(w, "chkMoveDir")->setChecked(false);
    prompts.clear();
    prompts.answer(Answer::Yes);
    click(w, "cmdConnect");
    ASSERT_EQ(prompts.boxes().size(), 1u) << prompts.last().text.toStdString();
    EXPECT_EQ(text(w, "txtCurrentDir"), "/");
    EXPECT_EQ(rows(w), (QStringList{"D:public_html"}));
    const QStringList afterTrust = received();
    ASSERT_TRUE(afterTrust.contains("PASS"));
    EXPECT_EQ(afterTrust.mid(afterTrust.lastIndexOf("USER") - 1, 1), QStringList{"AUTH"})
        << afterTrust.join(",").toStdString();
    const std::string stored = dir.read("data/ftp_trusted.txt");
    EXPECT_NE(stored.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << stored;
    EXPECT_NE(stored.find(fingerprint), std::string::npos) << stored;

    // The next window connects without asking.
    prompts.clear();
    {
        UploadWindow again;
        again.show();
        click(again, "Command1(1)");
        type(again, "txtConnectInfo(0)", tls->host());
        type(again, "txtConnectInfo(1)", tls->user());
        type(again, "txtConnectInfo(2)", tls->password());
        child<QCheckBox>(again, "chkMoveDir")->setChecked(false);
        click(again, "cmdConnect");
        EXPECT_TRUE(prompts.boxes().empty()) << prompts.last().text.toStdString();
        EXPECT_EQ(rows(again), (QStringList{"D:public_html"}));
    }

    // The same host and port with another certificate: asked again, as a change, before any login.
    tls.reset();
    fs::remove(log);
    tls =
        std::make_unique<FtpServer>(testing_support::FtpServerOptions{true, certs.file("b.pem"), log, port});
    ASSERT_TRUE(tls->running());
    ASSERT_EQ(tls->port(), port);
    type(w, "txtConnectInfo(1)", tls->user());
    type(w, "txtConnectInfo(2)", tls->password());
    prompts.clear();
    prompts.answer(Answer::No).answer(Answer::Ok);
    click(w, "cmdConnect");
    ASSERT_EQ(prompts.boxes().size(), 2u) << prompts.last().text.toStdString();
    EXPECT_EQ(prompts.boxes()[0].title, "サーバー証明書の確認");
    EXPECT_TRUE(prompts.boxes()[0].text.contains("変わっています")) << prompts.boxes()[0].text.toStdString();
    EXPECT_TRUE(
        prompts.boxes()[0].text.contains(QString::fromStdString(opensslFingerprint(certs.file("b.pem")))));
    EXPECT_FALSE(received().contains("PASS")) << received().join(",").toStdString();
    EXPECT_EQ(dir.read("data/ftp_trusted.txt"), stored); // the refused one is not kept
}

TEST_F(ServerPanelTest, MultiPageRunThroughTheWindow) {
    multiPageGenres();
    dir.write("KRImages/hangup.gif", "H"); // the server drops the line on this one
    dir.write("KRImages/refused.gif", "R"); // refuses this one
    dir.write("KRImages/slow.gif", "S");   // and holds the run for a while on this one
    UploadWindow w;
    login(w, server.password());
    click(w, "cmdConnect");
    type(w, "txtFolderName", " links ");
    child<QCheckBox>(w, "chkBannerUpload")->setChecked(true);
    child<QCheckBox>(w, "chkSiteCaptureUpload")->setChecked(false);
    prompts.answer(Answer::Ok).answer(Answer::Yes).answer(Answer::No);
    // The window goes on handling events during the run and shows the progress as it goes, in
    // readable text: the controls are disabled, the progress panel is not.
    QStringList seen;
    bool greyed = false, controlsLive = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* progress = w.findChild<QPlainTextEdit*>("txtProgress");
        if (!progress || !progress->isVisible()) return;
        seen << progress->toPlainText();
        greyed |= !progress->isEnabled() || !w.findChild<QWidget*>("fraProgress")->isEnabled();
        for (const char* name : {"cmdMakeServerData", "cmdConnect", "Command1(0)", "txtFolderName"})
            controlsLive |= w.findChild<QWidget*>(name)->isEnabled();
    });
    watch.start(50);
    click(w, "cmdMakeServerData");
    watch.stop();
    EXPECT_TRUE(seen.contains(
        "アップロードを開始します。\n\n【HMLファイル】をアップロードが完了しました。\n\n【バナー画像】の"
        "アップロードを開始します。\n4件中 4 番目をアップロードしています。"))
        << seen.join("|").toStdString();
    EXPECT_FALSE(greyed);
    EXPECT_FALSE(controlsLive);

    ASSERT_EQ(prompts.boxes().size(), 4u);
    EXPECT_EQ(prompts.boxes()[0].title, "アップロード確認");
    EXPECT_EQ(prompts.boxes()[2].title, "画像ファイルのアップロード方法");
    EXPECT_EQ(prompts.last().title, "アップロード完了");
    EXPECT_EQ(prompts.last().icon, Icon::Warning); // one file did not go: not reported as done
    EXPECT_TRUE(prompts.last().text.contains("hangup.gif：")) << prompts.last().text.toStdString();
    EXPECT_TRUE(prompts.last().text.contains(
        "\nrefused.gif：サーバーがファイルの受け取りを拒否しました。（553 Quota exceeded, file not stored.）\n"))
        << prompts.last().text.toStdString();

    EXPECT_NE(remote("links/travel.html").find(core::toCp932("旅行")), std::string::npos);
    EXPECT_EQ(remote("links/kr_linkmap.html").substr(0, 9), "<!DOCTYPE");
    EXPECT_EQ(remote("links/KRImages/img1.gif"), "GIF");
    EXPECT_FALSE(fs::exists(server.root() + "links/kr_sc"));
    EXPECT_EQ(text(w, "txtCurrentDir"), "/");
    EXPECT_EQ(rows(w), (QStringList{"D:links"}));
    EXPECT_TRUE(w.isEnabled());
    EXPECT_TRUE(child<QWidget>(w, "cmdMakeServerData")->isEnabled());
    EXPECT_TRUE(child<QWidget>(w, "Command1(0)")->isEnabled());
    EXPECT_FALSE(child<QWidget>(w, "fraProgress")->isVisible());
    EXPECT_TRUE(
        child<QPlainTextEdit>(w, "txtProgress")->toPlainText().endsWith("\n\nアップロードが完了しました。"));
    EXPECT_EQ(setting("DirPath"), "/");
    EXPECT_EQ(setting("LinkFolder"), "links");
    EXPECT_EQ(setting("BannerUpload"), "1");
    EXPECT_EQ(setting("SiteCaptureUpload"), "0");
    EXPECT_EQ(dir.read("data/backup.dat"), core::backupDatFiller() + "\r\n");

    // Unconnected windows ask first; Cancel ends the run.
    UploadWindow other;
    other.show();
    prompts.clear();
    prompts.answer(Answer::Cancel);
    click(other, "cmdMakeServerData");
    ASSERT_EQ(prompts.boxes().size(), 1u);
    EXPECT_EQ(prompts.last().text, "サーバに接続されていません。\n今、接続を行いますか？");
}

TEST_F(ServerPanelTest, OnePageRunChecksTheFileNameAndSendsItAsTyped) {
    app().mode = core::ModeContext::forMode(1);
    db->exec("INSERT INTO TopGenreMaster (GenreID, GenreName, Sort) VALUES (3, '旅行', 1)");
    db->exec("INSERT INTO TopSiteMaster (LinkID, GenreID, SiteName, SiteURL, Sort, Checked, View) VALUES"
             " (1, 3, 'A', 'http://a.example/', 1, -1, -1)");
    dir.write("BasePage_top.html", "<html><body>[++Genre_3++]</body></html>");
    UploadTopWindow w;
    login(w, server.password());
    click(w, "cmdConnect");

    type(w, "txtUploadHtmlName", "1links.html");
    prompts.answer(Answer::Ok);
    click(w, "cmdMakeServerData");
    EXPECT_EQ(prompts.last().title, "ファイル名を正しくセットしてください。");
    EXPECT_TRUE(fs::is_empty(server.root()));

    prompts.clear();
    type(w, "txtUploadHtmlName", " Links.HTML ");
    child<QCheckBox>(w, "chkBannerUpload")->setChecked(false);
    prompts.answer(Answer::Ok);
    click(w, "cmdMakeServerData");
    EXPECT_EQ(prompts.last().text, "アップロードが完了しました。");
    EXPECT_NE(remote("Links.HTML").find("http://a.example/"), std::string::npos);
    EXPECT_EQ(setting("UploadHtmlName"), "Links.HTML");
    EXPECT_EQ(setting("DirPath_top"), "/");
    EXPECT_EQ(setting("BannerUpload_top"), "0");
    w.close();

    // Unconnected, the offer to connect taken with a wrong password: the failed connection is told
    // once, by the listing, and the run ends with what could not be sent.
    UploadTopWindow other;
    login(other, "wrong");
    child<QCheckBox>(other, "chkMoveDir")->setChecked(false);
    child<QCheckBox>(other, "chkBannerUpload")->setChecked(false);
    prompts.clear();
    // Connect now; the listing's box; start; the closing box.
    prompts.answer(Answer::Ok).answer(Answer::Ok).answer(Answer::Ok).answer(Answer::Ok);
    click(other, "cmdMakeServerData");
    QStringList texts;
    for (const auto& b : prompts.boxes())
        texts << b.text.left(20);
    ASSERT_EQ(prompts.boxes().size(), 4u) << texts.join("|").toStdString();
    EXPECT_TRUE(prompts.boxes()[1].text.startsWith("ん？何か変？？"));
    EXPECT_EQ(prompts.last().title, "アップロード完了");
    EXPECT_TRUE(prompts.last().text.contains("Links.HTML：")) << prompts.last().text.toStdString();
    EXPECT_EQ(text(other, "txtCurrentDir"), "サーバーに接続していません。");
    EXPECT_TRUE(other.isEnabled());
}

} // namespace

namespace {

// Tab goes through the server panel as it is laid out: the connection column top to bottom, then
// the names, the choices and the link. The password-file offer, shown only where no keyring answers,
// is hidden here so that the order does not depend on the machine.
TEST_F(ServerPanelTest, TabMovesThroughTheServerPanelInOrder) {
    auto check = [&](QWidget& w, const std::vector<std::string>& expected) {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        click(w, "Command1(1)");
        for (const char* name : {"chkKeepPassword", "lblKeepPassword"})
            child<QWidget>(w, name)->hide();
        child<QWidget>(w, "txtConnectInfo(0)")->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(testing_support::tabStops(expected.size()), expected) << w.objectName().toStdString();
        w.close();
    };
    {
        UploadWindow w;
        check(w, {"txtConnectInfo(1)", "txtConnectInfo(2)", "txtConnectInfo(3)", "chkMoveDir", "cmdConnect",
                  "cmdUpDir", "txtCurrentDir", "msgDirList", "txtFolderName", "txtLinkMap", "chkBannerUpload",
                  "chkSiteCaptureUpload", "cmdMakeServerData", "txtLinkURL", "cmdOpenLink"});
    }
    app().mode = core::ModeContext::forMode(1);
    db->exec("INSERT INTO TopGenreMaster (GenreID, GenreName, Sort) VALUES (3, '旅行', 1)");
    {
        UploadTopWindow w;
        check(w, {"txtConnectInfo(1)", "txtConnectInfo(2)", "txtConnectInfo(3)", "chkMoveDir", "cmdConnect",
                  "cmdUpDir", "txtCurrentDir", "msgDirList", "txtUploadHtmlName", "chkBannerUpload",
                  "cmdMakeServerData", "txtLinkURL", "cmdOpenLink"});
    }
    EXPECT_TRUE(prompts.boxes().empty()) << prompts.last().text.toStdString();
}

} // namespace
