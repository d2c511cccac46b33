/*
 * Runs the built korvane-cli as a separate process inside a temporary program folder and checks
 * its exit status, its messages and the files it leaves behind. CliTest copies the program in,
 * cli() runs one command line through the shell and collects stdout and stderr, and the tests then
 * open link.mdb or rebuild the expected pages with the publish library to compare bytes. The first
 * run of any command that needs the database lays out link.mdb from the template, so tests that
 * insert rows run the program once before opening it.
 */
#include "core/Database.h"
#include "core/IniFile.h"
#include "core/TextCodec.h"
#include "publish/GenrePage.h"
#include "publish/LinkMap.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>

namespace fs = std::filesystem;
using testing_support::TempFolder;

namespace {

// Result of one run; status stays -1 when the process did not exit normally, so no 0, 1 or 2
// expectation can pass by accident.
struct CliRun {
    int status = -1;
    std::string out, err;
};

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.installPrograms(false);
        fs::copy_file(KORVANE_CLI_PATH, dir.file("korvane-cli"));
    }

    // Runs the program inside the program folder; arguments are our own, already quoted.
    CliRun cli(const std::string& args) {
        // Output goes to files inside the folder and is read back, then removed below so that
        // later directory checks see only what the program itself wrote.
        const std::string cmd = "cd '" + dir.path() + "' && ./korvane-cli " + args + " >'" +
                                dir.file("stdout.txt") + "' 2>'" + dir.file("stderr.txt") + "'";
        int rc = std::system(cmd.c_str());
        CliRun r;
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = dir.read("stdout.txt");
        r.err = dir.read("stderr.txt");
        fs::remove(dir.file("stdout.txt"));
        fs::remove(dir.file("stderr.txt"));
        return r;
    }

    std::unique_ptr<core::Database> openDb() { return core::Database::open(dir.file("link.mdb")); }

    // Genre 5 has an empty HtmlName and gets no page, which is why the pages test expects just
    // food.html and travel.html. Site 2 is the one not marked as checked.
    void fillMultiPage() {
        auto db = openDb();
        db->exec(
            "INSERT INTO TGenreMaster (GenreID, GenreName, HtmlName, Sort) VALUES (3, '旅行', 'travel', 1),"
            " (4, '料理', 'food', 2), (5, '非公開', '', 3)");
        db->exec("INSERT INTO TSiteMaster (LinkID, GenreID, SiteName, SiteURL, Sort, Checked, View, Comment) "
                 "VALUES"
                 " (1, 3, 'A<B>', 'http://a.example/', 1, -1, -1, 'テスト'), (2, 3, 'B', "
                 "'http://b.example/', 2, 0, -1, ''),"
                 " (3, 4, 'C', 'http://c.example/', 1, -1, -1, '')");
    }

    TempFolder dir;
};

} // namespace

TEST_F(CliTest, PagesWritesWhatTheUploadSendsWithTheStoredOptions) {
    dir.write("BasePage.html",
              core::toCp932("<html><body>\r\n[++Title++] [++UpdateDateTime++]\r\n[++GenreList++]"
                            "[++SiteList++]</body></html>\r\n"));
    // This run must succeed so that link.mdb exists with its tables before fillMultiPage inserts
    // rows.
    ASSERT_EQ(cli("pages out").status, 0) << "the database is made first";
    fillMultiPage();
    const std::string ini = dir.file("data.ini");
    core::writeSetting(ini, "CreatePage_Section", "SiteView", "1");
    core::writeSetting(ini, "CreatePage_Section", "GenreView", "0");
    core::writeSetting(ini, "CreatePage_Section", "SougoKakuninText", "1");

    // A fixed --date makes the stamp reproducible, so the page can be compared byte for byte with
    // one the builder makes from the same stamp.
    CliRun r = cli("pages --date '2008-03-05 09:05:07' out");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir.file("out")))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"food.html", "kr_linkmap.html", "travel.html"}));

    auto db = openDb();
    // The expected travel page is built in-process from the same database, image folder, stored
    // options and stamp; any difference in bytes fails the test.
    publish::GenrePageBuilder b(*db, dir.path(), "KRImages", publish::loadMultiPageOptions(ini),
                                *publish::stampFromIso("2008-03-05 09:05:07"));
    const std::string base = *publish::readBaseFile(dir.file("BasePage.html"));
    const std::string travel = dir.read("out/travel.html");
    EXPECT_EQ(travel, publish::pageBytes(b.buildGenrePage(base, 3, "旅行", "travel.html")));
    const std::string text = core::fromCp932(travel);
    // The stamp 2008-03-05 09:05:07 is written as 2008/3/5 9:05:07, without leading zeros.
    EXPECT_NE(text.find("旅行 2008/3/5 9:05:07\r\n<nobr><Font ColOr=\"#FF0000\">旅行</FonT>　</nobr>"),
              std::string::npos);
    // The site name A<B> must come out HTML-escaped.
    EXPECT_NE(text.find("<OL><LI><a href=\"http://a.example/\" target=\"_blank\">A&lt;B&gt;</a><BR>テスト"),
              std::string::npos);
    EXPECT_NE(text.find("ここから↓相互未確認"), std::string::npos);
    EXPECT_TRUE(travel.ends_with("</html>\r\n"));
    EXPECT_EQ(dir.read("out/kr_linkmap.html"), publish::pageBytes(publish::buildLinkMap(*db)));
}

// Without BasePage.html the command exits 1 and writes no output folder, yet it still creates
// link.mdb and runs the schema check.
TEST_F(CliTest, PagesRefusesWithoutBaseFileAndWritesOnlyTheLinkMapWithoutGenres) {
    CliRun r = cli("pages out");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "ベースファイルがセットされていません。\n先にベースファイルの作成・読込みを行ってください。\n");
    EXPECT_FALSE(dir.exists("out"));
    EXPECT_TRUE(dir.exists("link.mdb")); // copied from the template, schema checked
    EXPECT_TRUE(openDb()->hasTable("TopGenreMaster"));

    dir.write("BasePage.html", "<html></html>");
    r = cli("pages out");
    ASSERT_EQ(r.status, 0) << r.err;
    // A fresh database has no genres, so the link map is the only file written.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("out")), fs::directory_iterator()), 1);
    EXPECT_TRUE(dir.exists("out/kr_linkmap.html"));
}

// An HtmlName of ../escape would put escape.html beside the output folder; the command names the
// bad file and refuses before the output folder is even created.
TEST_F(CliTest, PageNamesThatLeaveTheOutputFolderAreRefused) {
    dir.write("BasePage.html", "<html></html>");
    // Exits 1 because BasePage_top.html is missing, but the database is laid out by then.
    ASSERT_EQ(cli("top x.html").status, 1); // prepares the database
    openDb()->exec(
        "INSERT INTO TGenreMaster (GenreID, GenreName, HtmlName, Sort) VALUES (3, 'g', '../escape', 1)");
    CliRun r = cli("pages out");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("../escape.html"), std::string::npos);
    EXPECT_FALSE(dir.exists("escape.html"));
    EXPECT_FALSE(dir.exists("out"));
}

// The top page fails in two ways: with no base file both messages are printed, and with a base
// file the builder cannot use, only the creation failure is printed and no file is left.
TEST_F(CliTest, TopWritesTheOnePageCollectionOrFails) {
    CliRun r = cli("top page.html");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "ベースファイルがセットされていません。\n先にベースファイルの作成・読込みを行ってください。\n"
              "ファイルの作成に失敗しました。\n");
    {
        auto db = openDb();
        db->exec("INSERT INTO TopGenreMaster (GenreID, GenreName, Sort) VALUES (3, 'g', 1)");
        db->exec("INSERT INTO TopSiteMaster (LinkID, GenreID, SiteName, SiteURL, Sort, Checked, View) VALUES"
                 " (1, 3, 'サイト', 'http://a.example/', 1, -1, -1)");
    }
    core::writeSetting(dir.file("data.ini"), "CreateTopPage_Section", "Genre3", "2");
    dir.write("BasePage_top.html", "<html><head></head></html>");
    r = cli("top page.html");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ファイルの作成に失敗しました。\n");
    EXPECT_FALSE(dir.exists("page.html"));

    dir.write("BasePage_top.html", "<html><body>[++UpdateDate++][++Genre_3++]</body></html>\r\n");
    // The date 2009-10-01 00:00:00 is written as 2009/10/1 in place of [++UpdateDate++].
    r = cli("top --date '2009-10-01 00:00:00' page.html");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = dir.read("page.html");
    EXPECT_TRUE(page.ends_with("</html>\r\n"));
    const std::string text = core::fromCp932(page);
    EXPECT_NE(text.find("<body>2009/10/1<TABLE width=\"100%\" cellpadding=\"3\""), std::string::npos);
    EXPECT_NE(text.find(">サイト</a>"), std::string::npos);
}

TEST_F(CliTest, HelpAndUsageErrors) {
    CliRun r = cli("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("使い方"), std::string::npos);
    EXPECT_NE(r.out.find("Usage"), std::string::npos);
    EXPECT_FALSE(dir.exists("link.mdb")); // help touches nothing
    // Each of these is a usage error, exit status 2 with the usage text on stderr: no command, an
    // unknown command, a missing or extra folder, month 13, February 30 and an unknown option.
    for (const char* bad : {"", "build out", "pages", "pages a b", "top --date 2008-13-01 x.html",
                            "top --date '2008-02-30 00:00:00' x.html", "pages --verbose out"}) {
        r = cli(bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("Usage"), std::string::npos) << bad;
    }
}

// Another program's SQLite database under the name link.mdb: every command refuses it with the
// start-up's message and adds nothing to it.
TEST_F(CliTest, AnotherProgramsDatabaseIsRefusedUntouched) {
    {
        // Written as an unrelated SQLite file; its bytes are kept so that each command below can
        // be shown to leave it unchanged.
        auto db = core::Database::create(dir.file("link.mdb"));
        db->exec("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT)");
        db->exec("INSERT INTO moz_places (url) VALUES ('http://example.com/')");
    }
    const std::string before = dir.read("link.mdb");
    for (const char* command : {"check --own-url http://me.example/", "pages out", "top x.html"}) {
        SCOPED_TRACE(command);
        const CliRun r = cli(command);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("データファイルが開けません。\nlink.mdb はサイトデータのファイルとして開けません。"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(dir.read("link.mdb"), before);
        EXPECT_FALSE(dir.exists("out"));
    }
}
