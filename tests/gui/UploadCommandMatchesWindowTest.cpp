// korvane-cli upload against the upload window's own run: one fixture in two program folders, each
// sent to a real FTP server of its own, the one by the window's server panel with the answers a
// person gives it, the other by the command with --yes. The servers and the upload logs must end
// up the same, twice: the first run and a second one after changes.
#include "core/Database.h"
#include "core/IniFile.h"
#include "core/Startup.h"
#include "core/TextCodec.h"
#include "ftp/FtpServer.h"
#include "gui/App.h"
#include "gui/FtpPassword.h"
#include "gui/UploadWindow.h"
#include "publish/UploadRun.h"
#include "publish/UploadSteps.h"
#include "support/ProgramStart.h"
#include "support/ScriptedPrompter.h"
#include "support/TempFolder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace gui;
using testing_support::FtpServer;
using testing_support::ScriptedPrompter;
using testing_support::TempFolder;
namespace fs = std::filesystem;

namespace {

// Every file below a server's root with its bytes.
std::map<std::string, std::string> tree(const std::string& root) {
    // Keys are paths relative to the root. Folders map to "<folder>" and unreadable files to "?",
    // so comparing two maps compares both the layout and the bytes.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out[fs::relative(e.path(), root).string()] =
            e.is_regular_file() ? core::readFileBytes(e.path()).value_or("?") : "<folder>";
    return out;
}

// Each side has its own FTP server and program folder; the only difference is how each one gets
// its password and its answers.
class UploadCommandMatchesWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(windowServer.running());
        ASSERT_TRUE(commandServer.running());
        // Cleared on both sides of each test, so a password typed in one test is not reused by the
        // window in the next.
        resetFtpPasswordSession();
        // The window's folder is set up by startProgram. The command's folder gets the programs,
        // the database and a copy of the built korvane-cli binary.
        ASSERT_TRUE(testing_support::startProgram(windowDir, 0));
        commandDir.installPrograms(false);
        commandDir.installDatabase();
        fs::copy_file(KORVANE_CLI_PATH, commandDir.file("korvane-cli"));
        // The same stale banner is placed on both servers, so its deletion can be compared side by
        // side.
        for (auto* s : {&windowServer, &commandServer}) {
            // A banner sent earlier under another extension, which the run deletes.
            fs::create_directories(s->root() + "public_html/links/KRImages");
            core::writeFileAtomic(s->root() + "public_html/links/KRImages/img1.jpg", "old jpeg");
        }
        fixture(windowDir, windowServer);
        fixture(commandDir, commandServer);
    }
    void TearDown() override { resetFtpPasswordSession(); }

    // Writes identical genres, sites, base page and settings into one folder. Only the host, the
    // account and, for the command, the password point it at its own server.
    void fixture(const TempFolder& dir, const FtpServer& server) {
        auto db = core::Database::open(dir.file("link.mdb"));
        db->exec(
            "INSERT INTO TGenreMaster (GenreID, GenreName, HtmlName, Sort) VALUES (3, '旅行', 'travel', 1),"
            " (4, '料理', 'food', 2), (5, '非公開', '', 3)");
        // Site 2 has Checked 0 while sites 1 and 3 have -1; the later change renames site 2.
        db->exec("INSERT INTO TSiteMaster (LinkID, GenreID, SiteName, SiteURL, Sort, Checked, View, Comment) "
                 "VALUES"
                 " (1, 3, '旅の宿', 'http://a.example/', 1, -1, -1, 'ひとこと'),"
                 " (2, 3, '山の宿', 'http://b.example/', 2, 0, -1, ''),"
                 " (3, 4, '台所', 'http://c.example/', 1, -1, -1, '')");
        dir.write("BasePage.html",
                  "<html><body>[++Title++]\r\n[++GenreList++]\r\n[++SiteList++]</body></html>\r\n");
        const std::string ini = dir.file("data.ini");
        core::writeSetting(ini, "CreatePage_Section", "SiteView", "3");
        core::writeSetting(ini, "CreatePage_Section", "SougoKakuninText", "1");
        for (const auto& [key, value] : std::map<std::string, std::string>{{"HostName", server.host()},
                                                                           {"AccountName", server.user()},
                                                                           {"ConnectMoveDir", "1"},
                                                                           {"DirPath", "/public_html"},
                                                                           {"LinkFolder", "links"},
                                                                           {"BannerUpload", "1"},
                                                                           {"SiteCaptureUpload", "1"}})
            core::writeSetting(ini, publish::kFtpSection, key, value);
        // Only the command reads the password from the file; the window's is typed.
        if (&dir == &commandDir) core::writeSetting(ini, publish::kFtpSection, "Password", server.password());
        // The capture goes under kr_sc and the banners under KRImages, which the run sends to the
        // server's links folder.
        images(
            dir,
            {{"KRImages/img1.gif", "GIF-1"}, {"KRImages/img2.png", "PNG-2"}, {"kr_sc/krsc1.jpg", "capture"}});
    }

    // The same bytes and the same time in both folders, as the upload log keeps the time.
    void images(const TempFolder& dir, const std::map<std::string, std::string>& files) {
        // Every file gets the same stamp in both folders; otherwise the times kept in the two
        // upload logs would differ.
        for (const auto& [name, bytes] : files) {
            dir.write(name, bytes);
            fs::last_write_time(dir.file(name), stamp);
        }
    }
    // Renames site 2 and rewrites img2.png with the current stamp, which the test has moved an
    // hour forward, so only that banner counts as changed.
    void change(const TempFolder& dir) {
        core::Database::open(dir.file("link.mdb"))
            ->exec("UPDATE TSiteMaster SET SiteName = '海の宿' WHERE LinkID = 2");
        images(dir, {{"KRImages/img2.png", "PNG-2 changed"}});
    }

    // The server panel shown, the password typed, connect pressed.
    static void connectWindow(UploadWindow& w, const FtpServer& server) {
        // The window must be shown and the Command1(1) button clicked to open the server panel
        // before its boxes and connect button are used.
        w.show();
        QTest::mouseClick(w.findChild<QPushButton*>("Command1(1)"), Qt::LeftButton);
        w.findChild<QLineEdit*>("txtConnectInfo(2)")->setText(QString::fromStdString(server.password()));
        QTest::mouseClick(w.findChild<QPushButton*>("cmdConnect"), Qt::LeftButton);
    }
    void runWindow() {
        // The prompter records every message box and gives the queued answers in order; a box with
        // no answer queued still counts.
        ScriptedPrompter prompts;
        UploadWindow w;
        connectWindow(w, windowServer);
        // Any box after connecting means the connection failed; its text is printed.
        ASSERT_TRUE(prompts.boxes().empty()) << prompts.last().text.toStdString();
        ASSERT_EQ(w.findChild<QLineEdit*>("txtCurrentDir")->text(), "/public_html");
        // Start; this folder; only the changed banners; only the changed captures.
        prompts.answer(Answer::Ok).answer(Answer::Yes).answer(Answer::No).answer(Answer::No);
        QTest::mouseClick(w.findChild<QPushButton*>("cmdMakeServerData"), Qt::LeftButton);
        // There are four answered questions plus the closing box that reports the upload done.
        ASSERT_EQ(prompts.boxes().size(), 5u);
        EXPECT_EQ(prompts.last().text, "アップロードが完了しました。");
        w.close();
    }
    int runCommand() {
        // The bus address points at a socket that does not exist, so keyring calls fail at once
        // instead of waiting. The password comes from data.ini, and stderr goes to err.txt so
        // failures can be printed.
        const std::string cmd = "cd '" + commandDir.path() +
                                "' && DBUS_SESSION_BUS_ADDRESS=unix:path=" + commandDir.file("no-bus") +
                                " ./korvane-cli upload --yes 2>'" + commandDir.file("err.txt") + "'";
        // std::system returns a wait status; WEXITSTATUS takes the command's exit code out of it.
        return WEXITSTATUS(std::system(cmd.c_str()));
    }
    // Compares the server contents, the two data files the run writes, and the FTP settings each
    // side saved back to data.ini.
    void expectTheSame(const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(tree(commandServer.root()), tree(windowServer.root()));
        EXPECT_EQ(commandDir.read("data/updatelog.dat"), windowDir.read("data/updatelog.dat"));
        EXPECT_EQ(commandDir.read("data/backup.dat"), windowDir.read("data/backup.dat"));
        for (const char* key :
             {"DirPath", "LinkFolder", "BannerUpload", "SiteCaptureUpload", "ConnectMoveDir"})
            EXPECT_EQ(core::readSetting(commandDir.file("data.ini"), publish::kFtpSection, key, 4096),
                      core::readSetting(windowDir.file("data.ini"), publish::kFtpSection, key, 4096))
                << key;
    }

    // The servers are declared first and so outlive the folders. The stamp starts a day in the
    // past so that moving it an hour forward still stays behind the clock.
    FtpServer windowServer, commandServer;
    TempFolder windowDir, commandDir;
    fs::file_time_type stamp = fs::file_time_type::clock::now() - std::chrono::hours(24);
};

TEST_F(UploadCommandMatchesWindowTest, TheCommandSendsAndLogsWhatTheWindowDoes) {
    runWindow();
    EXPECT_EQ(runCommand(), 0) << commandDir.read("err.txt");
    expectTheSame("first run");
    ASSERT_TRUE(fs::exists(windowServer.root() + "public_html/links/travel.html"));
    // The stale img1.jpg is removed from the server and logged with an upload size of 0.
    EXPECT_FALSE(fs::exists(windowServer.root() + "public_html/links/KRImages/img1.jpg"));
    EXPECT_EQ(core::readSetting(windowDir.file("data/updatelog.dat"), "img1.jpg", "UpFileSize", 64), "0");

    // A changed site and banner, and a capture gone from the server since.
    stamp += std::chrono::hours(1);
    change(windowDir);
    change(commandDir);
    // img1.gif is overwritten only on the server while staying unchanged locally. The capture is
    // removed from the server while staying unchanged locally. The expectations below show the
    // first is left alone and the second is sent again.
    for (auto* s : {&windowServer, &commandServer}) {
        fs::remove(s->root() + "public_html/links/kr_sc/krsc1.jpg");
        core::writeFileAtomic(s->root() + "public_html/links/KRImages/img1.gif", "left alone when unchanged");
    }
    runWindow();
    EXPECT_EQ(runCommand(), 0) << commandDir.read("err.txt");
    expectTheSame("second run");
    EXPECT_EQ(core::readFileBytes(windowServer.root() + "public_html/links/KRImages/img1.gif"),
              "left alone when unchanged");
    EXPECT_EQ(core::readFileBytes(windowServer.root() + "public_html/links/KRImages/img2.png"),
              "PNG-2 changed");
    EXPECT_EQ(core::readFileBytes(windowServer.root() + "public_html/links/kr_sc/krsc1.jpg"), "capture");
}

// A remembered folder the server no longer has: the window stays where it got to and says so, the
// command says the same and sends nothing.
TEST_F(UploadCommandMatchesWindowTest, AMissingRememberedFolderIsToldInTheSameWords) {
    // Both folders remember a subfolder that neither server has.
    for (const TempFolder* dir : {&windowDir, &commandDir})
        core::writeSetting(dir->file("data.ini"), publish::kFtpSection, "DirPath", "/public_html/gone");
    // Both sides must show the same title and text, taken from this one source.
    const publish::RunText box = publish::folderNotFound("gone");
    {
        ScriptedPrompter prompts;
        UploadWindow w;
        connectWindow(w, windowServer);
        // Connecting gives exactly one warning box. The current folder stays at /public_html, the
        // last part of the path that was found.
        ASSERT_EQ(prompts.boxes().size(), 1u);
        EXPECT_EQ(prompts.last().icon, Icon::Warning);
        EXPECT_EQ(prompts.last().title.toStdString(), box.title);
        EXPECT_EQ(prompts.last().text.toStdString(), box.text);
        EXPECT_EQ(w.findChild<QLineEdit*>("txtCurrentDir")->text(), "/public_html");
        w.close();
    }
    // Exit code 1, and stderr holds the same title and text followed by the line saying the
    // command uploaded nothing.
    EXPECT_EQ(runCommand(), 1);
    const std::string err = commandDir.read("err.txt");
    EXPECT_NE(err.find(box.title + "\n" + box.text + "\n\nコマンドはアップロードを行いませんでした。"),
              std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(commandServer.root() + "public_html/links/travel.html"));
    // Neither side overwrites the remembered path with the folder it stopped in.
    for (const TempFolder* dir : {&windowDir, &commandDir})
        EXPECT_EQ(core::readSetting(dir->file("data.ini"), publish::kFtpSection, "DirPath", 4096),
                  "/public_html/gone");
}

} // namespace
