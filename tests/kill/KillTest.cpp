// Kills mid-write. The main program is killed (SIGKILL) at random moments of a krs import, a batch
// check and an exit backup, the worker during its answer, korvane-cli during its check; then the
// real program is started again on the same folder. Whatever the moment:
//   - link.mdb passes its integrity check and holds each row as it was before or as the
//     operation leaves it, never a mix (an import's rows whole or absent, a site's check result
//     with its history row or neither, the database untouched by a backup);
//   - a backup in backup/ is the old one or a whole copy of the database, and no file the working
//     database goes on to change;
//   - the program starts without help: its mode-selection window, no box;
//   - nothing is left that changes a later check, or lies about: a check of the folder finds what
//     the same check of a fresh copy of its database finds, and leaves no work file behind.
// The moments come from a seed the test prints (KORVANE_KILL_SEED repeats a run); besides them,
// the few moments a random kill hardly ever meets (between two renames of the backup, between the
// worker's two answer files) are met by stopping the program there (StopShim) and killing it.
#include "KillProcess.h"

#include "core/CheckHistory.h"
#include "core/Database.h"
#include "core/IniFile.h"
#include "core/Schema.h"
#include "core/TextCodec.h"
#include "core/WorkerJob.h"
#include "exchange/ExchangeFile.h"
#include "support/Fixture.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kill_test::Child;
using testing_support::SiteSpec;
using testing_support::TempFolder;

namespace {

constexpr const char* kOwnUrl = "http://me.example/";
constexpr const char* kOldOwnUrl = "http://old.example/";
constexpr const char* kMainProgram = "コルヴェイン";
// Slow enough that a check of the fixture takes a second or two, so that kills land inside it.
constexpr int kPageDelayMs = 300;
// A run that has not ended by then hangs; far beyond any run here.
constexpr auto kRunLimit = 90s;
// Workers of a killed program end by their own limit (25 s) at the latest.
constexpr auto kOrphanLimit = 40s;
constexpr const char* kNameTarget = "http://mirror.example/pages/links/partner-list.html";

using Row = std::map<std::string, std::string>; // column → value ("NULL" for none)

std::vector<Row> rowsOf(core::Database& db, const std::string& sql) {
    std::vector<Row> rows;
    auto st = db.prepare(sql);
    while (st.step()) {
        Row r;
        for (int c = 0; c < st.columnCount(); ++c) r[st.columnName(c)] = st.isNull(c) ? "NULL" : "'" + st.text(c) + "'";
        rows.push_back(std::move(r));
    }
    return rows;
}

std::string show(const Row& r) {
    std::string s;
    for (const auto& [c, v] : r) s += c + "=" + v + " ";
    return s;
}

std::string integrity(const std::string& path) {
    auto db = core::Database::open(path);
    auto st = db->prepare("PRAGMA integrity_check");
    std::string out;
    while (st.step()) out += st.text(0);
    return out;
}

// Every table but the ones named, every row in rowid order, each value with its type.
std::vector<std::string> dumpExcept(const std::string& path, const std::set<std::string>& leaveOut) {
    auto db = core::Database::open(path);
    std::vector<std::string> tables;
    auto names = db->prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (names.step()) tables.push_back(names.text(0));
    std::vector<std::string> out;
    for (const auto& t : tables) {
        if (leaveOut.count(t)) continue;
        for (const Row& r : rowsOf(*db, "SELECT * FROM \"" + t + "\" ORDER BY rowid")) out.push_back(t + ": " + show(r));
    }
    return out;
}

// What a batch check writes, apart from the rest of the database.
struct CheckState {
    std::map<long long, std::string> linkText;
    std::map<long long, std::vector<Row>> history; // by site, oldest first, without ID and CheckedAt
    std::vector<std::string> rest;                  // every other table, the site table without LinkText
};

CheckState checkState(const std::string& path) {
    CheckState s;
    {
        auto db = core::Database::open(path);
        for (Row r : rowsOf(*db, "SELECT * FROM TSiteMaster ORDER BY LinkID")) {
            const long long id = std::stoll(r["LinkID"].substr(1));
            s.linkText[id] = r["LinkText"];
            r.erase("LinkText");
            s.rest.push_back("TSiteMaster: " + show(r));
        }
        for (Row r : rowsOf(*db, "SELECT * FROM TCheckHistory ORDER BY ID")) {
            const long long id = std::stoll(r["LinkID"].substr(1));
            r.erase("ID");
            r.erase("CheckedAt");
            s.history[id].push_back(std::move(r));
        }
    }
    for (auto& line : dumpExcept(path, {"TSiteMaster", "TCheckHistory", "sqlite_sequence"})) s.rest.push_back(line);
    return s;
}

// A database as a later check of it leaves it: the check history without the times of the run.
std::vector<std::string> checkedDump(const std::string& path) {
    std::vector<std::string> out = dumpExcept(path, {"TCheckHistory", "sqlite_sequence"});
    auto db = core::Database::open(path);
    std::vector<std::string> history;
    for (Row r : rowsOf(*db, "SELECT * FROM TCheckHistory")) {
        for (const char* c : {"ID", "CheckedAt", "RunID"}) r.erase(c);
        history.push_back(show(r));
    }
    std::sort(history.begin(), history.end());
    out.insert(out.end(), history.begin(), history.end());
    return out;
}

// Files of the folder that are neither the programs', the collection's nor the user's: what a
// killed program left behind and nobody cleared.
std::vector<std::string> leftovers(const TempFolder& dir) {
    static const std::set<std::string> expected = {
        kMainProgram, "Korvane.dll", "korvane-reader", "korvane-cli", "initlink.mdb", "link.mdb", "data.ini",
        "LCSiteNames.txt", ".korvane.lock", "data/backup.dat", "backup/backup_link.mdb", "backup/お読みください.txt",
        "import.krs"};
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir.path()); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory()) continue;
        const std::string name = fs::relative(it->path(), dir.path()).string();
        if (!expected.count(name)) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

ino_t inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::uint64_t seedOfRun() {
    if (const char* s = std::getenv("KORVANE_KILL_SEED"); s && *s) return std::strtoull(s, nullptr, 10);
    return std::random_device{}() ^ (std::uint64_t(std::random_device{}()) << 32);
}

// A moment to stop a program at: just before or after a rename or link of a path holding `piece`.
struct StopAt {
    const char* call;
    const char* piece;
    const char* when;
};

std::string describe(const StopAt& s) { return std::string(s.when) + " " + s.call + " of " + s.piece; }

std::vector<std::string> stopEnv(const StopAt& s) {
    return {std::string("LD_PRELOAD=") + KORVANE_STOP_SHIM, std::string("KORVANE_STOP_CALL=") + s.call,
            std::string("KORVANE_STOP_PATH=") + s.piece, std::string("KORVANE_STOP_WHEN=") + s.when};
}

class KillTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kill_test::becomeSubreaper(); }

    void SetUp() override {
        m_seed = seedOfRun();
        m_rng.seed(m_seed);
        std::cout << "kill moments from seed " << m_seed << " (KORVANE_KILL_SEED=" << m_seed << " repeats them)"
                  << std::endl;
        RecordProperty("seed", std::to_string(m_seed));

        page("/text.html", "<p>相互リンク</p><a href='http://me.example/'>私のサイト</a>");
        page("/image.html", "<a href='http://me.example/'><img src='b.gif' alt=' バナー '></a>");
        page("/none.html", "<a href='http://other.example/'>他のサイト</a>");
        page("/name.html", std::string("<a href='") + kNameTarget + "'>わたしのサイト名の別館</a>");
        page("/nofollow.html", "<meta name='robots' content='noindex'><a rel='nofollow' href='http://me.example/'>私</a>");
        page("/private/text.html", "<a href='http://me.example/'>奥の私のサイト</a>");
        // Read by korvane-reader, which the worker becomes for a page this large.
        page("/large.html", std::string(300 * 1024, ' ') + "<a href='http://me.example/'>大きなページの私</a>");
        http.server().Get("/gone.html", [this](const httplib::Request&, httplib::Response& res) {
            pause();
            res.status = 404;
            res.set_content("<a href='http://me.example/'>404 でも本文</a>", "text/html; charset=utf-8");
        });
        http.server().Get("/robots.txt", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("User-agent: *\nDisallow: /private/\n", "text/plain");
        });
        http.start();
    }

    void TearDown() override {
        // Workers still running belong to this test: they end before its server does.
        kill_test::collectOrphans(kOrphanLimit);
    }

    void page(const std::string& path, const std::string& body) {
        http.server().Get(path, [this, body](const httplib::Request&, httplib::Response& res) {
            pause();
            res.set_content("<html><body>" + body + "</body></html>", "text/html; charset=utf-8");
        });
    }
    void pause() const {
        if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(kPageDelayMs));
    }

    // A moment within a run of `ms` milliseconds.
    int randomMoment(long long ms) { return std::uniform_int_distribution<int>(0, static_cast<int>(std::max(ms, 1LL)))(m_rng); }

    // The collection the check cases work on: partners on the loopback server, each checked once
    // before, three workers at a time.
    void fillCollection(const TempFolder& data, int extraSites = 0) {
        data.installDatabase();
        auto db = core::Database::open(data.file("link.mdb"));
        core::runSchemaCheck(*db);
        testing_support::addGenre(*db, "TGenreMaster", 3, "相互", 1, "sougo");
        testing_support::addGenre(*db, "TGenreMaster", 4, "旅行", 2, "travel");
        const char* pages[] = {"/text.html", "/image.html", "/none.html", "/name.html", "/gone.html", "/nofollow.html",
                               "/private/text.html", "/text.html", "/none.html", "/image.html", "/large.html", "/text.html"};
        for (int i = 0; i < 12; ++i) {
            SiteSpec s;
            s.id = i + 1;
            s.sort = i + 1;
            s.name = "サイト" + std::to_string(s.id);
            s.url = "http://partner" + std::to_string(s.id) + ".example/";
            s.linkRef = http.url(pages[i]);
            s.checked = i % 3 == 0 ? core::kJetTrue : core::kJetFalse;
            s.linkText = "前回の文字列";
            testing_support::addSite(*db, "TSiteMaster", s);
            core::CheckRecord r;
            r.linkId = s.id;
            r.checkedAt = "2024-01-01 09:00:00";
            r.runId = 1;
            r.source = "batch";
            r.checkedUrl = s.linkRef;
            r.result = "前回の文字列";
            core::addCheckRecord(*db, r);
        }
        // Bulk that makes a backup's compaction take a while: rows of a genre never checked (not
        // shown), half of them deleted again so that the compaction has room to win.
        db->exec("BEGIN");
        for (int i = 0; i < extraSites; ++i) {
            SiteSpec s;
            s.id = 1000 + i;
            s.genre = 4;
            s.name = "倉庫のサイト" + std::to_string(i);
            s.comment = std::string(200, 'c') + std::to_string(i);
            s.view = core::kJetFalse;
            testing_support::addSite(*db, "TSiteMaster", s);
        }
        db->exec("DELETE FROM TSiteMaster WHERE LinkID >= 1000 AND LinkID % 2 = 0");
        db->exec("COMMIT");
        db.reset();
        core::writeSetting(data.file("data.ini"), "Environment_Section", "Vorlick", "2");
        core::writeSetting(data.file("data.ini"), "Vorlick_Section", "SerchURL", kOldOwnUrl);
        data.write("LCSiteNames.txt", core::toCp932("別のサイト\r\nわたしのサイト名\r\n"));
    }

    // A program folder with the built programs and a copy of data's files.
    std::unique_ptr<TempFolder> layOut(const TempFolder& data) {
        auto dir = std::make_unique<TempFolder>();
        dir->installPrograms(true);
        fs::copy_file(KORVANE_CLI_PATH, dir->file("korvane-cli"));
        fs::copy(data.path(), dir->path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        return dir;
    }

    std::string logOf(const TempFolder& dir) { return m_logs.file(std::to_string(inode(dir.path())) + ".err"); }

    // kill_driver on a copy of data: "begin" is waited for, then the driver is killed after
    // `moment` ms or stopped by `stopAt`. Returns the folder and whether the operation ended first.
    struct Round {
        std::unique_ptr<TempFolder> dir;
        bool ended = false;
        long long ms = 0; // from "begin" to "end", when it ended
    };
    Round driverRound(const TempFolder& data, const std::function<std::vector<std::string>(const TempFolder&)>& args,
                      std::optional<int> moment, const std::optional<StopAt>& stopAt = {}) {
        Round round{layOut(data)};
        std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen"};
        if (stopAt) {
            env = stopEnv(*stopAt);
            env.push_back("QT_QPA_PLATFORM=offscreen");
        }
        Child driver(KORVANE_KILL_DRIVER, args(*round.dir), env, logOf(*round.dir));
        // A stop may come before the operation begins (a file the windows write as they open).
        if (!stopAt) {
            EXPECT_TRUE(driver.waitForLine("begin", kRunLimit)) << driver.output();
        }
        const auto began = std::chrono::steady_clock::now();
        if (stopAt) {
            EXPECT_TRUE(driver.waitStopped(kRunLimit)) << "never came " << describe(*stopAt) << ": " << driver.output();
            driver.kill();
        } else if (moment) {
            round.ended = driver.waitForLine("end", std::chrono::milliseconds(*moment));
            driver.kill();
        } else {
            round.ended = driver.waitForLine("end", kRunLimit);
            round.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
            EXPECT_TRUE(round.ended) << driver.output();
        }
        driver.wait(kRunLimit);
        EXPECT_EQ(driver.output().find("unexpected"), std::string::npos) << driver.output();
        // The killed program's workers finish their jobs; what they leave is part of the test.
        EXPECT_TRUE(kill_test::collectOrphans(kOrphanLimit));
        return round;
    }

    // The real program started on the folder (WindowProbe tells what it shows): the
    // mode-selection window and nothing else, and it ends when that window is closed.
    void expectStartsWithoutHelp(const TempFolder& dir) {
        Child program(dir.file(kMainProgram), {},
                      {std::string("LD_PRELOAD=") + KORVANE_WINDOW_PROBE, "QT_QPA_PLATFORM=offscreen"}, logOf(dir));
        EXPECT_EQ(program.wait(kRunLimit), 0) << program.output();
        EXPECT_EQ(program.output(), "window frmLogin\n");
    }

    int runCheckCommand(const TempFolder& dir) {
        Child cli(dir.file("korvane-cli"), {"check", "--mode", "full"}, {}, logOf(dir));
        return cli.wait(kRunLimit);
    }

    // A check of the folder finds what a check of a fresh copy of its collection finds, and
    // leaves nothing behind.
    void expectLaterCheckAsOnAFreshCopy(const TempFolder& dir) {
        TempFolder freshData;
        for (const char* f : {"link.mdb", "data.ini", "LCSiteNames.txt"}) fs::copy_file(dir.file(f), freshData.file(f));
        auto fresh = layOut(freshData);
        slow = false;
        ASSERT_EQ(runCheckCommand(dir), 0);
        ASSERT_EQ(runCheckCommand(*fresh), 0);
        slow = true;
        EXPECT_EQ(checkedDump(dir.file("link.mdb")), checkedDump(fresh->file("link.mdb")));
        EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
    }

    TempFolder m_logs;
    testing_support::LoopbackServer http; // after the folders: stopped before they go
    std::atomic<bool> slow{true};
    std::uint64_t m_seed = 0;
    std::mt19937_64 m_rng;
};

// ---- the batch check of the main window ----

// Returns how many sites have their new result.
int expectCheckStateBetween(const CheckState& before, const CheckState& after, const CheckState& killed) {
    EXPECT_EQ(killed.rest, before.rest) << "the check writes nothing but link texts and history rows";
    std::set<std::string> runs;
    int stored = 0;
    for (const auto& [id, oldText] : before.linkText) {
        const auto& was = before.history.at(id);
        const auto& now = killed.history.count(id) ? killed.history.at(id) : std::vector<Row>{};
        if (now == was) {
            EXPECT_EQ(killed.linkText.at(id), oldText) << "site " << id << ": a new text without its history row";
            continue;
        }
        ++stored;
        EXPECT_EQ(now.size(), was.size() + 1) << "site " << id;
        if (now.size() != was.size() + 1) continue;
        EXPECT_TRUE(std::equal(was.begin(), was.end(), now.begin())) << "site " << id << ": older rows kept";
        Row newRow = now.back();
        runs.insert(newRow["RunID"]);
        newRow.erase("RunID");
        Row expected = after.history.at(id).back();
        expected.erase("RunID");
        EXPECT_EQ(show(newRow), show(expected)) << "site " << id;
        EXPECT_EQ(killed.linkText.at(id), after.linkText.at(id)) << "site " << id << ": a history row without its text";
    }
    EXPECT_LE(runs.size(), 1u) << "the rows of one run share its ID";
    return stored;
}

TEST_F(KillTest, BatchCheckOfTheMainWindowKilledAtRandomMoments) {
    TempFolder data;
    fillCollection(data);
    auto args = [](const TempFolder& dir) { return std::vector<std::string>{"check", dir.path(), kOwnUrl}; };
    const CheckState before = checkState(data.file("link.mdb"));
    const std::string iniBefore = data.read("data.ini");

    Round reference = driverRound(data, args, std::nullopt);
    ASSERT_TRUE(reference.ended);
    const CheckState after = checkState(reference.dir->file("link.mdb"));
    const std::string iniAfter = reference.dir->read("data.ini");
    ASSERT_NE(iniAfter, iniBefore);
    std::cout << "uninterrupted check: " << reference.ms << " ms" << std::endl;

    std::vector<std::pair<std::string, std::function<Round()>>> rounds;
    for (int i = 0; i < 4; ++i) {
        const int moment = randomMoment(reference.ms);
        rounds.push_back({"killed " + std::to_string(moment) + " ms into the check",
                          [&, moment] { return driverRound(data, args, moment); }});
    }
    // The own URL is stored as the check starts: killed before the new settings file is in place.
    const StopAt settings{"rename", "data.ini", "before"};
    rounds.push_back({"stopped " + describe(settings), [&] { return driverRound(data, args, std::nullopt, settings); }});
    for (auto& [what, run] : rounds) {
        SCOPED_TRACE(what);
        std::cout << what << std::endl;
        Round r = run();
        EXPECT_EQ(integrity(r.dir->file("link.mdb")), "ok");
        const int stored = expectCheckStateBetween(before, after, checkState(r.dir->file("link.mdb")));
        std::cout << "  " << stored << " of " << before.linkText.size() << " sites with their new result" << std::endl;
        const std::string ini = r.dir->read("data.ini");
        EXPECT_TRUE(ini == iniBefore || ini == iniAfter) << ini;
        expectStartsWithoutHelp(*r.dir);
        expectLaterCheckAsOnAFreshCopy(*r.dir);
    }
}

// ---- korvane-cli check ----

TEST_F(KillTest, CheckCommandKilledAtRandomMoments) {
    TempFolder data;
    fillCollection(data);
    const CheckState before = checkState(data.file("link.mdb"));
    const std::string iniBefore = data.read("data.ini");
    auto reference = layOut(data);
    const auto began = std::chrono::steady_clock::now();
    {
        Child cli(reference->file("korvane-cli"), {"check", "--mode", "full", "--own-url", kOwnUrl}, {}, logOf(*reference));
        ASSERT_EQ(cli.wait(kRunLimit), 0);
    }
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
    const CheckState after = checkState(reference->file("link.mdb"));
    const std::string iniAfter = reference->read("data.ini");
    std::cout << "uninterrupted command: " << ms << " ms" << std::endl;

    for (int i = 0; i < 3; ++i) {
        const int moment = randomMoment(ms);
        SCOPED_TRACE("killed " + std::to_string(moment) + " ms into the command");
        std::cout << "round " << i << ": kill " << moment << " ms into the command" << std::endl;
        auto dir = layOut(data);
        {
            const std::string report = m_logs.file("report.json");
            fs::remove(report);
            Child cli(dir->file("korvane-cli"), {"check", "--mode", "full", "--own-url", kOwnUrl, "--report", report}, {},
                      logOf(*dir));
            if (cli.wait(std::chrono::milliseconds(moment)) < 0) cli.kill();
            cli.wait(kRunLimit);
        }
        ASSERT_TRUE(kill_test::collectOrphans(kOrphanLimit));
        EXPECT_EQ(integrity(dir->file("link.mdb")), "ok");
        const int stored = expectCheckStateBetween(before, after, checkState(dir->file("link.mdb")));
        std::cout << "  " << stored << " of " << before.linkText.size() << " sites with their new result" << std::endl;
        const std::string ini = dir->read("data.ini");
        EXPECT_TRUE(ini == iniBefore || ini == iniAfter) << ini;
        if (m_logs.exists("report.json")) {
            const std::string report = m_logs.read("report.json");
            EXPECT_EQ(report.rfind("{", 0), 0u) << report;
            EXPECT_NE(report.find("\"sites\""), std::string::npos) << report;
        }
        expectStartsWithoutHelp(*dir);
        expectLaterCheckAsOnAFreshCopy(*dir);
    }
}

// ---- the worker ----

TEST_F(KillTest, WorkerKilledDuringItsAnswer) {
    TempFolder data;
    fillCollection(data);
    // A small page the worker reads itself, and a large one its reader answers.
    struct Job {
        long long id;
        const char* what;
    };
    const Job jobs[] = {{1, "a page the worker reads"}, {11, "a page korvane-reader reads"}};
    auto spawnWorker = [&](const TempFolder& dir, const Job& job, const std::vector<std::string>& env) {
        auto db = core::Database::open(dir.file("link.mdb"));
        auto st = db->prepare("SELECT LinkRef FROM TSiteMaster WHERE LinkID = ?1");
        st.bind(1, job.id);
        EXPECT_TRUE(st.step());
        const std::string ref = st.text(0);
        db.reset();
        return std::make_unique<Child>(dir.file("Korvane.dll"),
                                       std::vector<std::string>{core::workerCommandLine(job.id, ref, kOwnUrl)}, env,
                                       logOf(dir));
    };
    // The facts file is renamed into place before the result file: which of the two stand after
    // a kill at each of those moments.
    struct Moment {
        StopAt at;
        bool facts;
        bool result;
    };
    const Moment moments[] = {{{"rename", "~retinfo", "before"}, false, false},
                              {{"rename", "~retinfo", "after"}, true, false},
                              {{"rename", "~retftpchk", "before"}, true, false},
                              {{"rename", "~retftpchk", "after"}, true, true}};
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.what);
        const std::string id = std::to_string(job.id);
        long long ms = 0;
        std::string wholeResult;
        std::optional<core::LinkFacts> wholeFacts;
        {
            auto dir = layOut(data);
            const auto began = std::chrono::steady_clock::now();
            auto worker = spawnWorker(*dir, job, {});
            ASSERT_EQ(worker->wait(kRunLimit), 0);
            ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
            ASSERT_TRUE(dir->exists(core::resultFileName(id)));
            wholeResult = dir->read(core::resultFileName(id));
            wholeFacts = core::parseFactsFile(dir->read(core::factsFileName(id)));
            ASSERT_TRUE(wholeFacts.has_value());
        }
        // What a kill can break is the worker's answer: each of its two files is absent or whole,
        // never cut short, and a result never stands without its facts. What a later check makes
        // of the rest (a temporary file, an answer of the killed job) expectLaterCheckAsOnAFreshCopy
        // tells: that check looks for another own URL, so a leftover answer taken would show.
        auto expectAnswerWholeOrAbsent = [&](const TempFolder& dir, std::optional<Moment> at) {
            const bool result = dir.exists(core::resultFileName(id));
            const bool facts = dir.exists(core::factsFileName(id));
            if (result) {
                EXPECT_EQ(dir.read(core::resultFileName(id)), wholeResult);
            }
            if (facts) {
                const auto f = core::parseFactsFile(dir.read(core::factsFileName(id)));
                EXPECT_TRUE(f.has_value()) << "facts cut short: " << dir.read(core::factsFileName(id));
                if (f) {
                    EXPECT_EQ(f->httpStatus, wholeFacts->httpStatus);
                    EXPECT_EQ(f->finalUrl, wholeFacts->finalUrl);
                    EXPECT_EQ(f->rel, wholeFacts->rel);
                }
            }
            EXPECT_TRUE(facts || !result) << "a result without its facts";
            if (at) {
                EXPECT_EQ(facts, at->facts);
                EXPECT_EQ(result, at->result);
            }
        };
        std::vector<std::pair<std::string, std::function<void(Child&)>>> rounds;
        for (const Moment& m : moments)
            rounds.push_back({describe(m.at), [&, m](Child& w) {
                                  EXPECT_TRUE(w.waitStopped(kRunLimit)) << "never came " << describe(m.at);
                                  w.kill();
                              }});
        const int moment = randomMoment(ms);
        rounds.push_back({"killed " + std::to_string(moment) + " ms into the job", [moment](Child& w) {
                              if (w.wait(std::chrono::milliseconds(moment)) < 0) w.kill();
                          }});
        for (size_t i = 0; i < rounds.size(); ++i) {
            SCOPED_TRACE(rounds[i].first);
            std::cout << job.what << ": " << rounds[i].first << std::endl;
            auto dir = layOut(data);
            {
                auto worker = spawnWorker(*dir, job, i < std::size(moments) ? stopEnv(moments[i].at) : std::vector<std::string>{});
                rounds[i].second(*worker);
                worker->wait(kRunLimit);
            }
            expectAnswerWholeOrAbsent(*dir, i < std::size(moments) ? std::optional<Moment>(moments[i]) : std::nullopt);
            expectStartsWithoutHelp(*dir);
            expectLaterCheckAsOnAFreshCopy(*dir);
        }
    }
}

// ---- the krs import ----

std::string block(const std::string& name, const std::string& url, const std::string& linkRef, const std::string& comment) {
    return exchange::siteLine({name, url, linkRef, comment, ""}, true) + "\n";
}

std::map<long long, Row> siteRows(const std::string& path) {
    auto db = core::Database::open(path);
    std::map<long long, Row> out;
    for (Row r : rowsOf(*db, "SELECT * FROM TSiteMaster")) out[std::stoll(r["LinkID"].substr(1))] = r;
    return out;
}

TEST_F(KillTest, KrsImportKilledAtRandomMoments) {
    TempFolder data;
    fillCollection(data);
    {
        auto db = core::Database::open(data.file("link.mdb"));
        // Stored sites the file names again: one in another genre, neither applied for nor
        // confirmed (overwritten, then moved), one whose link-back page changes (overwritten), one
        // confirmed (left alone).
        auto stored = [](long long id, long long genre, const char* name, const char* url, const char* linkRef) {
            SiteSpec s;
            s.id = id;
            s.genre = genre;
            s.name = name;
            s.url = url;
            s.linkRef = linkRef;
            return s;
        };
        const SiteSpec moved = stored(20, 4, "旅の重複", "http://dup-move.example/", "");
        const SiteSpec changed = stored(21, 3, "相互の重複", "http://dup-ref.example/", "http://dup-ref.example/old.html");
        SiteSpec confirmed = stored(22, 3, "確認済み", "http://dup-kept.example/", "");
        confirmed.checked = core::kJetTrue;
        for (const SiteSpec& s : {moved, changed, confirmed}) testing_support::addSite(*db, "TSiteMaster", s);
    }
    constexpr int kBlocks = 20000;
    std::string krs = exchange::memoLine("相互リンク仲間") + "\n";
    for (int i = 0; i < kBlocks; ++i) {
        if (i == kBlocks / 4) krs += block("旅の重複・新", "http://dup-move.example/", "http://dup-move.example/l.html", "");
        if (i == kBlocks / 2) krs += block("相互の重複", "http://dup-ref.example/", "http://dup-ref.example/new.html", "");
        if (i == 3 * kBlocks / 4) krs += block("確認済み・新", "http://dup-kept.example/", "", "");
        const std::string n = std::to_string(i);
        krs += block("インポートサイト" + n, "http://import" + n + ".example/", "http://import" + n + ".example/links.html",
                     "紹介文" + n);
    }
    data.write("import.krs", core::toCp932(krs));
    auto args = [](const TempFolder& dir) {
        return std::vector<std::string>{"import", dir.path(), dir.file("import.krs"), "相互_3"};
    };
    const auto before = siteRows(data.file("link.mdb"));
    const auto othersBefore = dumpExcept(data.file("link.mdb"), {"TSiteMaster"});

    Round reference = driverRound(data, args, std::nullopt);
    ASSERT_TRUE(reference.ended);
    const auto after = siteRows(reference.dir->file("link.mdb"));
    ASSERT_EQ(after.size(), before.size() + kBlocks);
    std::cout << "uninterrupted import: " << reference.ms << " ms" << std::endl;

    for (int i = 0; i < 4; ++i) {
        const int moment = randomMoment(reference.ms);
        SCOPED_TRACE("killed " + std::to_string(moment) + " ms into the import");
        std::cout << "round " << i << ": kill " << moment << " ms into the import" << std::endl;
        Round r = driverRound(data, args, moment);
        EXPECT_EQ(integrity(r.dir->file("link.mdb")), "ok");
        EXPECT_EQ(dumpExcept(r.dir->file("link.mdb"), {"TSiteMaster"}), othersBefore);
        const auto killed = siteRows(r.dir->file("link.mdb"));
        // New sites arrive in the file's order with rising IDs: those stored are the first ones,
        // each as the import leaves it.
        bool gap = false;
        size_t added = 0;
        for (const auto& [id, row] : after) {
            if (before.count(id)) continue;
            const auto k = killed.find(id);
            if (k == killed.end()) {
                gap = true;
                continue;
            }
            ++added;
            EXPECT_FALSE(gap) << "site " << id << " stored after a site before it in the file was not";
            EXPECT_EQ(show(k->second), show(row)) << "site " << id;
        }
        EXPECT_EQ(killed.size(), before.size() + added);
        std::cout << "  " << added << " of " << kBlocks << " new sites stored" << std::endl;
        // A stored site is as before or as after; the questions of one block are answered one by
        // one, and each answer is stored before the next question, so a site overwritten and then
        // moved may be found overwritten in its old genre.
        for (const auto& [id, was] : before) {
            ASSERT_TRUE(killed.count(id)) << "site " << id;
            const Row& now = killed.at(id);
            Row overwrittenOnly = after.at(id);
            overwrittenOnly["GenreID"] = was.at("GenreID");
            EXPECT_TRUE(now == was || now == after.at(id) || now == overwrittenOnly) << "site " << id << ": " << show(now);
        }
        expectStartsWithoutHelp(*r.dir);
        expectLaterCheckAsOnAFreshCopy(*r.dir);
    }
}

// ---- the exit backup ----

TEST_F(KillTest, ExitBackupKilledAtRandomMomentsAndBetweenItsRenames) {
    TempFolder data;
    fillCollection(data, 20000);
    // An older backup for this one to replace.
    fs::create_directories(data.file("backup"));
    fs::copy_file(data.file("link.mdb"), data.file("backup/backup_link.mdb"));
    {
        auto db = core::Database::open(data.file("link.mdb"));
        db->exec("UPDATE TSiteMaster SET LinkText = '今の文字列' WHERE LinkID = 1");
    }
    auto args = [](const TempFolder& dir) { return std::vector<std::string>{"backup", dir.path(), "plain"}; };
    const auto dbBefore = dumpExcept(data.file("link.mdb"), {});
    const std::string oldBackup = data.read("backup/backup_link.mdb");

    Round reference = driverRound(data, args, std::nullopt);
    ASSERT_TRUE(reference.ended);
    const std::string readme = reference.dir->read("backup/お読みください.txt");
    ASSERT_FALSE(readme.empty());
    ASSERT_EQ(dumpExcept(reference.dir->file("backup/backup_link.mdb"), {}), dbBefore);
    std::cout << "uninterrupted backup: " << reference.ms << " ms" << std::endl;

    std::vector<std::pair<std::string, std::function<Round()>>> rounds;
    for (int i = 0; i < 3; ++i) {
        const int moment = randomMoment(reference.ms);
        rounds.push_back({"killed " + std::to_string(moment) + " ms into the backup",
                          [&, moment] { return driverRound(data, args, moment); }});
    }
    // The renames that hand the files over: a kill between two of them is a matter of microseconds.
    const StopAt renames[] = {{"link", ".new~", "before"},          {"link", ".new~", "after"},
                              {"rename", "link_bk.mdb", "before"}, {"rename", "link_bk.mdb", "after"},
                              {"rename", ".new~", "before"},        {"rename", ".new~", "after"}};
    for (const StopAt& s : renames)
        rounds.push_back({"stopped " + describe(s), [&, s] { return driverRound(data, args, std::nullopt, s); }});

    for (auto& [what, run] : rounds) {
        SCOPED_TRACE(what);
        std::cout << what << std::endl;
        Round r = run();
        const TempFolder& dir = *r.dir;
        ASSERT_TRUE(dir.exists("link.mdb"));
        EXPECT_EQ(integrity(dir.file("link.mdb")), "ok");
        EXPECT_EQ(dumpExcept(dir.file("link.mdb"), {}), dbBefore) << "the working database holds what it held";
        if (dir.exists("backup/お読みください.txt")) {
            EXPECT_EQ(dir.read("backup/お読みください.txt"), readme);
        }

        expectStartsWithoutHelp(dir);
        // The backup is the older one or a whole copy, and a file of its own.
        const std::string backup = dir.read("backup/backup_link.mdb");
        std::cout << "  backup/backup_link.mdb is " << (backup == oldBackup ? "the older one" : "the new one") << std::endl;
        if (backup != oldBackup) {
            EXPECT_EQ(integrity(dir.file("backup/backup_link.mdb")), "ok");
            EXPECT_EQ(dumpExcept(dir.file("backup/backup_link.mdb"), {}), dbBefore);
        }
        EXPECT_NE(inode(dir.file("backup/backup_link.mdb")), inode(dir.file("link.mdb")))
            << "the backup is the working database under another name";
        expectLaterCheckAsOnAFreshCopy(dir);
        EXPECT_TRUE(dir.read("backup/backup_link.mdb") == backup) << "the later check changed the backup";
    }
}

} // namespace
