// korvane-cli upload as a process from a temporary program folder, against the real FTP server of
// the tests on 127.0.0.1. No keyring service is reachable from the command (its session bus points
// nowhere), so the password comes from the clear-text fallback in data.ini.
#include "core/Database.h"
#include "core/IniFile.h"
#include "core/Startup.h"
#include "core/TextCodec.h"
#include "ftp/FtpServer.h"
#include "ftp/Vsftpd.h"
#include "keyring/FtpPassword.h"
#include "publish/UploadRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <thread>

namespace fs = std::filesystem;
using testing_support::FtpServer;
using testing_support::FtpServerOptions;
using testing_support::TempFolder;
using Json = nlohmann::json;

namespace {

// What one run of the command left behind: its exit status and the whole text it wrote to standard
// output and standard error, read back from the files that start() points them to.
struct CliRun {
    int status = -1; // -1 when it did not exit by itself
    std::string out, err;
};

// Waits for a condition that the other process brings about; gives up after a minute.
bool waitFor(const std::function<bool()>& done) {
    // 3000 tries 20 ms apart make the minute; the condition is tested before each sleep, so one
    // that is already true costs no wait.
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last test after the final sleep, so a condition that came true during it still counts.
    return done();
}

// Each test gets a fresh program folder (dir) holding a copy of the built command and a prepared
// collection, a work folder for the command's output, reports, HOME and the server's command log,
// and a local FTP server that writes the commands it receives into work's ftp.log.
class UploadCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.installPrograms(false);
        // The command is run from its own copy inside dir, because start() changes into dir and
        // executes ./korvane-cli there.
        fs::copy_file(KORVANE_CLI_PATH, dir.file("korvane-cli"));
        // With no server there is nothing to upload to, so SetUp stops here rather than writing
        // settings that point at it.
        ASSERT_TRUE(server.running());
        fixture(server.host(), server.user(), server.password(), "/public_html");
        // The stored DirPath must exist on the server; without it every run ends like the refusal
        // case of a stored folder that is gone.
        fs::create_directories(server.root() + "public_html");
    }

    // A multi-page collection of two genres and two banners, set to go into the folder links of
    // dirPath.
    void fixture(const std::string& host, const std::string& user, const std::string& password,
                 const std::string& dirPath) {
        dir.installDatabase();
        ASSERT_FALSE(core::checkSiteDatabase(dir.path())); // brings in the one-page tables
        // With these values the first test's report names /public_html as the remote folder, and
        // every sent path begins with links/; with BannerUpload set, the KRImages banners appear
        // in the sent list.
        ftp("HostName", host);
        ftp("AccountName", user);
        ftp("Password", password);
        ftp("ConnectMoveDir", "1");
        ftp("DirPath", dirPath);
        ftp("LinkFolder", "links");
        ftp("BannerUpload", "1");
        auto db = core::Database::open(dir.file("link.mdb"));
        // HtmlName gives each genre's page name and Sort its place, so travel.html is sent before
        // food.html.
        db->exec(
            "INSERT INTO TGenreMaster (GenreID, GenreName, HtmlName, Sort) VALUES (3, '旅行', 'travel', 1),"
            " (4, '料理', 'food', 2)");
        // One site per genre; the travel genre's site name is what the first test finds in
        // links/travel.html and then renames.
        db->exec("INSERT INTO TSiteMaster (LinkID, GenreID, SiteName, SiteURL, Sort, Checked, View) VALUES"
                 " (1, 3, '旅の宿', 'http://a.example/', 1, -1, -1), (2, 4, '台所', 'http://b.example/', 1, "
                 "-1, -1)");
        // The page template with the [++Title++] and [++SiteList++] markers; its lines end in CR
        // LF.
        dir.write("BasePage.html", "<html><body>[++Title++]\r\n[++SiteList++]</body></html>\r\n");
        // Each banner is 5 bytes, the UpFileSize that the upload log records for it after a run.
        dir.write("KRImages/img1.gif", "GIF-1");
        dir.write("KRImages/img2.gif", "GIF-2");
    }

    // Writes one key into data.ini's FTP section; tests call it after fixture() to change a single
    // setting for their case.
    void ftp(const char* key, const std::string& value) {
        core::writeSetting(dir.file("data.ini"), publish::kFtpSection, key, value);
    }
    // Reads a key back from the same section, to see what the command stored there after a run.
    std::string setting(const char* key) {
        return core::readSetting(dir.file("data.ini"), publish::kFtpSection, key, 4096);
    }
    // Reads the upload log data/updatelog.dat, which keeps one section per local file name, such
    // as [img1.gif], holding that file's UpDatetime and UpFileSize.
    std::string log(const std::string& file, const char* key) {
        return core::readSetting(dir.file("data/updatelog.dat"), file, key, 64);
    }
    // The file as the server stored it, or "<missing>", which lets a test check presence and
    // contents in one comparison.
    std::string remote(const std::string& relative) {
        auto b = core::readFileBytes(server.root() + relative);
        return b ? *b : "<missing>";
    }
    // The server's command log as lines; tests count whole lines equal to USER, PASS or STOR. A
    // log not yet written gives an empty list.
    std::vector<std::string> received() {
        std::vector<std::string> verbs;
        for (const auto& l : core::splitLines(core::readFileBytes(work.file("ftp.log")).value_or("")))
            verbs.push_back(l);
        return verbs;
    }

    // Starts the command in the program folder; its output goes to files of the test.
    pid_t start(const std::vector<std::string>& args) {
        // The parent returns at once without waiting, so a test can act while the command runs, as
        // the stop test does, and must then collect it with finish().
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child leaves only through _exit, so this copy of the test process never runs
            // exit handlers or flushes buffers it shares with the parent; 126 marks a failed chdir
            // and 127 a failed exec.
            if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
            ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + work.file("no-bus")).c_str(), 1);
            ::setenv("HOME", work.path().c_str(), 1); // where a test's ~/.netrc is, if any
            // The session bus address set above points at a socket that does not exist, so no
            // keyring answers; both output files are truncated, so they hold only this run's
            // output.
            const int out = ::open(work.file("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(work.file("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(err, 2);
            // execv takes char* const[], hence the casts; the strings belong to args and stay
            // valid until the exec replaces the process.
            std::vector<char*> argv{const_cast<char*>("./korvane-cli"), const_cast<char*>("upload")};
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            // execv needs the argument list closed by a null pointer.
            argv.push_back(nullptr);
            ::execv("./korvane-cli", argv.data());
            ::_exit(127);
        }
        return pid;
    }
    // Blocks until the command has ended, so both output files are complete when read; a command
    // ended by a signal reports -1.
    CliRun finish(pid_t pid) {
        int rc = 0;
        ::waitpid(pid, &rc, 0);
        CliRun r;
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = core::readFileBytes(work.file("stdout.txt")).value_or("");
        r.err = core::readFileBytes(work.file("stderr.txt")).value_or("");
        return r;
    }
    // Runs the command to its end with the given arguments after upload.
    CliRun cli(const std::vector<std::string>& args) { return finish(start(args)); }

    // A report that was never written parses as JSON null rather than throwing, so a missing
    // report shows up as failed expectations.
    Json report(const std::string& file) {
        return Json::parse(core::readFileBytes(work.file(file)).value_or("null"));
    }

    // Members are built in declaration order, and work comes before server, so work already exists
    // when server's options name its ftp.log.
    TempFolder dir, work;
    // The third option is the command log that received() reads.
    FtpServer server{FtpServerOptions{true, {}, work.file("ftp.log"), 0}};
};

// Turns a JSON array of names into a vector, so a whole list and its order can be compared at
// once; get throws on an element that is not a string.
std::vector<std::string> strings(const Json& list) {
    std::vector<std::string> out;
    for (const auto& s : list)
        out.push_back(s.get<std::string>());
    return out;
}

TEST_F(UploadCommandTest, ASecondRunSendsThePagesAgainButOnlyTheImagesThatChanged) {
    // The first run sends five files: the two genre pages, the link map and the two banners.
    CliRun r = cli({"--yes", "--report", work.file("first.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Without a terminal nothing but the closing message and the count.
    EXPECT_EQ(
        r.err,
        "アップロード完了\nアップロードが完了しました。\n送信 5 件、変更なしのため省略 0 件、失敗 0 件\n");
    Json first = report("first.json");
    EXPECT_EQ(first["version"], 1);
    EXPECT_EQ(first["command"], "upload");
    EXPECT_EQ(first["collection"], "multi");
    EXPECT_EQ(first["remoteFolder"], "/public_html");
    // The run's start and end are ISO 8601 local times to the second, with a numeric UTC offset.
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
    EXPECT_TRUE(std::regex_match(first["start"].get<std::string>(), iso)) << first["start"];
    EXPECT_TRUE(std::regex_match(first["end"].get<std::string>(), iso)) << first["end"];
    // Pages come first in genre Sort order, then the link map, then the banners.
    EXPECT_EQ(strings(first["sent"]),
              (std::vector<std::string>{"links/travel.html", "links/food.html", "links/kr_linkmap.html",
                                        "links/KRImages/img1.gif", "links/KRImages/img2.gif"}));
    EXPECT_TRUE(first["skipped"].empty());
    EXPECT_TRUE(first["failed"].empty());
    // Pages go out encoded as CP932, so the site name is searched for in that encoding.
    EXPECT_NE(remote("public_html/links/travel.html").find(core::toCp932("旅の宿")), std::string::npos);
    // "GIF-1" is 5 bytes long.
    EXPECT_EQ(log("img1.gif", "UpFileSize"), "5");
    // The stored folder is written back unchanged.
    EXPECT_EQ(setting("DirPath"), "/public_html");

    // A mark on the server shows whether the unchanged banner goes again.
    core::writeFileAtomic(server.root() + "public_html/links/KRImages/img1.gif", "server copy");
    // The renamed site must reach the server in the second run's travel.html.
    core::Database::open(dir.file("link.mdb"))
        ->exec("UPDATE TSiteMaster SET SiteName = '新しい宿' WHERE LinkID = 1");
    // img2 now holds "GIF-2 changed", which is 13 bytes, the size the log records after the second
    // run.
    dir.write("KRImages/img2.gif", "GIF-2 changed");
    r = cli({"--yes", "--report", work.file("second.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    Json second = report("second.json");
    // Pages are built and sent on every run, as the window sends them; images only when changed.
    EXPECT_EQ(strings(second["sent"]),
              (std::vector<std::string>{"links/travel.html", "links/food.html", "links/kr_linkmap.html",
                                        "links/KRImages/img2.gif"}));
    // img1 is skipped although its server copy now holds other bytes: the server's contents are
    // not compared, only the local file against the upload log and, as the stop test shows,
    // whether the server lists the file.
    EXPECT_EQ(strings(second["skipped"]), std::vector<std::string>{"links/KRImages/img1.gif"});
    EXPECT_NE(remote("public_html/links/travel.html").find(core::toCp932("新しい宿")), std::string::npos);
    EXPECT_EQ(remote("public_html/links/KRImages/img1.gif"), "server copy");
    EXPECT_EQ(remote("public_html/links/KRImages/img2.gif"), "GIF-2 changed");
    EXPECT_EQ(log("img2.gif", "UpFileSize"), "13");
}

TEST_F(UploadCommandTest, OnATerminalTheProgressOfTheRunIsShownLineByLine) {
    // script runs the command on a pseudo-terminal, so the command sees a terminal and prints its
    // progress; script's own transcript goes to /dev/null, what the terminal showed goes to
    // tty.txt, and -e passes on the command's exit status for the assertion.
    const std::string cmd = "cd '" + dir.path() +
                            "' && script -qefc 'DBUS_SESSION_BUS_ADDRESS=unix:path=" + work.file("no-bus") +
                            " ./korvane-cli upload --yes' /dev/null >'" + work.file("tty.txt") + "' 2>&1";
    ASSERT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 0) << dir.read("tty.txt");
    std::string shown = core::readFileBytes(work.file("tty.txt")).value_or("");
    // The terminal turns each newline into CR LF; dropping the CRs lets the expected text use
    // plain newlines.
    shown.erase(std::remove(shown.begin(), shown.end(), '\r'), shown.end());
    EXPECT_NE(shown.find("アップロードを開始します。\n【HMLファイル】をアップロードしています。\n"
                         "【リンクマップ】の作成とアップロードを行っています。\n"),
              std::string::npos)
        << shown;
    // The banner progress counts the two banners one by one.
    EXPECT_NE(
        shown.find("【バナー画像】のアップロードを開始します。\n2件中 1 番目をアップロードしています。\n"
                   "2件中 2 番目をアップロードしています。\n"),
        std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("＊"), std::string::npos) << shown;
    // The count line closes the output, as in the run without a terminal.
    EXPECT_TRUE(shown.ends_with("送信 5 件、変更なしのため省略 0 件、失敗 0 件\n")) << shown;
}

TEST_F(UploadCommandTest, TheOnePageCollectionGoesIntoItsOwnFolderUnderItsName) {
    {
        // The one-page collection has its own genre and site tables; the block closes the database
        // before the command opens it.
        auto db = core::Database::open(dir.file("link.mdb"));
        db->exec("INSERT INTO TopGenreMaster (GenreID, GenreName, Sort) VALUES (3, '旅行', 1)");
        db->exec("INSERT INTO TopSiteMaster (LinkID, GenreID, SiteName, SiteURL, Sort, Checked, View) VALUES"
                 " (1, 3, 'A', 'http://a.example/', 1, -1, -1)");
    }
    // The one-page template names its genre by ID in the marker.
    dir.write("BasePage_top.html", "<html><body>[++Genre_3++]</body></html>");
    fs::create_directories(server.root() + "top");
    // A relative DirPath_top is stored back as /top after the run, and the report names /top as
    // well.
    ftp("DirPath_top", "top");
    // UploadHtmlName sets the page's remote name, with its case kept.
    ftp("UploadHtmlName", "Links.HTML");
    ftp("BannerUpload_top", "1");
    // --report - puts the report on standard output, which is parsed whole, so nothing else may be
    // written there.
    const CliRun r = cli({"--collection", "top", "--yes", "--report", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json json = Json::parse(r.out);
    EXPECT_EQ(json["collection"], "top");
    EXPECT_EQ(json["remoteFolder"], "/top");
    EXPECT_EQ(strings(json["sent"]),
              (std::vector<std::string>{"Links.HTML", "KRImages/img1.gif", "KRImages/img2.gif"}));
    EXPECT_NE(remote("top/Links.HTML").find("http://a.example/"), std::string::npos);
    EXPECT_EQ(remote("top/KRImages/img2.gif"), "GIF-2");
    EXPECT_EQ(setting("DirPath_top"), "/top");
    // A top run sends nothing of the multi-page collection.
    EXPECT_FALSE(fs::exists(server.root() + "public_html/links"));
}

// What the command refuses ends it with status 1 and says why, before anything reaches the server.
TEST_F(UploadCommandTest, RefusalsEndWithStatusOneAndTheirReason) {
    // Each case names the refusal, the command's arguments after upload, a change to the fixture,
    // texts that stderr must contain, and whether the command logs in before refusing.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::function<void()> setUp;
        std::vector<std::string> said;
        bool connects;
    };
    // Without --yes the confirmation goes unanswered and the message names the option; a missing
    // password names the ~/.netrc under the HOME that start() sets; a refused login quotes the
    // server's 530 reply; a missing stored folder is named by its last part; a missing base file
    // is noticed only after login, which is why that case connects.
    const std::vector<Case> cases = {
        {"the window's first question, not answered",
         {},
         [] {},
         {"アップロード確認\n現在選択されているフォルダにアップロードを開始してもよろしいですか？\n",
          "--yes"},
         false},
        {"no password stored, no keyring and no ~/.netrc",
         {"--yes"},
         [this] { ftp("Password", ""); },
         {"FTPのパスワードがありません。\nキーリング（パスワードの保管場所）に接続できず、data.ini "
          "にもパスワードの保存ファイルにもありません（" + work.file(".netrc") + " もありません）。"},
         false},
        {"a refused login, told with the server's reply",
         {"--yes"},
         [this] { ftp("Password", "wrong"); },
         {"ログインできませんでした。ユーザー名とパスワードを確かめてください。（530 "},
         true},
        {"a stored folder that is gone",
         {"--yes"},
         [this] { ftp("DirPath", "/public_html/gone"); },
         {"フォルダ移動の失敗\n前回のフォルダに移動に失敗しました。\ngone\n",
          "コマンドはアップロードを行いませんでした。"},
         true},
        {"no base file",
         {"--yes"},
         [this] { fs::remove(dir.file("BasePage.html")); },
         {"ベースファイルがセットされていません。\n先にベースファイルの作成・読込みを行ってください。\n"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the server log first leaves received() with only this case's commands.
        fs::remove(work.file("ftp.log"));
        c.setUp();
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, 1);
        for (const auto& s : c.said)
            EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
        // Even a refusal prints the count line, with all counts zero.
        EXPECT_NE(r.err.find("送信 0 件、変更なしのため省略 0 件、失敗 0 件"), std::string::npos) << r.err;
        const auto verbs = received();
        // A USER command at the server shows that the command connected; no case may send a STOR.
        EXPECT_EQ(std::count(verbs.begin(), verbs.end(), "USER") > 0, c.connects);
        EXPECT_EQ(std::count(verbs.begin(), verbs.end(), "STOR"), 0);
        EXPECT_FALSE(fs::exists(server.root() + "public_html/links"));
        // The next case starts from the whole fixture again.
        fixture(server.host(), server.user(), server.password(), "/public_html");
    }
}

TEST_F(UploadCommandTest, AWindowHoldingTheFolderTurnsTheCommandAwayBeforeItWritesAnything) {
    const std::string lock = dir.file(".korvane.lock");
    // A child takes the folder's lock with flock, writes "window" into the lock file and then
    // becomes sleep, which keeps the lock for up to a minute.
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::execlp("flock", "flock", lock.c_str(), "-c",
                 ("echo window > '" + lock + "'; exec sleep 60").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The lock file's text proves the lock is held before the command starts; without this wait
    // the command could run before the holder.
    ASSERT_TRUE(waitFor([&] { return core::readFileBytes(lock).value_or("") == "window\n"; }));
    // data.ini's exact bytes before the run, to prove the command does not rewrite it.
    const std::string ini = dir.read("data.ini");
    const CliRun r = cli({"--yes", "--report", work.file("r.json")});
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // A held lock ends the command with status 75 and this one message, apart from the status 1 of
    // a refusal.
    EXPECT_EQ(r.status, 75);
    EXPECT_EQ(r.err, "コルヴェインが起動中です。\n");
    EXPECT_EQ(dir.read("data.ini"), ini);
    // No upload log, no report and no command at the server: the lock is checked before any of
    // them.
    EXPECT_FALSE(dir.exists("data/updatelog.dat"));
    EXPECT_FALSE(fs::exists(work.file("r.json")));
    EXPECT_TRUE(received().empty());
}

// A run stopped in the middle of a transfer, by a kill it cannot see or by a stop it can: the upload
// log keeps every file that went (no line half written) and no longer calls the file that was
// cut off the server's copy, so the next run sends it again.
TEST_F(UploadCommandTest, ARunStoppedMidTransferLeavesTheUploadLogTrue) {
    for (const int sig : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(sig == SIGKILL ? "SIGKILL" : "SIGTERM");
        // stall.gif comes after img1 and img2, and each run is stopped while it is being sent.
        dir.write("KRImages/stall.gif", "GIF-STALL");
        // Sent by an earlier run, then lost on the server: the log calls it sent, so only its
        // absence from the listing makes it go again.
        const std::string logFile = dir.file("data/updatelog.dat");
        // Each pass starts the log from this one entry: stall.gif with its current file time and
        // its 9 bytes ("GIF-STALL"), so by the log alone the file would count as unchanged.
        fs::create_directories(dir.file("data"));
        fs::remove(logFile);
        core::writeSetting(logFile, "stall.gif", "UpDatetime",
                           publish::fileTimeText(dir.file("KRImages/stall.gif")));
        core::writeSetting(logFile, "stall.gif", "UpFileSize", "9");
        ASSERT_EQ(log("stall.gif", "UpFileSize"), "9");

        // Started without waiting, so the test can watch for the upload to begin.
        const pid_t pid = start({"--yes", "--report", work.file("stopped.json")});
        // Uploads go first to the file's name plus kUploadTemporarySuffix; this file's appearance
        // on the server is the moment to stop the run.
        const std::string cut = server.root() + "public_html/links/KRImages/stall.gif" +
                                std::string(publish::kUploadTemporarySuffix);
        ASSERT_TRUE(waitFor([&] { return fs::exists(cut); }));
        ::kill(pid, sig);
        const CliRun r = finish(pid);

        // What was cut off never took the file's name.
        EXPECT_EQ(core::readFileBytes(cut), std::string("part"));
        EXPECT_FALSE(fs::exists(server.root() + "public_html/links/KRImages/stall.gif"));
        // Both earlier banners are logged with their current file times and 5 bytes, so entries
        // written before the stop survive it.
        for (const char* sent : {"img1.gif", "img2.gif"}) {
            EXPECT_EQ(log(sent, "UpDatetime"),
                      publish::fileTimeText(dir.file(std::string("KRImages/") + sent)))
                << sent;
            EXPECT_EQ(log(sent, "UpFileSize"), "5") << sent;
        }
        EXPECT_NE(log("stall.gif", "UpDatetime"), publish::fileTimeText(dir.file("KRImages/stall.gif")));
        // The log must end with CR LF and hold only section lines and the two keys, so no line was
        // cut short by the stop.
        const std::string text = core::readFileBytes(logFile).value_or("");
        ASSERT_TRUE(text.ends_with("\r\n"));
        for (const std::string& line : core::splitLines(text))
            EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[[^\]]+\]|(UpDatetime|UpFileSize)=.*)")))
                << line;

        // SIGKILL cannot be caught, so only the log is checked for it; after SIGTERM the command
        // ends with status 1, says it stopped, and writes a report listing stall.gif as failed,
        // with img2 as the last file sent.
        if (sig == SIGTERM) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("中止しました。アップロードは途中で終わりました。"), std::string::npos)
                << r.err;
            const Json json = report("stopped.json");
            ASSERT_EQ(json["failed"].size(), 1u) << json.dump();
            EXPECT_EQ(json["failed"][0]["name"], "links/KRImages/stall.gif");
            EXPECT_NE(json["failed"][0]["reason"].get<std::string>().find("中止しました。"),
                      std::string::npos);
            EXPECT_EQ(strings(json["sent"]).back(), "links/KRImages/img2.gif");
        }
        // The next run takes away what the broken one left.
        fs::remove(dir.file("KRImages/stall.gif"));
        // This run must succeed, and it also removes the temporary file left on the server.
        const CliRun next = cli({"--yes"});
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_FALSE(fs::exists(cut));
        // The links folder is cleared so the next pass starts from an empty remote folder.
        fs::remove_all(server.root() + "public_html/links");
    }
}

// A stock vsftpd over TLS, which requires every data connection to resume the control connection's
// TLS session, and which puts the user in a folder below the top (no chroot): the window kept the
// folder from the top, and the command goes straight there.
class UploadToVsftpdTest : public UploadCommandTest {
  protected:
    // Replaces the base SetUp: the command is copied the same way, but the fixture points at
    // vsftpd, with DirPath written from the top as loginFolder()/public_html.
    void SetUp() override {
        dir.installPrograms(false);
        fs::copy_file(KORVANE_CLI_PATH, dir.file("korvane-cli"));
        ASSERT_TRUE(vsftpd.running());
        fs::create_directories(vsftpd.root() + "public_html");
        fixture(vsftpd.host(), vsftpd.user(), vsftpd.password(), vsftpd.loginFolder() + "/public_html");
        // The certificate as the window trusted it.
        publish::FtpSession probe;
        ASSERT_FALSE(probe.connect("127.0.0.1", vsftpd.user(), vsftpd.password(), vsftpd.port()));
        ASSERT_TRUE(probe.untrustedCertificate()) << probe.lastError();
        fs::create_directories(dir.file("data"));
        ASSERT_TRUE(publish::trustCertificate(dir.file(publish::kTrustedCertificatesFile),
                                              publish::trustedServerName("127.0.0.1", vsftpd.port()),
                                              *probe.untrustedCertificate()));
    }
    // Like remote(), but under vsftpd's folder.
    std::string live(const std::string& relative) {
        return core::readFileBytes(vsftpd.root() + relative).value_or("<missing>");
    }
    testing_support::Vsftpd vsftpd;
};

TEST_F(UploadToVsftpdTest, TheCollectionGoesWholeIntoTheRememberedFolderFromTheTop) {
    // A login folder other than the top makes a path from the top differ from one taken from the
    // login folder.
    ASSERT_NE(vsftpd.loginFolder(), "/");
    // Old pages already on the site must be replaced whole.
    for (const char* name : {"travel.html", "food.html", "kr_linkmap.html"}) {
        fs::create_directories(vsftpd.root() + "public_html/links");
        core::writeFileAtomic(vsftpd.root() + "public_html/links/" + name, "the page on the site");
    }
    // Six more banners make eight, so many data connections have to resume the TLS session.
    for (int i = 3; i <= 8; ++i)
        dir.write("KRImages/img" + std::to_string(i) + ".gif", "GIF-" + std::to_string(i));

    const CliRun r = cli({"--yes", "--report", work.file("run.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json json = report("run.json");
    EXPECT_EQ(json["remoteFolder"], vsftpd.loginFolder() + "/public_html");
    EXPECT_TRUE(json["failed"].empty()) << json.dump();
    EXPECT_EQ(json["sent"].size(), 11u) << json.dump(); // two genres, the map, eight banners
    for (const char* name : {"travel.html", "food.html", "kr_linkmap.html"}) {
        // Whole: up to the end of the markup.
        const std::string page = core::toLowerAscii(live(std::string("public_html/links/") + name));
        EXPECT_NE(page.find("</html>"), std::string::npos) << name << ": " << page.substr(0, 40);
    }
    for (int i = 1; i <= 8; ++i) {
        const std::string name = "img" + std::to_string(i) + ".gif";
        EXPECT_EQ(live("public_html/links/KRImages/" + name), "GIF-" + std::to_string(i)) << name;
    }
    // The folder is stored back still counted from the top.
    EXPECT_EQ(setting("DirPath"), vsftpd.loginFolder() + "/public_html");

    // A remembered folder that is gone is named, and nothing is sent.
    fs::remove_all(vsftpd.root() + "public_html");
    // As in the refusals, the missing folder is named by its last part.
    const CliRun gone = cli({"--yes"});
    EXPECT_EQ(gone.status, 1);
    EXPECT_NE(gone.err.find("前回のフォルダに移動に失敗しました。\npublic_html\n"), std::string::npos) << gone.err;
    EXPECT_NE(gone.err.find("コマンドはアップロードを行いませんでした。"), std::string::npos) << gone.err;
}

TEST(UploadCommandCertificate, AServerCertificateIsNeverTrustedByTheCommand) {
    TempFolder dir, certs;
    dir.installPrograms(false);
    fs::copy_file(KORVANE_CLI_PATH, dir.file("korvane-cli"));
    const std::string log = certs.file("commands.log");
    // A TLS server with its own certificate file, a.pem, which nothing in the program folder
    // trusts; its command log shows whether a login was tried.
    FtpServer tls(FtpServerOptions{true, certs.file("a.pem"), log, 0});
    ASSERT_TRUE(tls.running());
    dir.installDatabase();
    const std::string ini = dir.file("data.ini");
    core::writeSetting(ini, publish::kFtpSection, "HostName", tls.host());
    core::writeSetting(ini, publish::kFtpSection, "AccountName", tls.user());
    core::writeSetting(ini, publish::kFtpSection, "Password", tls.password());
    dir.write("BasePage.html", "<html><body>[++SiteList++]</body></html>");

    // The session bus points nowhere, as in start(), and only standard error is kept.
    const std::string cmd = "cd '" + dir.path() +
                            "' && DBUS_SESSION_BUS_ADDRESS=unix:path=" + certs.file("no-bus") +
                            " ./korvane-cli upload --yes 2>'" + certs.file("err.txt") + "'";
    const int rc = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 1);
    const std::string err = core::readFileBytes(certs.file("err.txt")).value_or("");
    // rfind at position 0 returning 0 means the text begins with the header: the title, the
    // explanation, a blank line and the server's host and port.
    EXPECT_EQ(err.rfind("サーバー証明書の確認\nこのサーバーの証明書は、正当なものか確認できませんでした。\n\n"
                        "サーバー：127.0.0.1:" +
                            std::to_string(tls.port()) + "\n",
                        0),
              0u)
        << err;
    // The certificate's subject is shown.
    EXPECT_NE(err.find("CN = ftp.test.example"), std::string::npos) << err;
    // What was refused and how to go on, not the window's question, which a command cannot ask.
    for (const char* part : {"理由：自己署名の証明書です", "信頼していないため、接続しませんでした。",
                             "コマンドは証明書を信頼しません（--yes を付けても同じです）。",
                             "アップロードのウィンドウで一度接続し、証明書を確かめて信頼する",
                             "認証局が発行した正しい証明書を設定する"})
        EXPECT_NE(err.find(part), std::string::npos) << part << " in " << err;
    // Neither the window's yes/no question nor libcurl's raw error text may appear.
    for (const char* question : {"［はい］", "接続しますか", "SSL certificate problem"})
        EXPECT_EQ(err.find(question), std::string::npos) << question << " in " << err;
    const std::string verbs = core::readFileBytes(log).value_or("");
    // No USER or PASS: the refusal comes before any login.
    EXPECT_EQ(verbs.find("USER"), std::string::npos) << verbs;
    EXPECT_EQ(verbs.find("PASS"), std::string::npos) << verbs;
    // The command writes no trust file.
    EXPECT_FALSE(dir.exists("data/ftp_trusted.txt"));
}

// Without a keyring the password comes from the program folder's password file, which must be the
// user's alone, and failing that from ~/.netrc, which libcurl reads.
TEST_F(UploadCommandTest, WithoutAKeyringThePasswordComesFromItsFileOrFromNetrc) {
    // The password file's path in the program folder, kept to check that the command neither
    // writes nor removes it.
    const std::string kept = dir.file(keyring::kFtpPasswordFile);
    // A ~/.netrc entry with the server's user and password, read from HOME, which start() sets to
    // the work folder.
    const std::string netrc =
        "machine 127.0.0.1\n  login " + server.user() + "\n  password " + server.password() + "\n";
    struct Case {
        const char* what;
        const char* fileText;  // nullptr: no password file
        mode_t fileMode;
        bool withNetrc;
        bool sent;             // the collection went, after a login
        bool refused;          // the file was named as refused
    };
    // The password file holds the password followed by a newline.
    const std::string right = server.password() + "\n";
    // Mode 0600 is the owner's alone and accepted; 0640 lets the group read and 0604 lets others
    // read, and both are refused. The fourth case's file holds a wrong password, so success there
    // proves ~/.netrc was used.
    const std::vector<Case> cases = {
        {"the password file", right.c_str(), 0600, false, true, false},
        {"~/.netrc", nullptr, 0, true, true, false},
        {"a group-readable password file, and no other", right.c_str(), 0640, false, false, true},
        {"a password file others may read, ~/.netrc used instead", "wrong\n", 0604, true, true, true},
        {"a ~/.netrc without this server's user", nullptr, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no password in data.ini, no password file, no ~/.netrc and an
        // empty server log.
        ftp("Password", "");
        fs::remove(kept);
        fs::remove(work.file(".netrc"));
        fs::remove(work.file("ftp.log"));
        if (c.fileText) {
            dir.write(keyring::kFtpPasswordFile, c.fileText);
            fs::permissions(kept, static_cast<fs::perms>(c.fileMode));
        }
        if (c.withNetrc) {
            ASSERT_TRUE(core::writeFileAtomic(work.file(".netrc"), netrc));
        } else if (!c.fileText) {
            // With neither source, a ~/.netrc for another login still exists, so the command reads
            // it, names it, and the login fails.
            ASSERT_TRUE(core::writeFileAtomic(work.file(".netrc"), "machine 127.0.0.1 login other password x\n"));
        }
        const CliRun r = cli({"--yes"});
        EXPECT_EQ(r.status, c.sent ? 0 : 1) << r.err;
        EXPECT_EQ(remote("public_html/links/travel.html") != "<missing>", c.sent);
        EXPECT_EQ(r.err.find("FTPパスワードの保存ファイルを読み込みませんでした。このユーザー以外も読み書きできる設定"
                             "になっています。") != std::string::npos,
                  c.refused)
            << r.err;
        // The password must never appear in the error output, in any case.
        EXPECT_EQ(r.err.find(server.password()), std::string::npos) << "never shown";
        // Only the last case neither sends nor is refused; there the message says the password
        // came from ~/.netrc.
        if (!c.sent && !c.refused)
            EXPECT_NE(r.err.find("（パスワードは保存されていないため、" + work.file(".netrc") + " から読みました。）"),
                      std::string::npos)
                << r.err;
        const auto verbs = received();
        // A refused file with nothing else to go on reaches no server.
        EXPECT_EQ(std::count(verbs.begin(), verbs.end(), "PASS") > 0, c.sent || !c.refused);
        EXPECT_EQ(fs::exists(kept), c.fileText != nullptr) << "the command neither writes nor removes it";
        // Clears what was sent so the next case's page check starts from nothing.
        fs::remove_all(server.root() + "public_html/links");
    }
}

TEST(UploadCommandUsage, WrongCommandLinesEndWithStatusTwo) {
    TempFolder dir;
    dir.installPrograms(false);
    fs::copy_file(KORVANE_CLI_PATH, dir.file("korvane-cli"));
    // An unknown collection, options missing their values, an empty report path, an extra word and
    // an unknown option.
    for (const char* bad :
         {"--collection both", "--collection", "--report", "--report ''", "extra", "--verbose"}) {
        const std::string cmd = "cd '" + dir.path() + "' && ./korvane-cli upload " + bad + " >/dev/null 2>'" +
                                dir.file("err.txt") + "'";
        const int rc = std::system(cmd.c_str());
        // Every wrong command line ends with status 2 and the usage line.
        EXPECT_EQ(WEXITSTATUS(rc), 2) << bad;
        EXPECT_NE(dir.read("err.txt").find("korvane-cli upload [--collection multi|top] [--yes] [--report"),
                  std::string::npos)
            << bad;
    }
    // installDatabase was never called, so link.mdb could only appear if the command created it.
    EXPECT_FALSE(dir.exists("link.mdb")) << "a wrong command line touches nothing";
}

} // namespace
