/*
 * Tests the batch coordinator by driving it with a fake clock and fake workers, so every step
 * happens only when a test calls tick() or moves the clock. FakeWorkers takes the place of the
 * launcher and answers by writing a result file where a real worker's lands, and the fixture turns
 * the coordinator's events into vectors that the tests compare. The database is then read back for
 * the stored link text, the site history and the check runs. The SpawnLauncher tests start real
 * processes and poll for what they leave behind. The pacer test runs a Qt event loop, because its
 * rounds come from files appearing in data/.
 */
#include "batchcheck/CheckPacer.h"
#include "batchcheck/Coordinator.h"
#include "core/CheckHistory.h"
#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "core/Schema.h"
#include "core/TextCodec.h"
#include "core/WorkerJob.h"
#include "support/Fixture.h"
#include "support/TempFolder.h"
#include "support/UserPermissions.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <optional>

#include <QCoreApplication>

#include <sys/resource.h>

#include <gtest/gtest.h>

using namespace batchcheck;
using testing_support::TempFolder;

namespace {

// Time moves only when a test adds to now, so a limit is crossed exactly; the give-up test adds
// 29999 ms and then 1 more.
struct FakeClock : Clock {
    long long now = 1000;
    long long nowMs() override { return now; }
};

// Workers that answer when the test says so, with the text the test chose.
struct FakeWorkers : Launcher {
    explicit FakeWorkers(std::string folder) : folder(std::move(folder)) {}
    // Checks that each start passes one argument, the field text, to Korvane.dll in the test
    // folder, then queues the job's LinkID; maxRunning keeps the highest number running at once
    // for the slot test.
    void start(const std::string& program, const std::vector<std::string>& args) override {
        ASSERT_EQ(args.size(), 1u);
        EXPECT_EQ(program, folder + "Korvane.dll");
        auto job = core::parseWorkerJob(args[0]);
        running.push_back(job.linkId);
        ++started;
        maxRunning = std::max(maxRunning, running.size());
        EXPECT_EQ(job.searchUrl, "http://me.example/");
    }
    // The oldest running job answers.
    void answerOne() {
        // A failed ASSERT returns from this void function, so answering with nothing running
        // records a failure and writes no file.
        ASSERT_FALSE(running.empty());
        std::string id = running.front();
        // The job leaves the running list even when it stays silent below, so a silent worker
        // frees nothing but is no longer counted here.
        running.erase(running.begin());
        auto it = texts.find(id);
        // A LinkID with no entry in texts answers with an empty link text, while an entry holding
        // nullopt writes no file at all, so the coordinator has to give up on that job.
        if (it != texts.end() && !it->second) return; // this one never answers
        core::writeFileAtomic(folder + core::resultFileName(id), core::resultFileBytes(id, it == texts.end() ? "" : *it->second));
    }
    std::string folder;
    std::vector<std::string> running;
    // Keyed by LinkID as text; an entry holding nullopt marks a worker that never answers.
    std::map<std::string, std::optional<std::string>> texts;
    size_t started = 0, maxRunning = 0;
};

// One event as the fixture records it; a lost job is stored with an empty text.
struct Finished {
    int row;
    long long linkId;
    std::string text;
};

class CoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.installDatabase();
        db = core::Database::open(dir.file("link.mdb"));
        core::runSchemaCheck(*db);
        for (int i = 1; i <= 8; ++i) {
            testing_support::SiteSpec s;
            s.id = i;
            s.linkRef = "http://partner" + std::to_string(i) + "/";
            testing_support::addSite(*db, "TSiteMaster", s);
        }
        core::makeDir(dir.file("data"));
    }
    std::vector<CheckRow> rows(int n) {
        std::vector<CheckRow> r;
        // The row index is always one less than the LinkID, which the slot test's per-answer check
        // relies on.
        for (int i = 1; i <= n; ++i) r.push_back({i - 1, i, "http://partner" + std::to_string(i) + "/"});
        return r;
    }
    // The coordinator shares the fixture's clock and workers, so a test steers both, and the
    // search URL matches the one FakeWorkers expects.
    std::unique_ptr<Coordinator> make(int slotCount, std::vector<CheckRow> work) {
        Coordinator::Events ev;
        ev.started = [this](int row, long long) { startedRows.push_back(row); };
        ev.finished = [this](int row, long long id, const std::string& t) { finished.push_back({row, id, t}); };
        ev.stored = [this](const std::vector<long long>& ids) { stored.insert(stored.end(), ids.begin(), ids.end()); };
        ev.lost = [this](int row, long long id) { lost.push_back({row, id, ""}); };
        return std::make_unique<Coordinator>(dir.path(), *db, core::ModeContext::forMode(0), "http://me.example/", slotCount,
                                             std::move(work), clock, workers, ev);
    }
    std::string linkText(int id) {
        auto st = db->prepare("SELECT LinkText FROM TSiteMaster WHERE LinkID = ?1");
        st.bind(1, id).step();
        return st.text(0);
    }

    TempFolder dir;
    std::unique_ptr<core::Database> db;
    FakeClock clock;
    // Members are built in the order they are declared, so dir exists before workers asks it for
    // its path.
    FakeWorkers workers{dir.path()};
    std::vector<int> startedRows;
    std::vector<Finished> finished;
    // Unlike finished, this list holds only the IDs whose rows have already been written.
    std::vector<long long> stored; // told after their rows were written
    std::vector<Finished> lost;
};

} // namespace

// Only a folder that cannot take a file stops a check; a missing one is created by the check and
// must come back empty.
TEST_F(CoordinatorTest, AWorkFolderThatTakesNoFileIsNamedBeforeACheckStarts) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* reason; // nullptr: the check may start
    } cases[] = {
        {"missing", [&] { fs::remove_all(dir.file("data")); }, nullptr},
        {"writable", [] {}, nullptr},
        {"a file", [&] { fs::remove_all(dir.file("data")); dir.write("data", "x"); }, "フォルダと同じ名前のファイルがあります。"},
        {"read-only", [&] { fs::permissions(dir.file("data"), fs::perms(0555)); }, "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh data folder, because the cleanup at the end of the loop
        // removes and remakes it.
        c.prepare();
        std::optional<std::string> problem;
        {
            testing_support::UserPermissions asUser;
            problem = workFolderProblem(dir.path());
        }
        if (!c.reason) {
            EXPECT_EQ(problem, std::nullopt);
            ASSERT_TRUE(fs::is_directory(dir.file("data")));
            EXPECT_TRUE(fs::is_empty(dir.file("data"))) << "nothing is left of the trial";
        } else {
            ASSERT_TRUE(problem.has_value());
            // The message wraps the folder path and the system's reason between a fixed first line
            // and a fixed last line, each part separated by a blank line.
            EXPECT_EQ(*problem, "作業フォルダに書き込めないため、リンクチェックを始められません。\n\n" + dir.file("data") +
                                    "\n\n" + c.reason + "\n\nフォルダの書き込み権限を確認してください。");
        }
        fs::remove_all(dir.file("data"));
        core::makeDir(dir.file("data"));
    }
}

// A site whose answer cannot be told apart or noted keeps its text and is not counted: an earlier
// check's answer that cannot be removed, a give-up the folder no longer takes.
TEST_F(CoordinatorTest, ASiteWhoseAnswerCannotBeNotedKeepsItsText) {
    namespace fs = std::filesystem;
    db->exec("UPDATE TSiteMaster SET LinkText = '前回'");
    auto c = make(2, rows(2));
    // The old answer for site 1 is written after the coordinator exists, and the read-only folder
    // keeps it from being removed, so site 1 is never started.
    dir.write(core::resultFileName("1"), core::resultFileBytes("1", "古い答え"));
    {
        testing_support::UserPermissions asUser;
        fs::permissions(dir.file("data"), fs::perms(0555));
        c->tick();
        EXPECT_EQ(workers.running, std::vector<std::string>{"2"}) << "no worker for the site whose old answer stays";
        // Site 2 started but never answered; once kGiveUpMs has passed, its give-up cannot be
        // noted in the read-only folder either.
        clock.now += Coordinator::kGiveUpMs;
        c->tick();
        // Write access comes back before the scope ends, so the folder can be used again
        // afterwards.
        fs::permissions(dir.file("data"), fs::perms(0755));
    }
    EXPECT_TRUE(c->done());
    EXPECT_TRUE(finished.empty());
    EXPECT_EQ(c->finishedJobs(), 0);
    EXPECT_EQ(c->lostJobs(), 2);
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(lost[0].linkId, 1);
    EXPECT_EQ(lost[1].linkId, 2);
    // The only started row is index 1, which is site 2.
    EXPECT_EQ(startedRows, std::vector<int>{1});
    EXPECT_EQ(linkText(1), "前回");
    EXPECT_EQ(linkText(2), "前回");
    EXPECT_EQ(db->scalar("SELECT count(*) FROM TCheckHistory"), 0);
    // Destroying the coordinator ends the check; the assertion after it shows that this end stores
    // nothing for the lost sites.
    c.reset();
    EXPECT_EQ(linkText(1), "前回") << "nor does the end of the check store anything for them";
}

TEST_F(CoordinatorTest, NeverMoreWorkersThanSlotsAndEachFreedSlotIsRefilled) {
    workers.texts["2"] = "相互リンク";
    auto c = make(3, rows(8));
    // A single tick already fills all three slots.
    c->tick();
    EXPECT_EQ(workers.running.size(), 3u);
    while (!c->done()) {
        workers.answerOne();
        c->tick();
        EXPECT_LE(workers.running.size(), 3u);
    }
    EXPECT_EQ(workers.maxRunning, 3u);
    EXPECT_EQ(workers.started, 8u);
    EXPECT_EQ(c->finishedJobs(), 8);
    EXPECT_EQ(startedRows, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // Answers come back oldest first, but each event must still pair its row with its own LinkID.
    for (const Finished& f : finished) EXPECT_EQ(f.linkId, f.row + 1) << "each answer names its own site";
    EXPECT_EQ(linkText(2), "相互リンク");
    EXPECT_EQ(linkText(1), "");
    // A result that has been taken is removed from data/.
    EXPECT_FALSE(std::filesystem::exists(dir.file("data/~retftpchk2.txt")));
}

TEST_F(CoordinatorTest, EveryFinishedCheckJoinsTheSitesHistoryAsOneRun) {
    // Sites 1 and 3 are marked as confirmed, which decides the colours that are expected below.
    db->exec("UPDATE TSiteMaster SET Checked = -1 WHERE LinkID IN (1, 3)");
    workers.texts["2"] = "相互リンク";
    workers.texts["3"] = "うちのサイト";
    auto c = make(3, rows(3));
    c->tick();
    // Site 3's worker tells what else it saw, as a worker writes it before its answer.
    core::LinkFacts facts;
    facts.httpStatus = 200;
    facts.finalUrl = "http://moved.example/links.html";
    facts.redirects = 1;
    facts.rel = {"nofollow", "noopener"};
    facts.robotsTxt = core::LinkFacts::Robots::Disallowed;
    facts.robotsGroup = "googlebot";
    // The facts file is written before any answer exists, just as answer() in PageCheck.cpp writes
    // it before the result.
    core::writeFileAtomic(dir.file(core::factsFileName("3")), core::factsFileBytes(facts));
    while (!c->done()) {
        workers.answerOne();
        c->tick();
    }
    // History is read only after the coordinator is destroyed and the run has ended.
    c.reset();
    const core::CheckRecord withFacts = core::siteHistory(*db, 0, 3).at(0);
    EXPECT_TRUE(withFacts.hasFacts);
    EXPECT_EQ(withFacts.httpStatus, 200);
    EXPECT_EQ(withFacts.finalUrl, "http://moved.example/links.html");
    EXPECT_EQ(withFacts.redirects, 1);
    EXPECT_EQ(withFacts.rel, "nofollow noopener");
    EXPECT_EQ(withFacts.robotsTxt, core::CheckRecord::Robots::Disallowed);
    EXPECT_EQ(withFacts.robotsGroup, "googlebot");
    // The three concerns are the nofollow rel, the robots.txt that disallows, and a final URL on
    // another host than the partner's.
    EXPECT_EQ(core::linkConcerns(withFacts).size(), 3u) << "rel, robots.txt and the other host";
    EXPECT_FALSE(core::siteHistory(*db, 0, 1).at(0).hasFacts) << "a worker that told nothing";
    // Confirmed without a link: cyan; unconfirmed with one: yellow; confirmed with one: none.
    const std::map<long long, std::pair<std::string, std::string>> expected = {
        {1, {"", "cyan"}}, {2, {"相互リンク", "yellow"}}, {3, {"うちのサイト", ""}}};
    long long run = 0;
    for (const auto& [id, result] : expected) {
        const auto history = core::siteHistory(*db, 0, id);
        ASSERT_EQ(history.size(), 1u) << id;
        EXPECT_EQ(history[0].result, result.first) << id;
        EXPECT_EQ(history[0].colour, result.second) << id;
        EXPECT_EQ(history[0].source, "batch");
        EXPECT_EQ(history[0].checkedUrl, "http://partner" + std::to_string(id) + "/");
        // The first site only records its runId; every later site must share it.
        if (run) {
            EXPECT_EQ(history[0].runId, run) << "one run";
        }
        run = history[0].runId;
    }
    // The test does not fix the order in which sites are stored, so the IDs are sorted before the
    // comparison.
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<long long>{1, 2, 3})) << "the grid learns when each row's history is in";
    const auto runs = core::checkRuns(*db, 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].checked, 3);
    // Sites 2 and 3 came back with a text and site 1 came back empty, which gives 3 checked and 2
    // found.
    EXPECT_EQ(runs[0].found, 2);
}

TEST_F(CoordinatorTest, CancelLetsRunningJobsFinish) {
    auto c = make(2, rows(6));
    c->tick();
    // After cancel nothing new starts, but the two jobs already running are still collected.
    c->cancel();
    workers.answerOne();
    workers.answerOne();
    c->tick();
    EXPECT_TRUE(c->done());
    EXPECT_EQ(workers.started, 2u);
    EXPECT_EQ(c->finishedJobs(), 2);
    // With 125000 ms for 2 of 6 sites the summary reads 2 minutes 5 seconds, and 125 s / 2 gives
    // 62.50 s per site.
    EXPECT_EQ(summaryText(6, 2, 125000), "6件中 2件のリンクチェックが完了しました。\n2分5秒\n１件あたり：62.50秒");
    // With no site done there is no per-site line, so nothing is divided by zero, and 999 ms
    // rounds down to 0 seconds.
    EXPECT_EQ(summaryText(6, 0, 999), "6件中 0件のリンクチェックが完了しました。\n0分0秒");
}

TEST_F(CoordinatorTest, ResultsAreStoredWithinASecondWhileTheCheckRuns) {
    workers.texts["1"] = std::string("一番");
    workers.texts["2"] = std::string("二番");
    auto c = make(1, rows(3));
    c->tick();
    workers.answerOne();
    c->tick();
    clock.now += 400;
    workers.answerOne();
    c->tick();
    // Answers reach the grid at the tick that sees them, but they are written to the database only
    // after kStoreEveryMs.
    EXPECT_EQ(finished.size(), 2u) << "shown at once";
    clock.now += Coordinator::kStoreEveryMs;
    c->tick();
    EXPECT_EQ(linkText(1), "一番");
    EXPECT_EQ(linkText(2), "二番");
    // Site 3 is still running in the single slot, so the check is not over.
    EXPECT_FALSE(c->done());
}

TEST_F(CoordinatorTest, HeldCheckCollectsAnswersButStartsNothing) {
    auto c = make(2, rows(5));
    c->tick();
    c->hold(true);
    workers.answerOne();
    workers.answerOne();
    c->tick();
    EXPECT_EQ(c->finishedJobs(), 2);
    EXPECT_EQ(workers.started, 2u);
    // While the check is held, the three sites still queued keep it open.
    EXPECT_FALSE(c->done()) << "the queue waits for the answer to the question";
    c->hold(false);
    c->tick();
    // Releasing the hold fills both free slots, so 2 + 2 workers have started.
    EXPECT_EQ(workers.started, 4u);
}

TEST(SpawnLauncher, StartsEveryProgramAsANiceChildAndCollectsIt) {
    TempFolder dir;
    {
        SpawnLauncher launcher;
        for (int i = 0; i < 3; ++i)
            launcher.start("/bin/sh", {"-c", "nice > " + dir.file("nice" + std::to_string(i) + ".txt")});
    } // its end waits for the starts still queued
    for (int i = 0; i < 3; ++i) {
        std::string nice;
        // Up to 200 polls of 10 ms wait about 2 s per file; a file that never appears reads as -1
        // and fails the check.
        for (int wait = 0; wait < 200 && nice.empty(); ++wait) {
            nice = core::readTextFile(dir.file("nice" + std::to_string(i) + ".txt")).value_or("");
            if (nice.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(std::stoi(nice.empty() ? "-1" : nice), SpawnLauncher::kWorkerNice) << i;
    }
    // This holds only if the test itself was started with niceness 0.
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), 0) << "the program itself keeps its priority";
}

TEST_F(CoordinatorTest, GivesUpAfterThirtySecondsAndIgnoresALateAnswer) {
    workers.texts["1"] = std::nullopt; // never answers
    auto c = make(1, rows(1));
    c->tick();
    // At 29999 ms the job is still waited for; 1 ms more reaches the 30 s give-up.
    clock.now += 29999;
    c->tick();
    EXPECT_FALSE(c->done());
    clock.now += 1;
    c->tick();
    ASSERT_TRUE(c->done());
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].text, "");

    // A worker of the earlier check answers late; the next check of the site must not read it.
    core::writeFileAtomic(dir.file("data/~retftpchk1.txt"), core::resultFileBytes("1", "古い答え"));
    workers.texts["1"] = "新しい答え";
    auto again = make(1, rows(1));
    again->tick();
    // Two ticks pass without finishing, so the old file was not taken as this job's answer.
    again->tick();
    EXPECT_FALSE(again->done());
    workers.answerOne();
    again->tick();
    EXPECT_EQ(finished.back().text, "新しい答え");
}

// A partner's link text can be any length; the column keeps 255 characters and the grid shows what
// was stored.
TEST_F(CoordinatorTest, AnOverLongLinkTextIsCutToItsColumn) {
    std::string text;
    // Each of these characters takes 3 bytes in UTF-8, so the text is 900 bytes long.
    for (int i = 0; i < 300; ++i) text += "リ";
    workers.texts["1"] = text;
    auto c = make(1, rows(1));
    c->tick();
    workers.answerOne();
    c->tick();
    ASSERT_TRUE(c->done());
    // The column keeps 255 characters, which is 765 bytes here, a cut that falls on a character
    // boundary.
    EXPECT_EQ(linkText(1), text.substr(0, 255 * 3));
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].text, linkText(1));
}

TEST(CheckSelection, SimpleAndFullChecks) {
    using sites::GridRow;
    auto row = [](long long id, const char* view, const char* ref, const char* text, GridRow::Mark mark = GridRow::Mark::None) {
        GridRow r;
        r.linkId = id;
        r.view = view;
        r.linkRef = ref;
        r.linkText = text;
        r.checkMark = mark;
        return r;
    };
    std::vector<GridRow> rows = {
        row(1, "○", "http://p/", ""),
        row(2, "×", "http://p/", ""),                    // hidden: never
        row(3, "○", "", ""),                             // no link-back URL: never
        row(4, "○", "http://p/", "リンク"),               // has a text: full only
        row(5, "○", "http://p/", "　　3日経過　申請日時：2026/01/01"), // a request-age note is no text
        row(6, "○", "http://p/", "リンク", GridRow::Mark::Yellow), // disagreement: checked again
    };
    auto ids = [](const std::vector<CheckRow>& v) {
        std::vector<long long> out;
        for (const auto& r : v) out.push_back(r.linkId);
        return out;
    };
    // A simple check takes only rows without a text, where a request-age note counts as no text,
    // plus any row marked yellow; a full check also takes row 4.
    EXPECT_EQ(ids(selectRows(rows, false)), (std::vector<long long>{1, 5, 6}));
    EXPECT_EQ(ids(selectRows(rows, true)), (std::vector<long long>{1, 4, 5, 6}));
    EXPECT_TRUE(isNameMarker("#ST_…/index.html"));
    EXPECT_FALSE(ownUrlAccepted(" htt "));
    EXPECT_TRUE(ownUrlAccepted("http:"));
    // The length is counted in characters, not bytes: four characters fail even at twelve bytes,
    // while five characters pass.
    EXPECT_FALSE(ownUrlAccepted("ああああ")); // four characters, twelve bytes
    EXPECT_TRUE(ownUrlAccepted("あいうえお"));
    // Names beginning #ST_ or #SH_ are markers, and #B_ is not.
    EXPECT_TRUE(isNameMarker("#SH_…x"));
    EXPECT_FALSE(isNameMarker("#B_banner"));
}

TEST(SpawnLauncher, StartsWithAnArgvAndReapsItsChildren) {
    TempFolder dir;
    dir.installPrograms(false);
    SpawnLauncher launcher;
    // A field text full of shell characters reaches the worker as one argument, untouched.
    launcher.start(dir.file("Korvane.dll"), {"[ LinkID;x ][ ValueURL;$(touch " + dir.file("pwned") + ") ][ SearchURL;http://me/ ]"});
    // A ceiling only a hang reaches: a loaded machine starts a process slowly.
    for (int i = 0; i < 3000 && launcher.running() > 0; ++i) {
        launcher.reap();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(launcher.running(), 0u);
    // The LinkID "x" is not a number, and the worker still answers, under ID 0.
    EXPECT_TRUE(dir.exists("data/~retftpchk0.txt"));
    EXPECT_FALSE(dir.exists("pwned"));
}

namespace {

// Runs the event loop until done() or a minute, which only a hang reaches.
template <class Done>
bool runUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < end) {
        // Runs each pass for at most 20 ms, so done() is checked often; the result of the last
        // done() is returned, so a timeout reports false.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

} // namespace

// The pacer's timer is set to an hour here: every round below comes from an answer landing in data/.
TEST_F(CoordinatorTest, PacerTakesTheNextSiteAsSoonAsAnAnswerLands) {
    char name[] = "batchcheck_tests";
    // QCoreApplication takes argc by reference and keeps argv, so both must outlive app, and the
    // name sits in a writable array.
    char* argv[] = {name, nullptr};
    int argc = 1;
    QCoreApplication app(argc, argv);
    auto c = make(1, rows(3));
    CheckPacer pacer(*c, dir.path(), 3'600'000);
    bool over = false;
    QObject::connect(&pacer, &CheckPacer::finished, [&] { over = true; });
    pacer.start();
    // start() launches the first worker at once, before any event loop runs.
    EXPECT_EQ(workers.started, 1u);
    for (size_t n = 2; n <= 3; ++n) {
        workers.answerOne();
        // With the timer set to an hour, only the answer landing in data/ can start the next site
        // within the wait.
        EXPECT_TRUE(runUntil([&] { return workers.started == n; })) << n;
    }
    workers.answerOne();
    EXPECT_TRUE(runUntil([&] { return over; }));
    EXPECT_EQ(c->finishedJobs(), 3);

    // Nothing to check: over at once.
    auto empty = make(1, {});
    CheckPacer idle(*empty, dir.path());
    bool idleOver = false;
    QObject::connect(&idle, &CheckPacer::finished, [&] { idleOver = true; });
    idle.start();
    // With no work, finished is sent inside start(), so it is seen without running the event loop.
    EXPECT_TRUE(idleOver);
}

// A worker or a program killed while it wrote leaves files no later job looks for: unfinished
// answers under their temporary names, a page file, an answer nobody took. A check begins without them.
TEST_F(CoordinatorTest, ACheckBeginsWithoutTheWorkFilesOfKilledOnes) {
    // These include the .late name that the hard-limit handler writes to, a page file for a
    // negative LinkID, and a temporary robots cache file.
    const std::vector<std::string> left = {core::factsFileName("2") + ".Ab12Cd", core::resultFileName("2") + ".Zz99Yy",
                                           core::resultFileName("5") + ".late",  core::pageFileName("7"),
                                           core::pageFileName("-3"),             core::resultFileName("12"),
                                           core::robotsCacheFileName("http://partner1:80") + ".Qq00Rr"};
    // Files of others in data/: the web import's page, the upload's work file.
    const std::vector<std::string> others = {"data/~ftpchk.html", "data/backup.dat", "data/updatelog.dat"};
    for (const auto& f : left) dir.write(f, "left by a killed one");
    for (const auto& f : others) dir.write(f, "not a check's");
    // Only constructing the coordinator is needed; no tick runs before the files are checked.
    auto c = make(3, {});
    for (const auto& f : left) EXPECT_FALSE(dir.exists(f)) << f;
    for (const auto& f : others) EXPECT_TRUE(dir.exists(f)) << f;
}

// The facts file beside a result goes with it, and robots.txt answers kept per host last one run.
TEST_F(CoordinatorTest, FactsAndRobotsAnswersLeaveNoWorkFilesBehind) {
    const std::string kept = core::robotsCacheFileName("http://partner1:80");
    const std::string stale = core::factsFileName("2");
    dir.write(kept, "an answer of the run before");
    dir.write(stale, "facts of a late worker of the run before");
    {
        auto c = make(3, rows(3));
        // The per-host robots answer is removed as soon as the coordinator is constructed.
        EXPECT_FALSE(dir.exists(kept)) << "a new run asks every host again";
        c->tick();
        // The stale facts of site 2 disappear at the tick that starts its job.
        EXPECT_FALSE(dir.exists(stale)) << "a job's start clears the last one's facts";
        dir.write(kept, "this run's answer");
        // Job 3 writes its facts but never its result: it is given up on.
        for (const char* id : {"1", "2", "3"}) dir.write(core::factsFileName(id), core::factsFileBytes({}));
        workers.texts["3"] = std::nullopt;
        for (int i = 0; i < 3; ++i) workers.answerOne();
        c->tick();
        EXPECT_EQ(c->finishedJobs(), 2);
        clock.now += Coordinator::kGiveUpMs;
        c->tick();
        ASSERT_TRUE(c->done());
        // Facts go with a taken result and with a give-up, so none of the three is left.
        for (const char* id : {"1", "2", "3"}) EXPECT_FALSE(dir.exists(core::factsFileName(id))) << id;
        // A robots answer written during the run survives until the check ends.
        EXPECT_TRUE(dir.exists(kept)) << "kept while the run lasts";
    }
    // The given-up job's facts were not its answer's: its history row has none.
    EXPECT_TRUE(core::siteHistory(*db, 0, 1).at(0).hasFacts);
    // Job 3's facts belonged to no answer, so its history row has none.
    EXPECT_FALSE(core::siteHistory(*db, 0, 3).at(0).hasFacts);
    EXPECT_FALSE(dir.exists(kept)) << "cleared when the check ends";
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("data"))) left.push_back(e.path().filename().string());
    // The data folder must end up completely empty, with no results, facts, page or robots files
    // left.
    EXPECT_EQ(left, std::vector<std::string>{});
}
