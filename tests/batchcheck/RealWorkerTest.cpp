// The batch check with real Korvane.dll processes against a loopback server that answers slowly:
// the server counts how many workers fetch a page at once, and how often robots.txt is asked for.
#include "batchcheck/Coordinator.h"
#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "core/Schema.h"
#include "core/Startup.h"
#include "core/WorkerJob.h"
#include "support/Fixture.h"
#include "support/LoopbackServer.h"
#include "support/Processes.h"
#include "support/TempFolder.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/wait.h>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(BatchCheckRealWorkers, TwoExtraWorkersMeanAtMostThreeFetchesAtOnce) {
    testing_support::TempFolder dir;
    dir.installPrograms(false);
    dir.installDatabase();
    core::makeDir(dir.file("data"));
    testing_support::LoopbackServer http;
    std::atomic<int> pageRequests{0}, pagesNow{0}, pagesAtOnce{0}, robotsRequests{0};
    http.server().Get(R"(/p(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        ++pageRequests;
        const int now = ++pagesNow;
        for (int seen = pagesAtOnce.load(); now > seen && !pagesAtOnce.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        --pagesNow;
        const int n = std::stoi(req.matches[1]);
        // Odd pages link back, even ones do not.
        res.set_content(n % 2 ? "<a href='http://me.example/'>相互" + std::to_string(n) + "</a>" : "<p>なし</p>",
                        "text/html; charset=UTF-8");
    });
    http.server().Get("/robots.txt", [&](const httplib::Request&, httplib::Response& res) {
        ++robotsRequests;
        res.set_content("User-agent: *\nDisallow: /private/\n", "text/plain");
    });
    http.start();

    auto db = core::Database::open(dir.file("link.mdb"));
    core::runSchemaCheck(*db);
    std::vector<batchcheck::CheckRow> work;
    for (int i = 1; i <= 8; ++i) {
        testing_support::SiteSpec s;
        s.id = i;
        s.linkRef = http.url("/p" + std::to_string(i));
        s.linkText = "old";
        testing_support::addSite(*db, "TSiteMaster", s);
        work.push_back({i - 1, i, s.linkRef});
    }

    batchcheck::SteadyClock clock;
    batchcheck::SpawnLauncher launcher;
    std::vector<std::pair<int, std::string>> finished;
    batchcheck::Coordinator c(dir.path(), *db, core::ModeContext{}, "http://me.example/", 3, work, clock, launcher,
                              {{}, [&](int row, long long, const std::string& text) {
                                   finished.emplace_back(row, text);
                               }, {}});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!c.done() && std::chrono::steady_clock::now() < until) {
        c.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    ASSERT_TRUE(c.done());
    EXPECT_EQ(c.finishedJobs(), 8);
    EXPECT_EQ(pageRequests.load(), 8);
    EXPECT_LE(pagesAtOnce.load(), 3);
    EXPECT_GE(pagesAtOnce.load(), 2) << "the slots do run side by side";
    // The first workers may each ask; the answer is then kept for the run.
    EXPECT_GE(robotsRequests.load(), 1);
    EXPECT_LE(robotsRequests.load(), 3);
    auto q = db->prepare("SELECT LinkID, LinkText FROM TSiteMaster ORDER BY LinkID");
    int seen = 0;
    while (q.step()) {
        const long long id = q.integer(0);
        EXPECT_EQ(q.text(1), id % 2 ? "相互" + std::to_string(id) : "") << id;
        ++seen;
    }
    EXPECT_EQ(seen, 8);
    EXPECT_EQ(finished.size(), 8u);
    for (int i = 0; i < 100 && launcher.running() > 0; ++i) {
        launcher.reap();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(launcher.running(), 0u) << "every worker reaped";
}

} // namespace

namespace {

struct StepClock : batchcheck::Clock {
    long long now = 0;
    long long nowMs() override { return now; }
};

// When nothing can be written to data/ (here a file stands where the folder should be), neither the
// workers nor the give-up can leave a result; every job still ends, and the site keeps its text.
TEST(BatchCheckRealWorkers, UnwritableDataFolderEndsEveryJobAndKeepsTheTexts) {
    testing_support::TempFolder dir;
    dir.installPrograms(false);
    dir.installDatabase();
    dir.write("data", "not a folder");
    auto db = core::Database::open(dir.file("link.mdb"));
    core::runSchemaCheck(*db);
    testing_support::SiteSpec s;
    s.id = 5;
    s.linkRef = "http://127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()) + "/";
    s.linkText = "old";
    testing_support::addSite(*db, "TSiteMaster", s);

    StepClock clock;
    batchcheck::SpawnLauncher launcher;
    std::vector<std::string> texts;
    std::vector<long long> lost;
    batchcheck::Coordinator::Events events;
    events.finished = [&](int, long long, const std::string& text) { texts.push_back(text); };
    events.lost = [&](int, long long id) { lost.push_back(id); };
    batchcheck::Coordinator c(dir.path(), *db, core::ModeContext{}, "http://me.example/", 1, {{0, 5, s.linkRef}}, clock,
                              launcher, events);
    c.tick();
    EXPECT_FALSE(c.done());
    clock.now += batchcheck::Coordinator::kGiveUpMs;
    c.tick();
    EXPECT_TRUE(c.done());
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(lost, std::vector<long long>{5});
    EXPECT_EQ(c.finishedJobs(), 0);
    auto q = db->prepare("SELECT LinkText FROM TSiteMaster WHERE LinkID = 5");
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.text(0), "old");
}

// A worker ends with the thread that started it, so that no answer outlives its check: the window
// and the command both start theirs from a launcher that lives as long as they do.
TEST(BatchCheckRealWorkers, WorkersEndWithTheirLauncher) {
    testing_support::TempFolder dir;
    dir.installPrograms(false);
    core::makeDir(dir.file("data"));
    testing_support::LoopbackServer http;
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> asked{0};
    http.server().Get("/held", [&](const httplib::Request&, httplib::Response& res) {
        ++asked;
        std::unique_lock lock(mutex);
        opened.wait_for(lock, std::chrono::seconds(60), [&] { return open; });
        res.set_content("<a href='http://me.example/ends-with-launcher'>相互</a>", "text/html");
    });
    http.start();
    const std::string own = "http://me.example/ends-with-launcher";
    {
        batchcheck::SpawnLauncher launcher;
        launcher.start(core::workerProgram(dir.path()), {core::workerCommandLine(7, http.url("/held"), own)});
        for (int i = 0; i < 3000 && asked.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(asked.load(), 1) << "the worker asks for its page";
        EXPECT_TRUE(testing_support::runningWithArgument(own));
    }
    // Well before the worker's own time limit would end it with an answer.
    for (int i = 0; i < 1000 && testing_support::runningWithArgument(own); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(testing_support::runningWithArgument(own)) << "the worker outlived its launcher";
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    opened.notify_all();
    EXPECT_FALSE(dir.exists(core::resultFileName("7")));
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

} // namespace
