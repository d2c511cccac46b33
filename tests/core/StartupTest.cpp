#include "core/Database.h"
#include "core/Startup.h"
#include "core/TextCodec.h"
#include "support/TempFolder.h"

#include <filesystem>

#include <gtest/gtest.h>

using namespace core;
using testing_support::TempFolder;

TEST(Startup, FirstStartCopiesTheTemplateAndExtendsIt) {
    TempFolder dir;
    dir.installPrograms(false);
    StartupResult r = runStartup(dir.path());
    ASSERT_EQ(r.outcome, StartupResult::Outcome::Ok) << r.error.text;
    EXPECT_TRUE(dir.exists("link.mdb"));
    EXPECT_TRUE(dir.exists("data"));
    EXPECT_TRUE(dir.exists("kr_sc"));
    EXPECT_TRUE(dir.exists("KRImages"));
    EXPECT_EQ(dir.read("data/backup.dat"), backupDatFiller() + "\r\n");
    auto db = Database::open(dir.file("link.mdb"));
    EXPECT_TRUE(db->hasTable("TopSiteMaster"));
    EXPECT_EQ(r.settings.titleName, "コルヴェイン");
    EXPECT_EQ(r.settings.iniPath, dir.file("data.ini"));
}

TEST(Startup, NoDatabaseAndNoTemplateEndsWithTheMessage) {
    TempFolder dir;
    dir.installPrograms(false);
    std::filesystem::remove(dir.file("initlink.mdb"));
    StartupResult r = runStartup(dir.path());
    EXPECT_EQ(r.outcome, StartupResult::Outcome::Failed);
    EXPECT_EQ(r.error.title, "データファイルが見つかりません。");
    EXPECT_EQ(r.error.text, "データファイルが見つかりません。\n\nはじめて利用される方は、コルヴェインと同じフォルダにある\n\n"
                            "initlink.mdb（環境によっては initlink）\n\nというファイルの名前を\n\n"
                            "link.mdb（環境によっては link）\n\nに変更してください。");
    EXPECT_FALSE(dir.exists("data"));
}

TEST(Startup, MissingWorkerEndsAfterTheWorkFoldersExist) {
    TempFolder dir;
    dir.installPrograms(false);
    std::filesystem::remove(dir.file("Korvane.dll"));
    StartupResult r = runStartup(dir.path());
    EXPECT_EQ(r.outcome, StartupResult::Outcome::Failed);
    EXPECT_EQ(r.error.title, "Korvane.dllが見つかりません");
    EXPECT_EQ(r.error.text, "Korvane.dll が見つかりません。\n\nダウンロードしたフォルダに含まれる、Korvane.dllを、\n"
                            "コルヴェイン.exeと同じフォルダにコピーしてください。");
    EXPECT_TRUE(dir.exists("data"));
    EXPECT_TRUE(dir.exists("kr_sc"));
}

TEST(Startup, ForeignDatabaseIsNamedAndLeftAlone) {
    TempFolder dir;
    dir.installPrograms(false);
    const std::string jet = std::string("\0\1\0\0Standard Jet DB\0", 20) + std::string(2000, '\x7f');
    dir.write("link.mdb", jet);
    StartupResult r = runStartup(dir.path());
    EXPECT_EQ(r.outcome, StartupResult::Outcome::Failed);
    EXPECT_NE(r.error.text.find("link.mdb"), std::string::npos);
    EXPECT_EQ(dir.read("link.mdb"), jet);
}

TEST(Startup, UnwritableWorkFolderGivesAClearMessage) {
    TempFolder dir;
    dir.installPrograms(false);
    dir.write("data", "a file where the work folder should be");
    StartupResult r = runStartup(dir.path());
    EXPECT_EQ(r.outcome, StartupResult::Outcome::Failed);
    EXPECT_EQ(r.error.title, "フォルダに書き込めません。");
}

TEST(Startup, SettingsAreReadAndTheBannerFolderMade) {
    TempFolder dir;
    dir.installPrograms(false);
    dir.write("data.ini", toCp932("[Environment_Section]\r\nTitleName=\r\nBannerFolderName=banners\r\nVorlick=3\r\n"));
    StartupResult r = runStartup(dir.path());
    ASSERT_EQ(r.outcome, StartupResult::Outcome::Ok);
    EXPECT_EQ(r.settings.titleName, "コルヴェイン");
    EXPECT_EQ(r.settings.vorlick, 3);
    EXPECT_TRUE(dir.exists("banners"));
}

// A program killed while it replaced a file leaves the new content under a temporary name beside
// it; the start removes those of the files a start or a check writes, and nothing of the user's.
TEST(Startup, RemovesWhatAKilledWriteLeftHalfWritten) {
    TempFolder dir;
    dir.installPrograms(false);
    const std::vector<std::string> unfinished = {"data.ini.~Ab12Cd", "link.mdb.~Zz09Qq", "data/backup.dat.~Q1w2E3"};
    const std::vector<std::string> theUsers = {"data.ini.backup", "data.ini.~old", "link.mdb.~Zz09Qq.txt"};
    for (const auto& f : unfinished) dir.write(f, "half");
    for (const auto& f : theUsers) dir.write(f, "mine");
    ASSERT_EQ(runStartup(dir.path()).outcome, StartupResult::Outcome::Ok);
    for (const auto& f : unfinished) EXPECT_FALSE(dir.exists(f)) << f;
    for (const auto& f : theUsers) EXPECT_TRUE(dir.exists(f)) << f;
}
