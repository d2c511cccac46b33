/*
 * Runs runStartup on a temporary program folder filled by TempFolder::installPrograms and checks
 * what the start leaves there. A first start copies the template to link.mdb, makes the work
 * folders and data/backup.dat, and reads data.ini into the settings. Each failure comes back as
 * Outcome::Failed with a title and text for the window. A link.mdb that is not site data is
 * refused with its bytes unchanged, and checkSiteDatabase must give the same text as the start.
 */
#include "core/Database.h"
#include "core/Startup.h"
#include "core/TextCodec.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <optional>
#include <vector>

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
    // backup.dat holds backupDatFiller() followed by one CRLF.
    EXPECT_EQ(dir.read("data/backup.dat"), backupDatFiller() + "\r\n");
    auto db = Database::open(dir.file("link.mdb"));
    EXPECT_TRUE(db->hasTable("TopSiteMaster"));
    // The settings come back with the title コルヴェイン and iniPath pointing at data.ini in the program
    // folder.
    EXPECT_EQ(r.settings.titleName, "コルヴェイン");
    EXPECT_EQ(r.settings.iniPath, dir.file("data.ini"));
}

TEST(Startup, NoDatabaseAndNoTemplateEndsWithTheMessage) {
    TempFolder dir;
    dir.installPrograms(false);
    // Without the template, neither link.mdb nor initlink.mdb is there, so nothing can be copied.
    std::filesystem::remove(dir.file("initlink.mdb"));
    StartupResult r = runStartup(dir.path());
    EXPECT_EQ(r.outcome, StartupResult::Outcome::Failed);
    EXPECT_EQ(r.error.title, "データファイルが見つかりません。");
    EXPECT_EQ(r.error.text, "データファイルが見つかりません。\n\nはじめて利用される方は、コルヴェインと同じフォルダにある\n\n"
                            "initlink.mdb（環境によっては initlink）\n\nというファイルの名前を\n\n"
                            "link.mdb（環境によっては link）\n\nに変更してください。");
    // The start ends before any work folder is made.
    EXPECT_FALSE(dir.exists("data"));
}

TEST(Startup, MissingWorkerEndsAfterTheWorkFoldersExist) {
    TempFolder dir;
    dir.installPrograms(false);
    // The work folders exist afterwards, so the worker is looked for only after they are made.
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
    // Twenty bytes that begin like a Jet database file, padded past two thousand bytes; the
    // message must name link.mdb and every byte must stay as it was.
    const std::string jet = std::string("\0\1\0\0Standard Jet DB\0", 20) + std::string(2000, '\x7f');
    dir.write("link.mdb", jet);
    StartupResult r = runStartup(dir.path());
    EXPECT_EQ(r.outcome, StartupResult::Outcome::Failed);
    EXPECT_NE(r.error.text.find("link.mdb"), std::string::npos);
    EXPECT_EQ(dir.read("link.mdb"), jet);
}

// Another program's SQLite database under the name is refused as a file that is no site data, and
// nothing is added to it; a database without any table yet is taken as a new one, as before.
TEST(Startup, AnotherProgramsSqliteDatabaseIsRefusedUntouched) {
    // A database is taken when it has no table at all or holds a table of ours, matched without
    // regard to letter case as tcheckhistory shows. Any other table or view makes it foreign.
    // Taken ones end with TSiteMaster added.
    const struct {
        const char* name;
        std::vector<std::string> sql;
        bool refused;
    } cases[] = {
        {"another program's tables", {"CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, title TEXT)",
                                      "INSERT INTO moz_bookmarks (title) VALUES ('x')"}, true},
        {"a view beside them", {"CREATE TABLE notes (t TEXT)", "CREATE VIEW QLinkRefText AS SELECT t FROM notes"}, true},
        {"no table left", {"CREATE TABLE gone (t TEXT)", "DROP TABLE gone"}, false},
        {"a collection of ours", {"CREATE TABLE TGenreMaster (GenreID INTEGER NOT NULL, GenreName TEXT, HtmlName TEXT,"
                                  " Sort INTEGER, CONSTRAINT GenreID PRIMARY KEY (GenreID))"}, false},
        {"only the history, in other letter case", {"CREATE TABLE tcheckhistory (ID INTEGER)"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        dir.installPrograms(false);
        {
            // The inner scope closes this connection before the start opens the file.
            auto db = Database::create(dir.file("link.mdb"));
            for (const auto& sql : c.sql) db->exec(sql);
        }
        const std::string before = dir.read("link.mdb");
        ASSERT_TRUE(Database::looksLikeSqlite(dir.file("link.mdb")));
        StartupResult r = runStartup(dir.path());
        // checkSiteDatabase runs the same test without the window; for a refused file it returns
        // the text the start shows, otherwise an empty optional.
        const std::optional<StartupMessage> command = checkSiteDatabase(dir.path());
        if (c.refused) {
            EXPECT_EQ(r.outcome, StartupResult::Outcome::Failed);
            EXPECT_EQ(r.error.title, "データファイルが開けません。");
            EXPECT_EQ(r.error.text, "link.mdb はサイトデータのファイルとして開けません。\n\n" + dir.file("link.mdb") +
                                        "\n\nファイルは変更していません。バックアップから復旧するか、"
                                        "ファイルを別の場所に移してから起動してください。");
            EXPECT_TRUE(command);
            if (command) {
                EXPECT_EQ(command->text, r.error.text) << "the command says what the window says";
            }
            EXPECT_EQ(dir.read("link.mdb"), before);
            // No journal or WAL file beside link.mdb shows the start wrote nothing to it.
            EXPECT_FALSE(dir.exists("link.mdb-journal"));
            EXPECT_FALSE(dir.exists("link.mdb-wal"));
        } else {
            EXPECT_EQ(r.outcome, StartupResult::Outcome::Ok) << r.error.text;
            EXPECT_FALSE(command) << command->text;
            EXPECT_TRUE(Database::open(dir.file("link.mdb"))->hasTable("TSiteMaster"));
        }
    }
}

TEST(Startup, UnwritableWorkFolderGivesAClearMessage) {
    TempFolder dir;
    dir.installPrograms(false);
    // A plain file named data stands where the work folder must be made, so making it fails.
    dir.write("data", "a file where the work folder should be");
    StartupResult r = runStartup(dir.path());
    EXPECT_EQ(r.outcome, StartupResult::Outcome::Failed);
    EXPECT_EQ(r.error.title, "フォルダに書き込めません。");
}

TEST(Startup, SettingsAreReadAndTheBannerFolderMade) {
    TempFolder dir;
    dir.installPrograms(false);
    // data.ini is written in CP932 with CRLF line ends. An empty TitleName still gives the default
    // title, Vorlick is read as a number, and BannerFolderName names a folder the start makes.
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
    // Each leftover is the name of a file the start writes, then ".~" and six letters and digits.
    // The user's files have other endings or text after the suffix, so only the whole name may
    // match.
    const std::vector<std::string> unfinished = {"data.ini.~Ab12Cd", "link.mdb.~Zz09Qq", "data/backup.dat.~Q1w2E3"};
    const std::vector<std::string> theUsers = {"data.ini.backup", "data.ini.~old", "link.mdb.~Zz09Qq.txt"};
    for (const auto& f : unfinished) dir.write(f, "half");
    for (const auto& f : theUsers) dir.write(f, "mine");
    ASSERT_EQ(runStartup(dir.path()).outcome, StartupResult::Outcome::Ok);
    for (const auto& f : unfinished) EXPECT_FALSE(dir.exists(f)) << f;
    for (const auto& f : theUsers) EXPECT_TRUE(dir.exists(f)) << f;
}
