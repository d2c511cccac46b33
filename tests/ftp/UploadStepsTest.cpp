// The steps the upload window and korvane-cli upload share: the login, the way back into the
// remembered folder on a real server, the settings a run keeps and the checks before it sends.
#include "publish/UploadSteps.h"

#include "core/IniFile.h"
#include "core/TextCodec.h"
#include "ftp/FtpServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using testing_support::FtpServer;
using testing_support::TempFolder;
namespace fs = std::filesystem;

namespace {

TEST(UploadStepsLogin, TheHostBoxNamesThePortAndTheServerAsItsCertificateIsTrusted) {
    const publish::ServerLogin plain = publish::serverLogin("ftp.example.jp", "u", "p");
    EXPECT_EQ(plain.host, "ftp.example.jp");
    EXPECT_EQ(plain.port, 21);
    EXPECT_EQ(plain.server, publish::trustedServerName("ftp.example.jp", 21));

    FtpServer server;
    ASSERT_TRUE(server.running());
    TempFolder dir;
    const publish::ServerLogin login = publish::serverLogin(server.host(), server.user(), server.password());
    EXPECT_EQ(login.host, "127.0.0.1");
    EXPECT_EQ(login.port, server.port());
    EXPECT_EQ(login.server, publish::trustedServerName("127.0.0.1", server.port()));
    publish::FtpSession ftp;
    publish::trustStoredKey(ftp, dir.path(), login); // nothing trusted: a plain server is logged in to
    EXPECT_TRUE(publish::logIn(ftp, login)) << ftp.lastError();
    publish::FtpSession refused;
    // A wrong password makes logIn return false on a fresh session.
    EXPECT_FALSE(publish::logIn(refused, publish::serverLogin(server.host(), server.user(), "wrong")));
}

// Each case logs in afresh and walks to the remembered folder as both front ends do.
TEST(UploadStepsReplay, TheRememberedFolderIsEnteredWholeOrPieceByPieceAndAMissingPieceIsNamed) {
    FtpServer server;
    ASSERT_TRUE(server.running());
    // toCp932 gives the folder name as CP932 bytes, and the server's disk folder is made with
    // those bytes.
    const std::string sjis = core::toCp932("テスト"); // a folder of an old Japanese server
    fs::create_directories(server.root() + "public_html/links");
    fs::create_directories(server.root() + "public_html/" + sjis + "/in");
    // The fields are the remembered path, the folder the session must stand in afterwards, and the
    // piece replayFolder names as missing (nullopt when the whole path was entered). Spaces around
    // the pieces are trimmed, and a path without a leading "/" starts at the top. A shown Japanese
    // name reaches the CP932 folder. A missing piece stops the walk in the last folder reached:
    // "/public_html/nowhere/links" ends in /public_html and names "nowhere".
    const struct {
        const char* remembered;
        std::string endsIn;
        std::optional<std::string> missing;
    } cases[] = {
        {"", "/", std::nullopt},
        {"/public_html/links", "/public_html/links", std::nullopt},
        {"public_html/links", "/public_html/links", std::nullopt},
        {" /public_html / links ", "/public_html/links", std::nullopt},
        {"/public_html/テスト/in", "/public_html/" + sjis + "/in", std::nullopt},
        {"/public_html/nowhere/links", "/public_html", "nowhere"},
        {"links", "/", "links"},
    };
    // Each case uses a new session, so no case starts in the folder an earlier walk left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remembered);
        publish::FtpSession ftp;
        ASSERT_TRUE(
            publish::logIn(ftp, publish::serverLogin(server.host(), server.user(), server.password())));
        // listedIn starts as the login folder and is reset by every call to moves.list. Matching
        // it against endsIn shows that the last listing was taken where the session ended.
        std::string listedIn = ftp.currentDir();
        publish::FolderMoves moves;
        moves.enterPath = [&](const std::string& path) { return ftp.enterPath(path); };
        moves.changeDir = [&](const std::string& name) { return ftp.changeDir(name); };
        moves.list = [&] {
            listedIn = ftp.currentDir();
            return ftp.list().value_or(std::vector<publish::FtpEntry>{});
        };
        // replayFolder gets the login folder's listing, taken through moves.list, and walks from
        // there.
        EXPECT_EQ(publish::replayFolder(c.remembered, moves.list(), moves), c.missing);
        EXPECT_EQ(ftp.currentDir(), c.endsIn);
        EXPECT_EQ(listedIn, c.endsIn); // what the window shows is the folder it stands in
    }
    // folderNotFound puts the missing piece on its own line, between fixed lines of text.
    EXPECT_EQ(publish::folderNotFound("nowhere").text,
              "前回のフォルダに移動に失敗しました。\nnowhere\nこのフォルダが見つかりませんでした。\n"
              "接続は完了していますので、手動で移動してください。");
}

// folderNamed returns the listing's own bytes: "テスト" finds the CP932 entry and returns sjis. A
// file row with a matching name is not returned, and "Links" does not match "links", so case
// counts.
TEST(UploadStepsReplay, AFolderIsFoundByItsBytesOrByItsShownNameButAFileIsNot) {
    using T = publish::FtpEntry::Type;
    const std::string sjis = core::toCp932("テスト");
    const std::vector<publish::FtpEntry> rows = {
        {"links", T::Folder}, {sjis, T::Folder}, {"page.html", T::File}};
    EXPECT_EQ(publish::folderNamed(rows, "links"), "links");
    EXPECT_EQ(publish::folderNamed(rows, sjis), sjis);
    EXPECT_EQ(publish::folderNamed(rows, "テスト"), sjis);
    EXPECT_EQ(publish::folderNamed(rows, "page.html"), std::nullopt);
    EXPECT_EQ(publish::folderNamed(rows, "Links"), std::nullopt);
}

// storedChoices falls back to "assistant", "output.html" and false, false. For several pages it
// reads LinkFolder, BannerUpload and SiteCaptureUpload, ignores BannerUpload_top and keeps
// output.html. For one page it reads UploadHtmlName and BannerUpload_top, while captures stay
// false and the link folder stays the default. Any value but "1", such as "yes", reads as false.
TEST(UploadStepsSettings, EachCollectionReadsAndKeepsItsOwnChoicesWithTheFormsDefaults) {
    using Settings = std::map<std::string, std::string>;
    const struct {
        bool onePage;
        Settings stored;
        publish::UploadChoices expected;
    } cases[] = {
        {false, {}, {"assistant", "output.html", false, false}},
        {true, {}, {"assistant", "output.html", false, false}},
        {false,
         {{"LinkFolder", "links"},
          {"BannerUpload", "1"},
          {"SiteCaptureUpload", "1"},
          {"BannerUpload_top", "0"}},
         {"links", "output.html", true, true}},
        {true,
         {{"UploadHtmlName", "top.html"}, {"BannerUpload", "0"}, {"BannerUpload_top", "1"}},
         {"assistant", "top.html", true, false}},
        {false, {{"BannerUpload", "yes"}}, {"assistant", "output.html", false, false}},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        const std::string ini = dir.file("data.ini");
        for (const auto& [key, value] : c.stored)
            core::writeSetting(ini, publish::kFtpSection, key, value);
        const publish::UploadChoices got = publish::storedChoices(ini, c.onePage);
        EXPECT_EQ(got.linkFolder, c.expected.linkFolder);
        EXPECT_EQ(got.fileName, c.expected.fileName);
        EXPECT_EQ(got.banners, c.expected.banners);
        EXPECT_EQ(got.captures, c.expected.captures);
    }

    // With no server path, keepChoices for several pages leaves DirPath alone. It writes
    // LinkFolder and both flags as "1" or "0" and no UploadHtmlName. The one-page call writes
    // DirPath_top, UploadHtmlName and BannerUpload_top only, so LinkFolder keeps "links" and
    // SiteCaptureUpload keeps "0" even though the choices say "other" and true.
    TempFolder dir;
    const std::string ini = dir.file("data.ini");
    auto setting = [&](const char* key) { return core::readSetting(ini, publish::kFtpSection, key, 4096); };
    core::writeSetting(ini, publish::kFtpSection, "DirPath", "/earlier");
    publish::keepChoices(ini, false, std::nullopt, {"links", "top.html", true, false});
    EXPECT_EQ(setting("DirPath"), "/earlier"); // a path the server never gave is not kept
    EXPECT_EQ(setting("LinkFolder"), "links");
    EXPECT_EQ(setting("BannerUpload"), "1");
    EXPECT_EQ(setting("SiteCaptureUpload"), "0");
    EXPECT_EQ(setting("UploadHtmlName"), "");
    publish::keepChoices(ini, true, "/public_html", {"other", "top.html", false, true});
    EXPECT_EQ(setting("DirPath_top"), "/public_html");
    EXPECT_EQ(setting("UploadHtmlName"), "top.html");
    EXPECT_EQ(setting("BannerUpload_top"), "0");
    EXPECT_EQ(setting("LinkFolder"), "links");
    EXPECT_EQ(setting("SiteCaptureUpload"), "0");
    // rememberedFolder reads DirPath_top for one page and DirPath otherwise.
    EXPECT_EQ(publish::rememberedFolder(ini, true), "/public_html");
    EXPECT_EQ(publish::rememberedFolder(ini, false), "/earlier");

    // With no ConnectMoveDir stored, movesToRememberedFolder is false, and
    // keepMovesToRememberedFolder(true) stores "1".
    EXPECT_FALSE(publish::movesToRememberedFolder(ini));
    publish::keepMovesToRememberedFolder(ini, true);
    EXPECT_EQ(setting("ConnectMoveDir"), "1");
    EXPECT_TRUE(publish::movesToRememberedFolder(ini));
}

TEST(UploadStepsChecks, BadNamesAndAMissingBaseFileStopTheRunWithTheirBoxes) {
    EXPECT_EQ(publish::fileNameProblem("output.html"), std::nullopt);
    // The empty name, a leading digit, a non-.html ending and a non-ASCII name each give a problem
    // with the same box title.
    for (const char* bad : {"", "1top.html", "top.txt", "トップ.html"}) {
        const auto problem = publish::fileNameProblem(bad);
        ASSERT_TRUE(problem) << bad;
        EXPECT_EQ(problem->title, "ファイル名を正しくセットしてください。");
    }
    EXPECT_EQ(publish::linkFolderProblem("assistant"), std::nullopt);
    ASSERT_TRUE(publish::linkFolderProblem(""));
    EXPECT_EQ(publish::linkFolderProblem("")->text, "リンク集を設置するフォルダ名を指定してください。");

    TempFolder dir;
    // Without BasePage.html, baseFileForRun returns no text and a problem box, and does not mark
    // the file unreadable.
    const publish::BaseFileRead missing = publish::baseFileForRun(dir.path());
    EXPECT_FALSE(missing.text);
    EXPECT_FALSE(missing.unreadable);
    EXPECT_EQ(missing.problem.title, "プレビューできません。");
    EXPECT_TRUE(fs::is_directory(dir.file("data"))); // the run's work folder is there either way
    dir.write("BasePage.html", "<html>\n[++SiteList++]\n</html>");
    // The base file's LF line ends come back as CRLF.
    const publish::BaseFileRead present = publish::baseFileForRun(dir.path());
    EXPECT_EQ(present.text, "<html>\r\n[++SiteList++]\r\n</html>");

    // The message holds link.mdb's full path under the given folder, then the reason as passed.
    EXPECT_EQ(publish::databaseNotOpened(dir.path(), "locked").text,
              "link.mdb を開けませんでした。\n\n" + dir.file("link.mdb") + "\n\nlocked");
    EXPECT_EQ(publish::pageNotBuilt().title, "アップロードエラー");
}

// multiPageJob and onePageJob copy the folder, banner folder name, page text, choices and listing
// into the job. bannersAll and capturesAll stay false whatever the choices.
TEST(UploadStepsJobs, TheJobsCarryTheChoicesAndLeaveTheImageAnswersToTheCaller) {
    const publish::UploadChoices c{"links", "top.html", true, true};
    const std::vector<publish::FtpEntry> listing = {{"links", publish::FtpEntry::Type::Folder}};
    const publish::MultiPageUpload multi = publish::multiPageJob("/p/", "KRImages", {}, "base", c, listing);
    EXPECT_EQ(multi.folder, "/p/");
    EXPECT_EQ(multi.bannerFolderName, "KRImages");
    EXPECT_EQ(multi.base, "base");
    EXPECT_EQ(multi.linkFolder, "links");
    EXPECT_TRUE(multi.banners);
    EXPECT_TRUE(multi.captures);
    EXPECT_FALSE(multi.bannersAll);
    EXPECT_FALSE(multi.capturesAll);
    EXPECT_EQ(multi.listing.size(), 1u);
    const publish::OnePageUpload one = publish::onePageJob("/p/", "KRImages", "page", c, listing);
    EXPECT_EQ(one.page, "page");
    EXPECT_EQ(one.remoteName, "top.html");
    EXPECT_TRUE(one.banners);
    EXPECT_FALSE(one.bannersAll);
    EXPECT_EQ(one.listing.size(), 1u);
}

} // namespace
