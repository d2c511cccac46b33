/*
 * Runs the multi-page and one-page uploads against a local FtpServer, with PublishFixture
 * supplying a data folder (dir) and a database (db). SetUp connects the session and writes a base
 * page, genres, sites, two banners and a capture; multiJob then builds a job whose listing is the
 * server's root at that moment. Each test runs a job with a progress callback that records every
 * text, then checks the files under the server's root, the update log in data/updatelog.dat,
 * backup.dat and the returned UploadReport.
 */
#include "publish/UploadRun.h"

#include "core/IniFile.h"
#include "core/Startup.h"
#include "ftp/FtpServer.h"
#include "publish/LinkMap.h"
#include "publish/PageSet.h"
#include "publish/PublishFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using publish::UploadReport;
using testing_support::FtpServer;
namespace fs = std::filesystem;

namespace {

class UploadRunTest : public publish_test::PublishFixture {
  protected:
    void SetUp() override {
        PublishFixture::SetUp();
        // The server member is built with the fixture, so by SetUp it has already started or
        // failed.
        ASSERT_TRUE(server.running());
        ASSERT_TRUE(ftp.connect("127.0.0.1", server.user(), server.password(), server.port()));
        dir.write("BasePage.html", "<html><body>[++Title++]\r\n[++SiteList++]</body></html>\r\n");
        dir.write("data/backup.dat", "x");
        genre(3, "ゲーム", "game");
        genre(4, "音楽", "music");
        sites(3, 2);
        sites(4, 1);
        dir.write("KRImages/img1.jpg", "jpeg-1");
        dir.write("KRImages/img2.gif", "gif-2");
        dir.write("kr_sc/krsc1.jpg", "capture-1");
    }

    // The fixed stamp lets the sent pages be compared with a page set built from the same stamp.
    publish::MultiPageUpload multiJob() {
        publish::MultiPageUpload job;
        job.folder = dir.path();
        job.bannerFolderName = "KRImages";
        job.stamp = *publish::stampFromIso("2024-05-06 07:08:09");
        job.base = *publish::readBaseFile(dir.file("BasePage.html"));
        job.linkFolder = "assistant";
        job.banners = true;
        job.captures = true;
        // The listing is read now, so a test that changes the server afterwards must read it
        // again, as the banner test does.
        job.listing = *ftp.list();
        return job;
    }
    // Every progress text is kept in order for the checks on the run's messages.
    UploadReport run(const publish::MultiPageUpload& job) {
        return publish::runMultiPageUpload(ftp, job, [this](const std::string& t) { progress.push_back(t); });
    }
    std::string remote(const std::string& relative) {
        auto b = core::readFileBytes(server.root() + relative);
        // The "<missing>" marker makes an absent file show plainly in a failed comparison.
        return b ? *b : "<missing>";
    }
    std::string log(const std::string& file, const char* key) {
        return core::readSetting(dir.file("data/updatelog.dat"), file, key, 64);
    }

    FtpServer server;
    publish::FtpSession ftp;
    std::vector<std::string> progress;
};

TEST_F(UploadRunTest, MultiPageRunMakesTheLinkFolderAndSendsPagesMapBannersAndCaptures) {
    const UploadReport r = run(multiJob());
    EXPECT_EQ(r.outcome, UploadReport::Outcome::Done);
    EXPECT_TRUE(r.failed.empty()) << r.failed.front();
    ASSERT_TRUE(fs::is_directory(server.root() + "assistant"));

    // Exactly the bytes korvane-cli writes: the same page set.
    publish::MultiPageSet expected(*db, dir.path(), "KRImages", {},
                                   *publish::stampFromIso("2024-05-06 07:08:09"),
                                   *publish::readBaseFile(dir.file("BasePage.html")));
    for (const auto& g : expected.genres())
        EXPECT_EQ(remote("assistant/" + g.fileName()), publish::pageBytes(expected.genrePage(g)))
            << g.fileName();
    // The genre name reaches the page in CP932.
    EXPECT_NE(remote("assistant/game.html").find(core::toCp932("ゲーム")), std::string::npos);
    EXPECT_EQ(remote("assistant/kr_linkmap.html"), publish::pageBytes(expected.linkMap()));
    EXPECT_EQ(remote("assistant/KRImages/img1.jpg"), "jpeg-1");
    EXPECT_EQ(remote("assistant/KRImages/img2.gif"), "gif-2");
    EXPECT_EQ(remote("assistant/kr_sc/krsc1.jpg"), "capture-1");

    // Back where it started; the work file holds no page; the log knows what was sent.
    EXPECT_EQ(ftp.currentDir(), "/");
    EXPECT_TRUE(publish::hasFolder(r.listing, "assistant"));
    EXPECT_EQ(dir.read("data/backup.dat"), core::backupDatFiller() + "\r\n");
    // "6" is the byte length of "jpeg-1"; the update time is the local file's time as fileTimeText
    // formats it.
    EXPECT_EQ(log("img1.jpg", "UpFileSize"), "6");
    EXPECT_EQ(log("img1.jpg", "UpDatetime"), publish::fileTimeText(dir.file("KRImages/img1.jpg")));
    // "9" is the byte length of "capture-1".
    EXPECT_EQ(log("krsc1.jpg", "UpFileSize"), "9");

    // The progress texts of the run, in order.
    auto seen = [&](const std::string& t) {
        return std::find(progress.begin(), progress.end(), t) != progress.end();
    };
    EXPECT_TRUE(
        seen("アップロードを開始します。\n\n【HMLファイル】をアップロードしています。\n＊＊＊＊＊＊"));
    EXPECT_TRUE(seen("【リンクマップ】の作成とアップロードを行っています。\n\n【HMLファイル】のアップロードが"
                     "完了しました。＊＊＊"));
    EXPECT_TRUE(
        seen("アップロードを開始します。\n\n【HMLファイル】をアップロードが完了しました。\n\n【バナー画像】の"
             "アップロードを開始します。\n2件中 2 番目をアップロードしています。"));
    // r.progress holds the last text of the run.
    EXPECT_EQ(r.progress, "アップロードを開始します。\n\n【HMLファイル】をアップロードが完了しました。\n\n"
                          "【サイトキャプチャ画像】のアップロードが完了しました。");
}

TEST_F(UploadRunTest, UnchangedBannersAreSkippedAndStaleCopiesUnderAnotherExtensionDeleted) {
    auto job = multiJob();
    ASSERT_EQ(run(job).outcome, UploadReport::Outcome::Done);

    // Marks on the server show which files the second run sends again.
    core::writeFileAtomic(server.root() + "assistant/KRImages/img1.jpg", "server copy");
    core::writeFileAtomic(server.root() + "assistant/KRImages/img2.gif", "server copy");
    core::writeFileAtomic(server.root() + "assistant/KRImages/img1.png", "stale");
    core::writeFileAtomic(server.root() + "assistant/kr_sc/krsc1.png", "not stale: captures keep theirs");
    fs::remove(server.root() + "assistant/kr_sc/krsc1.jpg");
    dir.write("KRImages/img2.gif", "gif-2 changed");
    // A log entry for img1.png under the banner folder.
    core::writeSetting(dir.file("data/updatelog.dat"), "img1.png", "UpFileSize", "5");

    job.listing = *ftp.list();
    const UploadReport r = run(job);
    EXPECT_TRUE(r.failed.empty());
    // img1.jpg is unchanged locally, so the server's different copy stays.
    EXPECT_EQ(remote("assistant/KRImages/img1.jpg"), "server copy"); // unchanged: not sent
    EXPECT_EQ(remote("assistant/KRImages/img2.gif"), "gif-2 changed");
    // img1.png shares img1.jpg's stem under another extension, so it is deleted and both its log
    // values become "0".
    EXPECT_FALSE(fs::exists(server.root() + "assistant/KRImages/img1.png"));
    EXPECT_EQ(log("img1.png", "UpFileSize"), "0");
    EXPECT_EQ(log("img1.png", "UpDatetime"), "0");
    // The capture missing from the listing is sent again, while the .png beside it is left alone.
    EXPECT_EQ(remote("assistant/kr_sc/krsc1.jpg"), "capture-1"); // gone from the server: sent again
    EXPECT_TRUE(fs::exists(server.root() + "assistant/kr_sc/krsc1.png"));

    // Send-all sends the unchanged file too.
    job.listing = *ftp.list();
    // bannersAll sends unchanged banners too, overwriting the marked copy.
    job.bannersAll = true;
    run(job);
    EXPECT_EQ(remote("assistant/KRImages/img1.jpg"), "jpeg-1");
}

TEST_F(UploadRunTest, AHangUpFailsOnlyThatFileWhichStaysUnloggedAndIsReported) {
    dir.write("KRImages/hangup.jpg", "h");
    const UploadReport r = run(multiJob());
    ASSERT_EQ(r.failed.size(), 1u);
    // rfind at position 0 is a prefix test: the failure starts with the file name and a full-width
    // colon.
    EXPECT_EQ(r.failed[0].rfind("hangup.jpg：", 0), 0u) << r.failed[0];
    // The failed file gets no log entry, so a later run still sees it as unsent.
    EXPECT_EQ(log("hangup.jpg", "UpFileSize"), "");
    // The files after it went out over a new connection, in the same folder.
    EXPECT_EQ(remote("assistant/KRImages/img2.gif"), "gif-2");
    // "5" is the byte length of "gif-2".
    EXPECT_EQ(log("img2.gif", "UpFileSize"), "5");
    EXPECT_EQ(ftp.currentDir(), "/");
}

// What a broken run left under a temporary name goes in every folder the next run writes into; a
// server that will not rename over a file has the old one deleted first, and the closing box says so.
TEST_F(UploadRunTest, LeftoversOfABrokenRunGoAndAnOldFileDeletedBeforeItsRenameIsTold) {
    const std::string part(publish::kUploadTemporarySuffix);
    for (const char* folder : {"assistant/KRImages", "assistant/kr_sc"})
        fs::create_directories(server.root() + folder);
    for (const char* left : {"assistant/game.html", "assistant/gone.html", "assistant/KRImages/img1.jpg",
                             "assistant/kr_sc/krsc1.jpg"})
        core::writeFileAtomic(server.root() + left + part, "cut off");
    // A folder with the suffix is not a file of the run's, so it stays.
    fs::create_directories(server.root() + "assistant/folder" + part); // not a file of ours
    // The run writes nothing into the root, so this leftover stays too.
    core::writeFileAtomic(server.root() + "keep.html" + part, "a folder the run does not write into");
    dir.write("KRImages/noreplace.gif", "new banner");
    core::writeFileAtomic(server.root() + "assistant/KRImages/noreplace.gif", "old banner");

    const UploadReport r = run(multiJob());
    EXPECT_TRUE(r.failed.empty()) << r.failed.front();
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(server.root()))
        if (publish::isUploadTemporary(e.path().filename().string()))
            left.push_back(fs::relative(e.path(), server.root()).string());
    std::sort(left.begin(), left.end());
    // Only the two leftovers the run must not touch remain.
    EXPECT_EQ(left, (std::vector<std::string>{"assistant/folder" + part, "keep.html" + part}));
    EXPECT_EQ(remote("assistant/KRImages/img1.jpg"), "jpeg-1");
    EXPECT_EQ(remote("assistant/KRImages/noreplace.gif"), "new banner");

    // replaced lists, relative to the root, the files whose old copy was deleted before the
    // rename.
    EXPECT_EQ(r.replaced, (std::vector<std::string>{"assistant/KRImages/noreplace.gif"}));
    EXPECT_EQ(publish::closingMessage(r).text,
              "アップロードが完了しました。\n\nサーバーが上書きの名前変更を受け付けないため、次のファイルは"
              "古いものを削除してから置き換えました。\nassistant/KRImages/noreplace.gif");
}

TEST_F(UploadRunTest, NamesThatWouldLeaveTheTargetFolderStopTheRunBeforeAnythingIsSent) {
    struct Case {
        const char* htmlName;
        const char* linkFolder;
        const char* bannerFolder;
        std::string refused;
    };
    // Genre 4's HTML name, the link folder or the banner folder each escapes the target; the
    // refused name is reported as given, with ".html" added to the page name.
    const Case cases[] = {{"../../evil", "assistant", "KRImages", "../../evil.html"},
                          {"ok", "..", "KRImages", ".."},
                          {"ok", "a/b", "KRImages", "a/b"},
                          {"ok", "assistant", "../KRImages", "../KRImages"}};
    for (const Case& c : cases) {
        db->prepare("UPDATE TGenreMaster SET HtmlName = ?1 WHERE GenreID = 4").bind(1, c.htmlName).run();
        auto job = multiJob();
        job.linkFolder = c.linkFolder;
        job.bannerFolderName = c.bannerFolder;
        const UploadReport r = run(job);
        EXPECT_EQ(r.outcome, UploadReport::Outcome::UnsafeName) << c.refused;
        EXPECT_EQ(r.unsafeName, c.refused);
        // The server root stays empty: the run stopped before even creating the link folder.
        EXPECT_TRUE(fs::is_empty(server.root())) << c.refused;
    }
}

TEST_F(UploadRunTest, LinkFolderThatCannotBeEnteredEndsTheRun) {
    publish::FtpSession wrong;
    // The failed login leaves this session not logged in.
    wrong.connect("127.0.0.1", server.user(), "wrong", server.port());
    auto job = multiJob();
    // With no listing, the run has to create the link folder, which fails on this session.
    job.listing.clear();
    const UploadReport r = publish::runMultiPageUpload(wrong, job, {});
    EXPECT_EQ(r.outcome, UploadReport::Outcome::LinkFolderFailed);
    EXPECT_TRUE(fs::is_empty(server.root()));
    // backup.dat still holds its SetUp content, showing no page was staged.
    EXPECT_EQ(dir.read("data/backup.dat"), "x"); // no page was staged
}

TEST_F(UploadRunTest, OnePageRunSendsThePageUnderItsNameAndTheBannersBesideIt) {
    publish::OnePageUpload job;
    job.folder = dir.path();
    job.bannerFolderName = "KRImages";
    job.page = "<html>一ページ</html>";
    job.remoteName = "Links.HTML";
    job.banners = true;
    job.listing = *ftp.list();
    const UploadReport r =
        publish::runOnePageUpload(ftp, job, [this](const std::string& t) { progress.push_back(t); });
    EXPECT_EQ(r.outcome, UploadReport::Outcome::Done);
    // The page is sent in the byte form pageBytes gives, under the name exactly as typed.
    EXPECT_EQ(remote("Links.HTML"), publish::pageBytes("<html>一ページ</html>"));
    // Banners go into KRImages beside the page at the root.
    EXPECT_EQ(remote("KRImages/img1.jpg"), "jpeg-1");
    EXPECT_EQ(ftp.currentDir(), "/");
    EXPECT_TRUE(publish::hasFolder(r.listing, "KRImages"));
    EXPECT_EQ(dir.read("data/backup.dat"), core::backupDatFiller() + "\r\n");
    EXPECT_EQ(progress.front(), "アップロードを開始します。\n\n【HMLファイル】をアップロードしています。\n");
}

} // namespace

namespace {

TEST(OnePageFileName, CheckedLowerCasedAndSentAsTyped) {
    // Accepted names end in .html, .htm, .php, .asp or .cgi in any letter case.
    for (const char* ok : {"output.html", "Links.HTML", "a.htm", "my_page-2.php", "x.asp", "y.CGI"})
        EXPECT_TRUE(publish::isOnePageFileName(ok)) << ok;
    // Refused here: a leading digit, underscore or dot, .shtml, a space, an empty name, a double
    // extension, a path, a full-width letter and a trailing newline.
    for (const char* bad : {"1links.html", "links.shtml", "my page.html", "", ".html", "_a.html",
                            "a.html.txt", "../a.html", "ａ.html", "a.html\n"})
        EXPECT_FALSE(publish::isOnePageFileName(bad)) << bad;
}

} // namespace
