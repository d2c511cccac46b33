// korvane-cli check run as a process with real workers against a loopback server, beside the main
// window's own check of an identical copy of the collection in this process: what the command
// stores, reports and says must be what the window's check stores and shows.
#include "core/Database.h"
#include "core/IniFile.h"
#include "core/Schema.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/MainWindow.h"
#include "support/Fixture.h"
#include "support/LoopbackServer.h"
#include "support/ProgramStart.h"
#include "support/ScriptedPrompter.h"
#include "support/Processes.h"
#include "support/TempFolder.h"
#include "support/UserPermissions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

extern char** environ;

namespace fs = std::filesystem;
using gui::Answer;
using testing_support::ScriptedPrompter;
using testing_support::SiteSpec;
using testing_support::TempFolder;

namespace {

constexpr const char* kOwn = "http://me.example/";
// A link whose text holds one of the own site names, not a link to the own URL.
constexpr const char* kNameTarget = "http://mirror.example/pages/links/partner-list.html";
// A check that hangs is ended by the test rather than waited for without end.
constexpr int kHangGuardMs = 120'000;

struct CliRun {
    int status = -1; // exit status, or -1 when ended by a signal
    int signal = 0;
    std::string out, err;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return out;
}

// korvane-cli started from a program folder, standard output and error into files beside it.
class CliProcess {
  public:
    // asUser: file permissions hold for it (and its workers) even when the test runs as root.
    CliProcess(const TempFolder& dir, std::vector<std::string> args, std::vector<std::string> extraEnv = {},
               bool asUser = false)
        : m_dir(dir) {
        const std::string program = dir.file("korvane-cli");
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> a;
        for (auto& s : argv)
            a.push_back(s.data());
        a.push_back(nullptr);
        std::vector<std::string> env = std::move(extraEnv);
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        if (asUser) {
            const std::string out = dir.file("cli-stdout.txt"), err = dir.file("cli-stderr.txt");
            m_pid = ::fork();
            if (m_pid == 0) {
                testing_support::dropPermissionOverridesForGood();
                const int in = ::open("/dev/null", O_RDONLY), o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                          e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (in < 0 || o < 0 || e < 0) ::_exit(127);
                ::dup2(in, 0);
                ::dup2(o, 1);
                ::dup2(e, 2);
                ::execve(program.c_str(), a.data(), envp.data());
                ::_exit(127);
            }
            EXPECT_GT(m_pid, 0) << "korvane-cli started";
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, dir.file("cli-stdout.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, dir.file("cli-stderr.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&m_pid, program.c_str(), &fa, nullptr, a.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        EXPECT_GT(m_pid, 0) << "korvane-cli started";
    }
    ~CliProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }

    // Lets events run (the window's check may be running in this process) until the command ends.
    CliRun wait() {
        CliRun r;
        int status = 0;
        const bool ended = QTest::qWaitFor(
            [&] { return m_pid <= 0 || ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, kHangGuardMs);
        if (m_pid <= 0) return r;
        if (!ended) {
            ADD_FAILURE() << "korvane-cli did not end";
            return r;
        }
        m_pid = -1;
        if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
        r.out = m_dir.read("cli-stdout.txt");
        r.err = m_dir.read("cli-stderr.txt");
        return r;
    }

  private:
    const TempFolder& m_dir;
    pid_t m_pid = -1;
};

// Every row of every table, each value with its type, so that any write shows.
std::vector<std::string> dump(const std::string& dbPath) {
    auto db = core::Database::open(dbPath);
    std::vector<std::string> tables;
    auto names = db->prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (names.step())
        tables.push_back(names.text(0));
    std::vector<std::string> out;
    for (const auto& t : tables) {
        // The check history holds when each check ran, and its rows come in the order the
        // workers answered: those are compared without the times, in a fixed order.
        const bool history = t == "TCheckHistory";
        std::vector<std::string> rows;
        auto st = db->prepare("SELECT * FROM \"" + t + "\" ORDER BY rowid");
        while (st.step()) {
            std::string row = t + ":";
            for (int c = 0; c < st.columnCount(); ++c) {
                const std::string name = st.columnName(c);
                if (history && (name == "ID" || name == "CheckedAt" || name == "RunID")) continue;
                row += " " + name + "=" + (st.isNull(c) ? std::string("NULL") : "'" + st.text(c) + "'");
            }
            rows.push_back(row);
        }
        if (history) std::sort(rows.begin(), rows.end());
        out.insert(out.end(), rows.begin(), rows.end());
    }
    return out;
}

std::string linkText(const TempFolder& dir, const std::string& table, long long id) {
    auto db = core::Database::open(dir.file("link.mdb"));
    auto st = db->prepare("SELECT LinkText FROM " + table + " WHERE LinkID = ?1");
    st.bind(1, id);
    return st.step() ? st.text(0) : "(no site)";
}

std::string daysAgo(int days) {
    const std::time_t t = std::time(nullptr) - days * 24 * 3600;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d 12:00:00", &tm);
    return buf;
}

class CheckCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        page("/text.html", "<p>相互リンク</p><a href='http://me.example/'>私のサイト</a>");
        page("/image.html", "<a href='http://me.example/'><img src='b.gif' alt=' バナー '></a>");
        page("/none.html", "<a href='http://other.example/'>他のサイト</a>");
        page("/name.html", std::string("<a href='") + kNameTarget + "'>わたしのサイト名の別館</a>");
        // An error page's body counts as the page; this one has no link back.
        http.server().Get("/gone.html", [this](const httplib::Request& req, httplib::Response& res) {
            log(req.path);
            res.status = 404;
            res.set_content("<h1>Not Found</h1><a href='http://other.example/'>トップへ</a>",
                            "text/html; charset=utf-8");
        });
        // Longer than the worker's own download limit: the worker gives up with an empty result.
        http.addStall("/stall.html");
        // A page with a link back, answered once the test opens the gate of the round it was asked in.
        http.server().Get(R"(/held/\d+)", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(m_gateMutex);
            const int round = heldRound;
            ++heldAsked[round];
            m_gate.wait_for(lock, std::chrono::milliseconds(kHangGuardMs),
                            [&] { return heldOpened >= round; });
            res.set_content("<html><body><a href='http://me.example/'>私のサイト</a></body></html>",
                            "text/html; charset=utf-8");
        });
        // The workers also ask each host for its robots.txt; those requests are counted apart.
        http.server().Get("/robots.txt", [this](const httplib::Request&, httplib::Response& res) {
            ++robotsRequests;
            res.status = 404;
        });
        http.start();
        for (TempFolder* d : {&windowDir, &cliDir})
            d->installPrograms(false);
        fs::copy_file(KORVANE_CLI_PATH, cliDir.file("korvane-cli"));
    }
    void TearDown() override {
        window.reset();
        openHeld(1000);
    }

    int heldAskedIn(int round) {
        std::lock_guard lock(m_gateMutex);
        return heldAsked[round];
    }
    void startHeldRound(int round) {
        std::lock_guard lock(m_gateMutex);
        heldRound = round;
    }
    void openHeld(int round) {
        {
            std::lock_guard lock(m_gateMutex);
            heldOpened = round;
        }
        m_gate.notify_all();
    }

    void page(const std::string& path, const std::string& body) {
        http.server().Get(path, [this, body](const httplib::Request& req, httplib::Response& res) {
            log(req.path);
            res.set_content("<html><body>" + body + "</body></html>", "text/html; charset=utf-8");
        });
    }
    // Read in this order, a robots.txt request counted by the server but not yet here never
    // makes the page count look higher than it is.
    int pageRequests() const {
        const int all = http.requests.load();
        return all - robotsRequests.load();
    }
    void log(const std::string& path) {
        std::lock_guard lock(m_mutex);
        m_fetched.push_back(path);
    }
    std::vector<std::string> takeFetched() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_fetched, {});
    }

    SiteSpec partner(long long id, const std::string& pagePath) {
        SiteSpec s;
        s.id = id;
        s.sort = id;
        s.name = "サイト" + std::to_string(id);
        s.url = "http://partner" + std::to_string(id) + ".example/";
        s.linkRef = pagePath.empty() ? std::string() : http.url(pagePath);
        return s;
    }

    // The window's folder made by the program's start-up (this process then holds its lock), the
    // collection written into it by fill, and the same files copied to the command's folder.
    void prepare(int mode, const std::function<void(core::Database&)>& fill, int vorlick) {
        ASSERT_TRUE(testing_support::startProgram(windowDir, mode));
        {
            auto db = core::Database::open(windowDir.file("link.mdb"));
            fill(*db);
        }
        core::writeSetting(windowDir.file("data.ini"), "Environment_Section", "Vorlick",
                           std::to_string(vorlick));
        gui::app().settings.vorlick = vorlick;
        windowDir.write("LCSiteNames.txt", core::toCp932("別のサイト\r\nわたしのサイト名\r\n"));
        for (const char* f : {"link.mdb", "data.ini", "LCSiteNames.txt"})
            fs::copy_file(windowDir.file(f), cliDir.file(f), fs::copy_options::overwrite_existing);
    }

    // The main window's check of the "全て表示" listing without the special genres; its summary.
    QString runWindowCheck(bool full, const QString& ownUrl) {
        window = std::make_unique<gui::MainWindow>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->load();
        prompts.answer(Answer::No); // ダメサイト、保留サイト　も表示しますか？
        window->selectEntry(0);
        prompts.answerInput(ownUrl).answer(full ? Answer::Yes : Answer::No);
        window->checkClicked();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->runningCheck(); }, kHangGuardMs));
        EXPECT_EQ(prompts.last().title, "完了");
        return prompts.last().text;
    }

    // A collection for the command alone, its database laid out as the start-up lays it out.
    void prepareCommandOnly(const std::vector<SiteSpec>& sites, int vorlick = 0) {
        cliDir.installDatabase();
        auto db = core::Database::open(cliDir.file("link.mdb"));
        core::runSchemaCheck(*db);
        testing_support::addGenre(*db, "TGenreMaster", 3, "相互", 1);
        for (const auto& s : sites)
            testing_support::addSite(*db, "TSiteMaster", s);
        core::writeSetting(cliDir.file("data.ini"), "Environment_Section", "Vorlick",
                           std::to_string(vorlick));
    }

    TempFolder windowDir, cliDir;
    testing_support::LoopbackServer http; // after the folders: stopped before they go
    std::atomic<int> robotsRequests{0};
    ScriptedPrompter prompts;
    std::unique_ptr<gui::MainWindow> window;

  private:
    std::mutex m_mutex;
    std::vector<std::string> m_fetched;
    std::mutex m_gateMutex;
    std::condition_variable m_gate;
    int heldRound = 0, heldOpened = 0;
    std::map<int, int> heldAsked;
};

} // namespace

TEST_F(CheckCommandTest, TheFullCheckStoresWhatTheWindowsCheckStoresAndReportsEverySite) {
    // Listed confirmed sites first (the grid's order), then the unconfirmed ones.
    struct Case {
        long long id;
        const char* page;
        long long checked;
        std::string linkText; // as stored after the check
        bool found, byName;
        const char* disagreement; // nullptr: none
        int httpStatus;           // of the worker's facts (a stalled body came with its headers)
    };
    const std::string byName =
        "#ST_…" + std::string(kNameTarget).substr(std::string(kNameTarget).size() - 30);
    const std::vector<Case> cases = {
        {1, "/image.html", core::kJetTrue, "#B_バナー", true, false, nullptr, 200},
        {2, "/none.html", core::kJetTrue, "", false, false, "cyan", 200},
        {3, "/gone.html", core::kJetTrue, "", false, false, "cyan", 404},
        {4, "/text.html", core::kJetFalse, "私のサイト", true, false, "yellow", 200},
        {5, "/stall.html", core::kJetFalse, "", false, false, nullptr, 200},
        {6, "/name.html", core::kJetFalse, byName, true, true, "yellow", 200},
    };
    prepare(
        0,
        [&](core::Database& db) {
            testing_support::addGenre(db, "TGenreMaster", 3, "相互", 1, "sougo");
            for (const Case& c : cases) {
                SiteSpec s = partner(c.id, c.page);
                s.checked = c.checked;
                s.linkText = "前回の文字列"; // the full check writes over every text
                testing_support::addSite(db, "TSiteMaster", s);
            }
            SiteSpec hidden = partner(7, "/text.html");
            hidden.view = core::kJetFalse;
            testing_support::addSite(db, "TSiteMaster", hidden);
            testing_support::addSite(db, "TSiteMaster", partner(8, ""));
            SiteSpec onHold = partner(9, "/text.html");
            onHold.genre = core::kGenreOnHold;
            testing_support::addSite(db, "TSiteMaster", onHold);
            SiteSpec otherCollection = partner(10, "/text.html");
            otherCollection.genre = core::kGenreOnHold;
            testing_support::addSite(db, "TopSiteMaster", otherCollection);
        },
        4);
    ASSERT_FALSE(HasFailure());

    // Side by side: the stalled page holds both checks for the worker's own time limit.
    CliProcess cli(cliDir, {"check", "--own-url", kOwn, "--report", cliDir.file("report.json")},
                   {"TZ=JST-9"});
    const QString summary = runWindowCheck(true, kOwn);
    const CliRun r = cli.wait();
    ASSERT_EQ(r.status, 0) << r.err;

    EXPECT_EQ(dump(cliDir.file("link.mdb")), dump(windowDir.file("link.mdb")));
    EXPECT_EQ(cliDir.read("data.ini"), windowDir.read("data.ini"))
        << "the own URL given is stored as the window stores it";
    // Not a terminal: the summary alone, as the window words it.
    const std::vector<std::string> said = lines(r.err);
    ASSERT_EQ(said.size(), 3u) << r.err;
    EXPECT_EQ(said[0], "8件中 6件のリンクチェックが完了しました。");
    EXPECT_EQ(said[0], summary.split('\n').at(0).toStdString());
    EXPECT_TRUE(said[2].starts_with("１件あたり：")) << said[2];
    EXPECT_EQ(r.out, "");
    for (const auto& e : fs::directory_iterator(cliDir.file("data")))
        EXPECT_NE(e.path().filename().string().front(), '~') << "work file left: " << e.path();

    const QJsonObject report =
        QJsonDocument::fromJson(QByteArray::fromStdString(cliDir.read("report.json"))).object();
    EXPECT_EQ(report["version"], 1);
    EXPECT_EQ(report["command"], "check");
    EXPECT_EQ(report["collection"], "multi");
    EXPECT_EQ(report["mode"], "full");
    EXPECT_EQ(report["ownUrl"], kOwn);
    const QRegularExpression localTime(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+09:00$)");
    EXPECT_TRUE(localTime.match(report["start"].toString()).hasMatch())
        << report["start"].toString().toStdString();
    EXPECT_TRUE(localTime.match(report["end"].toString()).hasMatch())
        << report["end"].toString().toStdString();
    EXPECT_LE(report["start"].toString(), report["end"].toString());
    const QJsonArray sites = report["sites"].toArray();
    ASSERT_EQ(sites.size(), static_cast<qsizetype>(cases.size())) << cliDir.read("report.json");
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const QJsonObject s = sites[static_cast<qsizetype>(i)].toObject();
        SCOPED_TRACE(c.page);
        EXPECT_EQ(s["linkId"].toInteger(), c.id);
        EXPECT_EQ(s["name"], QString::fromStdString(partner(c.id, c.page).name));
        EXPECT_EQ(s["siteUrl"], QString::fromStdString(partner(c.id, c.page).url));
        EXPECT_EQ(s["checkedUrl"], QString::fromStdString(http.url(c.page)));
        EXPECT_EQ(s["linkText"].toString().toStdString(), c.linkText);
        EXPECT_EQ(linkText(cliDir, "TSiteMaster", c.id), c.linkText);
        EXPECT_EQ(s["found"], c.found);
        EXPECT_EQ(s["byName"], c.byName);
        EXPECT_EQ(s["confirmed"], c.checked == core::kJetTrue);
        EXPECT_EQ(s["disagreement"],
                  c.disagreement ? QJsonValue(c.disagreement) : QJsonValue(QJsonValue::Null));
        // What the worker found out besides the text, as the site's history keeps it.
        const QJsonObject facts = s["facts"].toObject();
        EXPECT_EQ(facts["httpStatus"].toInt(-1), c.httpStatus);
        EXPECT_EQ(facts["finalUrl"].toString(), QString::fromStdString(http.url(c.page)));
        EXPECT_EQ(facts["redirects"].toInt(-1), 0);
        EXPECT_TRUE(facts["rel"].isArray());
        EXPECT_EQ(facts["robotsTxt"], "allowed") << "the server has no robots.txt";
    }
}

TEST_F(CheckCommandTest, TheSimpleCheckOfTheOnePageCollectionTakesTheWindowsRows) {
    prepare(
        1,
        [&](core::Database& db) {
            testing_support::addGenre(db, "TopGenreMaster", 3, "相互", 1);
            auto add = [&](long long id, const char* page, long long checked, const std::string& text,
                           std::optional<std::string> requested = std::nullopt,
                           long long view = core::kJetTrue) {
                SiteSpec s = partner(id, page);
                s.checked = checked;
                s.linkText = text;
                s.view = view;
                if (requested) {
                    s.sinsei = core::kJetTrue;
                    s.sinseiDate = requested;
                }
                testing_support::addSite(db, "TopSiteMaster", s);
            };
            add(11, "/text.html", core::kJetFalse, "");              // no text yet
            add(12, "/stall.html", core::kJetTrue, "相互リンク");    // agrees: left alone
            add(13, "/none.html", core::kJetFalse, "前回");          // disagrees: checked again
            add(14, "/image.html", core::kJetTrue, "");              // disagrees: checked again
            add(15, "/text.html", core::kJetFalse, "", daysAgo(10)); // the request-age note counts as none
            add(16, "/stall.html", core::kJetTrue, "前回", daysAgo(10));               // agrees: left alone
            add(17, "/text.html", core::kJetFalse, "", std::nullopt, core::kJetFalse); // not shown
            // The multi-page collection is not the one checked.
            testing_support::addGenre(db, "TGenreMaster", 3, "相互", 1);
            SiteSpec other = partner(18, "/gone.html");
            testing_support::addSite(db, "TSiteMaster", other);
        },
        0);
    ASSERT_FALSE(HasFailure());
    core::writeSetting(windowDir.file("data.ini"), "Vorlick_Section", "SerchURL", kOwn);
    core::writeSetting(cliDir.file("data.ini"), "Vorlick_Section", "SerchURL", kOwn);

    const QString summary = runWindowCheck(false, kOwn);
    const std::vector<std::string> windowFetched = takeFetched();
    ASSERT_FALSE(windowFetched.empty());
    CliProcess cli(cliDir, {"check", "--collection", "top", "--mode", "simple", "--report", "-"});
    const CliRun r = cli.wait();
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> cliFetched = takeFetched();

    EXPECT_EQ(cliFetched, windowFetched) << "one worker: the same pages in the same order";
    EXPECT_EQ(dump(cliDir.file("link.mdb")), dump(windowDir.file("link.mdb")));
    EXPECT_EQ(cliDir.read("data.ini"), windowDir.read("data.ini"));
    EXPECT_EQ(lines(r.err).at(0), summary.split('\n').at(0).toStdString());

    // The report on standard output lists the sites checked, in the order they were taken up.
    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    EXPECT_EQ(report["collection"], "top");
    EXPECT_EQ(report["mode"], "simple");
    EXPECT_EQ(report["ownUrl"], kOwn);
    std::vector<std::string> reported;
    for (const QJsonValue& s : report["sites"].toArray())
        reported.push_back(s["checkedUrl"].toString().toStdString());
    std::vector<std::string> fetchedUrls;
    for (const auto& p : windowFetched)
        fetchedUrls.push_back(http.url(p));
    EXPECT_EQ(reported, fetchedUrls) << r.out;
}

TEST_F(CheckCommandTest, OnATerminalEachFinishedSiteHasALine) {
    SiteSpec found = partner(1, "/text.html"), none = partner(2, "/none.html");
    found.name = "見つかるサイト";
    prepareCommandOnly({found, none});
    std::string program = cliDir.file("korvane-cli");
    std::string check = "check", option = "--own-url", url = kOwn;
    char* argv[] = {program.data(), check.data(), option.data(), url.data(), nullptr};
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    std::string said;
    char buf[4096];
    for (;;) {
        pollfd p{terminal, POLLIN, 0};
        if (::poll(&p, 1, kHangGuardMs) <= 0) break;
        const ssize_t n = ::read(terminal, buf, sizeof buf);
        if (n <= 0) break; // the terminal closes when the command has ended
        said.append(buf, static_cast<size_t>(n));
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    // The terminal ends its lines with CR LF, and each worker beeps on it when its job is done.
    std::erase_if(said, [](char c) { return c == '\r' || c == '\a'; });
    const std::vector<std::string> shown = lines(said);
    ASSERT_EQ(shown.size(), 5u) << said;
    EXPECT_EQ(shown[0], "[1/2] 見つかるサイト … 私のサイト");
    EXPECT_EQ(shown[1], "[2/2] サイト2 … none");
    EXPECT_EQ(shown[2], "2件中 2件のリンクチェックが完了しました。");
}

TEST_F(CheckCommandTest, WrongUsageEndsBeforeTheFolderIsTouched) {
    const std::vector<std::vector<std::string>> cases = {
        {"check", "--mode", "fast"},
        {"check", "--collection", "both"},
        {"check", "--own-url", "http"},
        {"check", "--own-url", "  abc  "}, // five characters only with its blanks
        {"check", "--report"},
        {"check", "--report", ""},
        {"check", "--report", "/nonexistent-folder/report.json"},
        {"check", "--verbose"},
        {"check", "extra"},
    };
    for (const auto& args : cases) {
        const CliRun r = CliProcess(cliDir, args).wait();
        const std::string shown = args.back();
        EXPECT_EQ(r.status, 2) << shown << "\n" << r.err;
        EXPECT_NE(r.err.find("Usage: korvane-cli check"), std::string::npos) << shown;
        EXPECT_FALSE(cliDir.exists("link.mdb")) << shown;
        EXPECT_FALSE(cliDir.exists("data.ini")) << shown;
    }
    EXPECT_EQ(http.requests.load(), 0);
}

TEST_F(CheckCommandTest, WithoutAUsableOwnUrlOrWorkerNothingIsChecked) {
    SiteSpec s = partner(1, "/text.html");
    s.linkText = "前回";
    prepareCommandOnly({s});
    const struct {
        const char* what;
        std::function<void()> arrange;
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {"no own URL stored", [] {}, {"check"}, "--own-url"},
        {"a stored own URL too short",
         [&] { core::writeSetting(cliDir.file("data.ini"), "Vorlick_Section", "SerchURL", " abc "); },
         {"check"},
         "--own-url"},
        {"no worker",
         [&] { fs::remove(cliDir.file("Korvane.dll")); },
         {"check", "--own-url", kOwn},
         "Korvane.dll"},
    };
    for (const auto& c : cases) {
        c.arrange();
        const std::string ini = cliDir.read("data.ini");
        const CliRun r = CliProcess(cliDir, c.args).wait();
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_EQ(cliDir.read("data.ini"), ini) << c.what;
        EXPECT_EQ(linkText(cliDir, "TSiteMaster", 1), "前回") << c.what;
    }
    EXPECT_EQ(http.requests.load(), 0);
}

TEST_F(CheckCommandTest, AWindowOpenOnTheFolderTurnsTheCommandAwayUntouched) {
    prepare(
        0,
        [&](core::Database& db) {
            testing_support::addGenre(db, "TGenreMaster", 3, "相互", 1);
            testing_support::addSite(db, "TSiteMaster", partner(1, "/text.html"));
        },
        0);
    ASSERT_FALSE(HasFailure());
    fs::copy_file(KORVANE_CLI_PATH, windowDir.file("korvane-cli"));
    const std::string ini = windowDir.read("data.ini"), db = windowDir.read("link.mdb");

    const CliRun r =
        CliProcess(windowDir, {"check", "--own-url", kOwn, "--report", windowDir.file("report.json")}).wait();
    EXPECT_EQ(r.status, 75);
    EXPECT_EQ(r.err, "コルヴェインが起動中です。\n");
    EXPECT_EQ(windowDir.read("data.ini"), ini);
    EXPECT_EQ(windowDir.read("link.mdb"), db);
    EXPECT_FALSE(windowDir.exists("report.json"));
    EXPECT_EQ(http.requests.load(), 0);
}

// Stopped while a site stalls: the finished site is stored and reported, the stalled and the
// waiting ones keep their texts, and the command does not wait for the stalled worker. Meanwhile
// a window started on the folder is turned away with the command named.
TEST_F(CheckCommandTest, AStoppedCheckStoresWhatFinishedAndEndsByItsSignal) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TempFolder dir;
        dir.installPrograms(false);
        fs::copy_file(KORVANE_CLI_PATH, dir.file("korvane-cli"));
        dir.installDatabase();
        {
            auto db = core::Database::open(dir.file("link.mdb"));
            core::runSchemaCheck(*db);
            testing_support::addGenre(*db, "TGenreMaster", 3, "相互", 1);
            for (auto [id, page] :
                 std::map<long long, const char*>{{1, "/text.html"}, {2, "/stall.html"}, {3, "/text.html"}}) {
                SiteSpec s = partner(id, page);
                s.linkText = "前回";
                testing_support::addSite(*db, "TSiteMaster", s);
            }
        }
        const int before = pageRequests();
        CliProcess cli(dir, {"check", "--own-url", kOwn, "--report", dir.file("report.json")});
        // One worker at a time: the stalled page is asked for once the first site has finished.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pageRequests() == before + 2; }, kHangGuardMs));

        gui::app().folder = dir.path();
        EXPECT_FALSE(gui::showModeSelection());
        EXPECT_EQ(prompts.last().text,
                  "コマンド（korvane-"
                  "cli）がこのリンク集で実行中です。\n\nコマンドが終わってから、もう一度起動してください。");

        ::kill(cli.pid(), signal);
        const CliRun r = cli.wait();
        EXPECT_EQ(r.signal, signal) << r.err;
        EXPECT_EQ(lines(r.err).at(0), "3件中 1件のリンクチェックが完了しました。") << r.err;
        EXPECT_EQ(linkText(dir, "TSiteMaster", 1), "私のサイト");
        EXPECT_EQ(linkText(dir, "TSiteMaster", 2), "前回");
        EXPECT_EQ(linkText(dir, "TSiteMaster", 3), "前回");
        EXPECT_EQ(pageRequests(), before + 2);
        const QJsonArray sites =
            QJsonDocument::fromJson(QByteArray::fromStdString(dir.read("report.json")))["sites"].toArray();
        ASSERT_EQ(sites.size(), 1) << dir.read("report.json");
        EXPECT_EQ(sites[0]["linkId"].toInteger(), 1);
    }
}

// With data/ unusable no worker could answer and every site would come back "not found": the
// command says so and ends before it stores the own URL, fetches or writes anything.
TEST_F(CheckCommandTest, AWorkFolderThatTakesNoFileStopsTheCheckBeforeItStarts) {
    struct Case {
        const char* name;
        std::function<void(TempFolder&)> spoil;
        const char* reason;
    } cases[] = {
        {"a file in its place", [](TempFolder& d) { fs::remove_all(d.file("data")); d.write("data", "x"); },
         "フォルダと同じ名前のファイルがあります。"},
        {"read-only", [](TempFolder& d) { fs::permissions(d.file("data"), fs::perms(0555)); }, "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        dir.installPrograms(false);
        fs::copy_file(KORVANE_CLI_PATH, dir.file("korvane-cli"));
        dir.installDatabase();
        {
            auto db = core::Database::open(dir.file("link.mdb"));
            core::runSchemaCheck(*db);
            testing_support::addGenre(*db, "TGenreMaster", 3, "相互", 1);
            for (long long id : {1, 2}) {
                SiteSpec s = partner(id, "/text.html");
                s.linkText = "前回";
                testing_support::addSite(*db, "TSiteMaster", s);
            }
        }
        fs::create_directories(dir.file("data"));
        c.spoil(dir);
        const std::vector<std::string> db = dump(dir.file("link.mdb"));
        const std::string ini = dir.read("data.ini");
        const int before = http.requests.load();

        CliProcess cli(dir, {"check", "--own-url", "http://new.example/"}, {"LANG=C", "LC_ALL=C"}, true);
        const CliRun r = cli.wait();
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, "作業フォルダに書き込めないため、リンクチェックを始められません。\n\n" + dir.file("data") +
                             "\n\n" + c.reason + "\n\nフォルダの書き込み権限を確認してください。\n"
                             "The work folder data/ takes no files; the link check cannot start.\n");
        EXPECT_EQ(dump(dir.file("link.mdb")), db);
        EXPECT_EQ(dir.read("data.ini"), ini) << "the own URL is not stored for a check that never ran";
        EXPECT_EQ(http.requests.load(), before);
        fs::permissions(dir.file("data"), fs::perms(0755));
    }
}

// A check stopped by Ctrl+C or killed leaves no worker behind whose late answer the next check of
// the same sites would take as its own: the second run's results are its own.
TEST_F(CheckCommandTest, TheNextCheckAfterAStoppedOneTakesOnlyItsOwnAnswers) {
    const std::string wrongOwn = "http://stopped-run.example/";
    int round = 0;
    for (int signal : {SIGKILL, SIGINT}) {
        SCOPED_TRACE(signal);
        TempFolder dir;
        dir.installPrograms(false);
        fs::copy_file(KORVANE_CLI_PATH, dir.file("korvane-cli"));
        dir.installDatabase();
        {
            auto db = core::Database::open(dir.file("link.mdb"));
            core::runSchemaCheck(*db);
            testing_support::addGenre(*db, "TGenreMaster", 3, "相互", 1);
            for (long long id : {1, 2, 3}) {
                SiteSpec s = partner(id, "/held/" + std::to_string(id));
                s.linkText = "前回";
                testing_support::addSite(*db, "TSiteMaster", s);
            }
        }
        core::writeSetting(dir.file("data.ini"), "Environment_Section", "Vorlick", "2");

        // The first run looks for another own URL: any answer of its workers would be "none".
        startHeldRound(++round);
        CliProcess first(dir, {"check", "--own-url", wrongOwn});
        ASSERT_TRUE(QTest::qWaitFor([&] { return heldAskedIn(round) == 3; }, kHangGuardMs))
            << "every site is asked for";
        ::kill(first.pid(), signal);
        const CliRun stopped = first.wait();
        EXPECT_EQ(stopped.signal, signal) << stopped.err;

        startHeldRound(++round);
        CliProcess second(dir, {"check", "--own-url", kOwn});
        ASSERT_TRUE(QTest::qWaitFor([&] { return heldAskedIn(round) == 3; }, kHangGuardMs));
        // The first run's pages come now, while the second run waits for its own; a worker of the
        // first run still there would answer before the second run's.
        openHeld(round - 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !testing_support::runningWithArgument(wrongOwn); }, 20'000))
            << "the first run's workers ended";
        openHeld(round);
        const CliRun r = second.wait();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(lines(r.err).at(0), "3件中 3件のリンクチェックが完了しました。") << r.err;
        for (long long id : {1, 2, 3})
            EXPECT_EQ(linkText(dir, "TSiteMaster", id), "私のサイト") << id;
    }
}
