/*
 * Tests the site form's banner tools against real files in a program folder made by startProgram,
 * with each prompt answered in advance by a ScriptedPrompter. Choosing a local image copies it
 * into KRImages under the site's banner name and removes the other formats. Deleting asks first,
 * and downloading fetches into a buffer in data before asking to register it. The fixture replaces
 * the fetch function or points it at a loopback server, so no outside network is used.
 */
#include "gui/App.h"
#include "gui/BannerTools.h"
#include "sites/BannerTools.h"
#include "support/LoopbackServer.h"
#include "support/ProgramStart.h"
#include "support/ScriptedPrompter.h"
#include "support/TempFolder.h"

#include <QLineEdit>
#include <QWidget>

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

using namespace gui;
using testing_support::ScriptedPrompter;
using testing_support::TempFolder;

namespace {

class BannerToolsTest : public ::testing::Test {
protected:
    // The mode passed to startProgram sets the banner name's prefix: mode 1 gives timg7 and mode 0
    // gives img7.
    void start(int mode) {
        ASSERT_TRUE(testing_support::startProgram(dir, mode));
        preview = new BannerPreview(&owner);
        bannerBox = new QLineEdit(&owner);
        urlBox = new QLineEdit("http://", &owner);
        // The last argument supplies the number text. " 7 " becomes the 7 in img7 and timg7, with
        // the spaces dropped.
        tools = new BannerTools(&owner, preview, bannerBox, urlBox, [] { return QString(" 7 "); });
    }
    // The widgets have owner as their parent, so owner deletes them, and the raw pointers own
    // nothing.
    TempFolder dir;
    ScriptedPrompter prompts;
    QWidget owner;
    BannerPreview* preview = nullptr;
    QLineEdit* bannerBox = nullptr;
    QLineEdit* urlBox = nullptr;
    BannerTools* tools = nullptr;
};

} // namespace

// The picked ".PNG" is stored as timg7.png. The jpg and gif beside it are removed but the bmp is
// kept, and data/tbanner.html points at the copy through ../KRImages.
TEST_F(BannerToolsTest, ChosenFileBecomesTheSitesBannerInTheOtherFormatsPlace) {
    start(1);
    dir.write("KRImages/timg7.jpg", "old jpg");
    dir.write("KRImages/timg7.gif", "old gif");
    dir.write("KRImages/timg7.bmp", "bmp stays");
    dir.write("pick/photo.PNG", "png bytes");
    prompts.answerFile(QString::fromStdString(dir.file("pick/photo.PNG")));
    tools->chooseFile();
    EXPECT_EQ(bannerBox->text(), "timg7.png");
    EXPECT_EQ(dir.read("KRImages/timg7.png"), "png bytes");
    EXPECT_FALSE(dir.exists("KRImages/timg7.jpg"));
    EXPECT_FALSE(dir.exists("KRImages/timg7.gif"));
    EXPECT_TRUE(dir.exists("KRImages/timg7.bmp"));
    EXPECT_TRUE(preview->isVisibleTo(&owner));
    EXPECT_NE(dir.read("data/tbanner.html").find("src=\"../KRImages/timg7.png\""), std::string::npos);

    // Choosing the stored file itself copies nothing and still shows it.
    prompts.answerFile(QString::fromStdString(dir.file("KRImages/timg7.png")));
    tools->chooseFile();
    EXPECT_EQ(dir.read("KRImages/timg7.png"), "png bytes");

    // A chosen file with no extension gets the image error box.
    dir.write("pick/noextension", "x");
    prompts.answerFile(QString::fromStdString(dir.file("pick/noextension")));
    tools->chooseFile();
    EXPECT_EQ(prompts.last().title, "画像選択エラー");
    EXPECT_EQ(prompts.last().text, "適切なファイルを指定してください。");
}

// Answering No keeps every file. Yes removes img7 in all four formats and hides the preview, but
// the box keeps "img7.gif".
TEST_F(BannerToolsTest, DeletingHidesThePreviewAndKeepsTheValue) {
    start(0);
    for (const char* ext : {".gif", ".jpg", ".png", ".bmp"}) dir.write(std::string("KRImages/img7") + ext, "x");
    bannerBox->setText("img7.gif");
    preview->showBanner("img7.gif");
    prompts.answer(Answer::No);
    tools->deleteFiles();
    EXPECT_TRUE(dir.exists("KRImages/img7.gif"));
    prompts.answer(Answer::Yes);
    tools->deleteFiles();
    EXPECT_EQ(prompts.last().title, "バナー削除の確認");
    for (const char* ext : {".gif", ".jpg", ".png", ".bmp"}) EXPECT_FALSE(dir.exists(std::string("KRImages/img7") + ext));
    EXPECT_FALSE(preview->isVisibleTo(&owner));
    EXPECT_EQ(bannerBox->text(), "img7.gif");
}

TEST_F(BannerToolsTest, DownloadKeepsTheWrittenExtensionAndAsksBeforeReplacing) {
    start(0);
    dir.write("KRImages/img7.jpg", "older jpg");
    std::vector<std::string> fetched;
    tools->fetch = [&](const std::string& url) {
        fetched.push_back(url);
        return url.find("missing") == std::string::npos ? std::string("GIF89a...") : std::string();
    };
    // An ftp URL is refused with kDownloadUrlError before any fetch is made.
    urlBox->setText("ftp://x/a.gif");
    tools->download();
    EXPECT_EQ(prompts.last().text, sites::kDownloadUrlError);
    EXPECT_TRUE(fetched.empty());

    urlBox->setText(" http://127.0.0.1/missing.gif ");
    tools->download();
    EXPECT_EQ(prompts.last().title, "取得エラー");

    // The extension is kept as written (".GIF") for both data/tmp.GIF and the banner. Unlike
    // chooseFile, the older jpg stays.
    urlBox->setText("http://127.0.0.1/b/Banner.GIF");
    prompts.answer(Answer::Yes);
    tools->download();
    EXPECT_EQ(prompts.last().title, "登録の確認");
    EXPECT_EQ(dir.read("data/tmp.GIF"), "GIF89a...");
    EXPECT_EQ(dir.read("KRImages/img7.GIF"), "GIF89a...");
    EXPECT_EQ(dir.read("KRImages/img7.jpg"), "older jpg");
    EXPECT_EQ(bannerBox->text(), "img7.GIF");

    // Answering No to registering leaves no png and hides the preview.
    urlBox->setText("http://127.0.0.1/c.png");
    prompts.answer(Answer::No);
    tools->download();
    EXPECT_FALSE(dir.exists("KRImages/img7.png"));
    EXPECT_FALSE(preview->isVisibleTo(&owner));
}

// chosenBannerExtension uses the last dot, lowercases it and turns ".jpeg" into ".jpg".
// downloadBannerExtension maps only a lowercase ".jpeg" and keeps ".JPEG" as written. An http
// source passes through unchanged, and quotes in a page source become &quot; so the value stays
// inside the src attribute.
TEST(BannerRules, ExtensionsAndPreviewSources) {
    EXPECT_EQ(sites::chosenBannerExtension("Photo.JPEG"), ".jpg");
    EXPECT_EQ(sites::chosenBannerExtension("a.b.Png"), ".png");
    EXPECT_EQ(sites::chosenBannerExtension("none"), std::nullopt);
    EXPECT_EQ(sites::downloadBannerExtension("http://x/a.jpeg"), ".jpg");
    EXPECT_EQ(sites::downloadBannerExtension("http://x/a.JPEG"), ".JPEG");
    EXPECT_EQ(sites::downloadBannerExtension("http://x/a.txt"), std::nullopt);
    EXPECT_EQ(sites::bannerPreviewSource("http://b/x.gif", "KRImages"), "http://b/x.gif");
    EXPECT_EQ(sites::bannerPreviewPage("x\" onerror=\"alert(1)"),
              "<HTML><BODY style=\"margin-top : 0px;margin-left : 0px;\"><img src=\"x&quot; onerror=&quot;alert(1)\"></BODY></HTML>\n");
}

TEST_F(BannerToolsTest, AChosenFileThatCannotBeCopiedLeavesTheSitesBannersAsTheyWere) {
    // Each case: what stands in the way of the copy.
    const struct {
        const char* what;
        const char* folder; // created as a folder
        const char* chosen;
    } cases[] = {
        {"the chosen name is a folder", "pick/photo.png", "pick/photo.png"},
        {"the banner's name is taken by a folder", "KRImages/img7.png", "pick/other.png"},
    };
    start(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("KRImages/img7.jpg", "old jpg");
        dir.write("KRImages/img7.gif", "old gif");
        dir.write("pick/other.png", "png bytes");
        // A folder at the chosen path or at the banner's path makes the copy fail. The old jpg and
        // gif and the box text must then stay as they were.
        std::filesystem::create_directories(dir.file(c.folder));
        bannerBox->setText("img7.jpg");
        prompts.answerFile(QString::fromStdString(dir.file(c.chosen)));
        tools->chooseFile();
        EXPECT_EQ(prompts.last().title, "画像選択エラー");
        EXPECT_EQ(dir.read("KRImages/img7.jpg"), "old jpg");
        EXPECT_EQ(dir.read("KRImages/img7.gif"), "old gif");
        EXPECT_EQ(bannerBox->text(), "img7.jpg");
        // Removing the folder lets the next case start without it.
        std::filesystem::remove_all(dir.file(c.folder));
    }
}

// A folder at the buffer path fails before registration is asked, so only the fetch error box
// appears. A folder at the banner path fails after Yes, giving two boxes, and both end with the
// save-failed text.
TEST_F(BannerToolsTest, ADownloadThatCannotBeWrittenIsNotRegistered) {
    // Each case: the folder in the way, and the boxes it must give (登録の確認 answered Yes).
    const struct {
        const char* folder;
        std::vector<const char*> titles;
    } cases[] = {
        {"data/tmp.gif", {"取得エラー"}},                    // the download buffer
        {"KRImages/img7.gif", {"登録の確認", "取得エラー"}}, // the banner file itself
    };
    start(0);
    tools->fetch = [](const std::string&) { return std::string("GIF89a new"); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Clearing the prompts makes boxes() count only this case's boxes.
        prompts.clear();
        dir.write("KRImages/img7.jpg", "older jpg");
        std::filesystem::create_directories(dir.file(c.folder));
        bannerBox->setText("img7.jpg");
        urlBox->setText("http://127.0.0.1/b.gif");
        // Yes is queued only when the registration question is expected to come.
        if (c.titles.size() > 1) prompts.answer(Answer::Yes);
        tools->download();
        ASSERT_EQ(prompts.boxes().size(), c.titles.size());
        for (size_t i = 0; i < c.titles.size(); ++i)
            EXPECT_EQ(prompts.boxes()[i].title, c.titles[i]);
        EXPECT_TRUE(prompts.last().text.startsWith("ファイルを保存できませんでした。\n"));
        EXPECT_EQ(bannerBox->text(), "img7.jpg");
        EXPECT_EQ(dir.read("KRImages/img7.jpg"), "older jpg");
        std::filesystem::remove_all(dir.file(c.folder));
    }
}

// The stalled URL sends its first bytes and nothing more. The 300 ms total limit stops it, and
// that gives the same box as any failed fetch, with no buffer and no banner left.
TEST_F(BannerToolsTest, ADownloadStoppedByTheTimeLimitIsAFailedDownload) {
    testing_support::LoopbackServer server;
    server.addStall("/stalls.gif", "GIF89a the first bytes"); // the rest never comes
    server.start();
    start(0);
    tools->downloadOptions.totalTimeoutMs = 300;
    bannerBox->setText("img7.jpg");
    urlBox->setText(QString::fromStdString(server.url("/stalls.gif")));
    tools->download();
    ASSERT_EQ(prompts.boxes().size(), 1u);
    EXPECT_EQ(prompts.last().title, "取得エラー");
    EXPECT_EQ(prompts.last().text, "ファイルの取得に失敗しました。\nURLが正しいか確認してください。");
    EXPECT_EQ(bannerBox->text(), "img7.jpg");
    EXPECT_FALSE(dir.exists("data/tmp.gif"));
    EXPECT_FALSE(dir.exists("KRImages/img7.gif"));
}
