// The batch check of 300 partner pages on five loopback hosts (127.0.0.1 on five ports) with 10
// real workers, every host serving a robots.txt, divided by the same check where no host has one
// (404), measured side by side (goal: at most 1.15). The robots.txt requests the hosts saw per run
// show that each host is asked about once per run, not once per page. With a folder as argument,
// the same check with the Korvane.dll and korvane-reader found there (an earlier build) is timed as
// well, with robots.txt on every host.
#include "TimedCheck.h"
#include "batchcheck/CheckPacer.h"
#include "batchcheck/Coordinator.h"
#include "core/Database.h"
#include "core/Schema.h"
#include "core/TextCodec.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kPartners = 300;
constexpr int kHosts = 5;

// A partner's link page: a list of other sites, the link back near its end.
std::string linkPage(int n) {
    std::string body = "<html><head><meta http-equiv='Content-Type' content='text/html; charset=Shift_JIS'>"
                       "<meta name='robots' content='index, follow'><title>相互リンク集 " +
                       std::to_string(n) + "</title></head><body><h1>リンク集</h1><ul>\n";
    for (int i = 0; body.size() < 20 * 1024; ++i)
        body += "<li><a href='http://site" + std::to_string(i) + ".example/'>サイト" + std::to_string(i) +
                "</a> 相互リンクしていただいているサイトの説明文です。</li>\n";
    body += "<li><a href='http://me.example/' rel='nofollow'>私のサイト</a></li></ul></body></html>\n";
    return core::toCp932(body);
}

// What a hosting service's robots.txt looks like: a few agents, a group for all, a sitemap.
std::string robotsTxt() {
    std::string t = "# robots.txt\nUser-agent: BadBot\nDisallow: /\n\nUser-agent: *\n";
    for (int i = 0; i < 40; ++i) t += "Disallow: /private" + std::to_string(i) + "/\n";
    t += "Allow: /p/\nDisallow: /p/admin\nCrawl-delay: 1\n\nSitemap: http://127.0.0.1/sitemap.xml\n";
    return t;
}

struct Host {
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> pages;
    for (int i = 1; i <= kPartners; ++i) pages.push_back(linkPage(i));
    const std::string robots = robotsTxt();
    std::atomic<bool> serveRobots{false};
    std::atomic<int> robotsRequests{0};

    std::vector<std::unique_ptr<Host>> hosts;
    for (int h = 0; h < kHosts; ++h) {
        auto host = std::make_unique<Host>();
        host->server.new_task_queue = [] { return new httplib::ThreadPool(12); };
        host->server.Get(R"(/p/(\d+)\.html)", [&](const httplib::Request& req, httplib::Response& res) {
            res.set_content(pages.at(std::stoi(req.matches[1]) - 1), "text/html");
        });
        host->server.Get("/robots.txt", [&](const httplib::Request&, httplib::Response& res) {
            ++robotsRequests;
            if (serveRobots) res.set_content(robots, "text/plain");
            else res.status = 404;
        });
        host->port = host->server.bind_to_any_port("127.0.0.1");
        Host* raw = host.get();
        host->thread = std::thread([raw] { raw->server.listen_after_bind(); });
        while (!host->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        hosts.push_back(std::move(host));
    }

    char tmpl[] = "/tmp/korvane-bench-robots-XXXXXX";
    std::string folder = std::string(mkdtemp(tmpl)) + "/";
    fs::copy_file(KORVANE_WORKER_PATH, folder + "Korvane.dll");
    fs::copy_file(KORVANE_READER_PATH, folder + "korvane-reader");
    fs::create_directory(folder + "data");

    // Partners alternate between the hosts, so that the first workers of a run meet every host at once.
    std::vector<batchcheck::CheckRow> work;
    auto db = core::Database::create(folder + "link.mdb");
    core::createMultiPageObjects(*db);
    core::runSchemaCheck(*db);
    db->exec("BEGIN");
    auto ins = db->prepare("INSERT INTO TSiteMaster (LinkID, GenreID, LinkRef, Sort) VALUES (?1, 3, ?2, ?1)");
    for (int i = 1; i <= kPartners; ++i) {
        const std::string url =
            "http://127.0.0.1:" + std::to_string(hosts[i % kHosts]->port) + "/p/" + std::to_string(i) + ".html";
        ins.bind(1, i).bind(2, url).run();
        ins.reset();
        work.push_back({i - 1, i, url});
    }
    db->exec("COMMIT");

    struct Run {
        double seconds = 0;
        int found = 0;
        int robotsRequests = 0;
    };
    auto check = [&](bool withRobots) {
        serveRobots = withRobots;
        robotsRequests = 0;
        const bench::TimedCheck timed = bench::timedBatchCheck(folder, *db, work, "私のサイト");
        Run run;
        run.seconds = timed.seconds;
        run.found = timed.found;
        run.robotsRequests = robotsRequests;
        return run;
    };

    // Alternating rounds; the best of each counts, as the machine is shared.
    Run with{1e9}, without{1e9};
    for (int round = 0; round < 3; ++round) {
        const Run a = check(false);
        if (a.seconds < without.seconds) without = a;
        const Run b = check(true);
        if (b.seconds < with.seconds) with = b;
    }

    // An earlier build's workers, when given, in a program folder of their own.
    Run baseline;
    if (argc > 1) {
        const std::string self = folder;
        folder = self + "baseline/";
        fs::create_directories(folder + "data");
        fs::copy_file(fs::path(argv[1]) / "Korvane.dll", folder + "Korvane.dll");
        fs::copy_file(fs::path(argv[1]) / "korvane-reader", folder + "korvane-reader");
        baseline = Run{1e9};
        for (int round = 0; round < 3; ++round) {
            const Run b = check(true);
            if (b.seconds < baseline.seconds) baseline = b;
        }
        folder = self;
    }

    for (auto& host : hosts) {
        host->server.stop();
        host->thread.join();
    }
    fs::remove_all(folder);

    if (baseline.seconds > 0)
        std::printf("robots.txt: the same check with the workers of %s: %.2f s; ratio of the check with robots.txt "
                    "to it %.2f; link found on %d pages\n",
                    argv[1], baseline.seconds, with.seconds / baseline.seconds, baseline.found);
    std::printf("robots.txt: batch check of %d partners on %d hosts with 10 slots: with robots.txt on every host "
                "%.2f s, without (404) %.2f s; ratio %.2f (goal <= 1.15); robots.txt requests per run %d and %d "
                "for %d hosts; link found on %d and %d pages\n",
                kPartners, kHosts, with.seconds, without.seconds, with.seconds / without.seconds, with.robotsRequests,
                without.robotsRequests, kHosts, with.found, without.found);
    return 0;
}
