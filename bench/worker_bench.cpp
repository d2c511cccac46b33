// The link-check worker against 500 partner pages on a loopback server, side by side with the
// same fetches by curl: `xargs -P 10` running Korvane.dll once per page divided by `xargs -P 10`
// running curl once per page (goal: at most 1.3); the coordinator's batch check of the same pages
// with 10 slots divided by the xargs run of the worker (goal: at most 1.3). Then the worker's peak resident memory on a
// 1 MB page (goal: under 20 MB).
#include "TimedCheck.h"
#include "batchcheck/CheckPacer.h"
#include "batchcheck/Coordinator.h"
#include "core/Database.h"
#include "core/Schema.h"
#include "core/TextCodec.h"
#include "core/WorkerJob.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;
namespace fs = std::filesystem;

namespace {

constexpr int kPages = 500;

// A partner's link page: a list of other sites, the link back somewhere in it.
std::string linkPage(int n, size_t size) {
    std::string body = "<html><head><meta http-equiv='Content-Type' content='text/html; charset=Shift_JIS'>"
                       "<title>相互リンク集 " + std::to_string(n) + "</title></head><body><h1>リンク集</h1><ul>\n";
    for (int i = 0; body.size() < size; ++i) {
        if (i == 40) body += "<li><a href='http://me.example/'><img src='banner.gif' alt='私のサイト'></a></li>\n";
        body += "<li><a href='http://site" + std::to_string(i) + ".example/'>サイト" + std::to_string(i) +
                "</a> 相互リンクしていただいているサイトの説明文です。</li>\n";
    }
    body += "<li><a href='http://me.example/'>私のサイト</a></li></ul></body></html>\n";
    return core::toCp932(body);
}

// Runs program with args, stdin from a file, stdout to /dev/null; returns seconds and rusage.
double runTimed(const std::vector<std::string>& args, const std::string& input, rusage* usage = nullptr) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    if (usage) *usage = ru;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Peak resident memory of a program, in kB. Measured from a freshly started copy of this
// benchmark: a child started straight from the benchmark would count the benchmark's own pages,
// which it shares until it starts the program.
long peakRss(const std::string& self, const std::vector<std::string>& program, const std::string& folder) {
    std::vector<std::string> args = {self, "--peak-rss", folder + "rss.txt"};
    args.insert(args.end(), program.begin(), program.end());
    runTimed(args, "");
    auto text = core::readFileBytes(folder + "rss.txt");
    return text ? std::atol(text->c_str()) : -1;
}

int peakRssHelper(int argc, char** argv) {
    std::vector<std::string> program(argv + 3, argv + argc);
    rusage ru{};
    runTimed(program, "", &ru);
    return core::writeFileAtomic(argv[2], std::to_string(ru.ru_maxrss)) ? 0 : 1;
}

int countFound(const std::string& folder) {
    int found = 0;
    for (int i = 1; i <= kPages; ++i) {
        auto bytes = core::readFileBytes(folder + "data/~retftpchk" + std::to_string(i) + ".txt");
        if (bytes && core::resultLinkText(core::fromCp932(*bytes)) == "私のサイト") ++found;
    }
    return found;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 3 && std::string(argv[1]) == "--peak-rss") return peakRssHelper(argc, argv);
    QCoreApplication app(argc, argv);
    const std::string self = fs::canonical("/proc/self/exe").string();
    std::vector<std::string> pages;
    for (int i = 1; i <= kPages; ++i) pages.push_back(linkPage(i, 20 * 1024));
    const std::string bigPage = linkPage(0, 1024 * 1024);

    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server.Get(R"(/p/(\d+)\.html)", [&](const httplib::Request& req, httplib::Response& res) {
        const int n = std::stoi(req.matches[1]);
        res.set_content(n == 0 ? bigPage : pages.at(n - 1), "text/html");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/p/";

    char tmpl[] = "/tmp/korvane-bench-worker-XXXXXX";
    const std::string folder = std::string(mkdtemp(tmpl)) + "/";
    fs::copy_file(KORVANE_WORKER_PATH, folder + "Korvane.dll");
    fs::copy_file(KORVANE_READER_PATH, folder + "korvane-reader");
    fs::create_directory(folder + "data");
    std::string jobs, urls;
    for (int i = 1; i <= kPages; ++i) {
        const std::string url = base + std::to_string(i) + ".html";
        jobs += core::workerCommandLine(i, url, "http://me.example/") + "\n";
        urls += url + "\n";
    }
    core::writeFileAtomic(folder + "jobs.txt", jobs);
    core::writeFileAtomic(folder + "urls.txt", urls);

    const std::vector<std::string> workerRun = {"xargs", "-P", "10", "-d", "\n", "-n", "1", folder + "Korvane.dll"};
    const std::vector<std::string> curlRun = {"xargs", "-P", "10", "-d", "\n", "-n", "1", "curl", "-s", "-o", "/dev/null",
                                              "-A", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)"};
    // Alternating rounds; the best of each counts, as the machine is shared.
    double bestWorker = 1e9, bestCurl = 1e9;
    for (int round = 0; round < 3; ++round) {
        bestCurl = std::min(bestCurl, runTimed(curlRun, folder + "urls.txt"));
        bestWorker = std::min(bestWorker, runTimed(workerRun, folder + "jobs.txt"));
    }
    const int found = countFound(folder);

    // The batch check as the main window drives it (ticks on answers and on a slow timer), results
    // into link.mdb.
    double bestBatch = 1e9;
    int batchFound = 0;
    {
        auto db = core::Database::create(folder + "link.mdb");
        core::createMultiPageObjects(*db);
        core::runSchemaCheck(*db);
        std::vector<batchcheck::CheckRow> work;
        db->exec("BEGIN");
        db->exec("DELETE FROM TSiteMaster");
        auto ins = db->prepare("INSERT INTO TSiteMaster (LinkID, GenreID, LinkRef, Sort) VALUES (?1, 3, ?2, ?1)");
        for (int i = 1; i <= kPages; ++i) {
            const std::string url = base + std::to_string(i) + ".html";
            ins.bind(1, i).bind(2, url).run();
            ins.reset();
            work.push_back({i - 1, i, url});
        }
        db->exec("COMMIT");
        for (int round = 0; round < 2; ++round) {
            const bench::TimedCheck timed = bench::timedBatchCheck(folder, *db, work, "私のサイト");
            bestBatch = std::min(bestBatch, timed.seconds);
            batchFound = timed.found;
        }
    }

    const long workerRss =
        peakRss(self, {folder + "Korvane.dll", core::workerCommandLine(100000, base + "0.html", "http://me.example/")}, folder);
    const long curlRss = peakRss(self, {"curl", "-s", "-o", "/dev/null", base + "0.html"}, folder);
    auto big = core::readFileBytes(folder + "data/~retftpchk100000.txt");
    const bool bigFound = big && core::resultLinkText(core::fromCp932(*big)) == "私のサイト";

    server.stop();
    serving.join();
    fs::remove_all(folder);

    std::printf("worker: %d pages (20 kB) by xargs -P 10 Korvane.dll: %.2f s; by xargs -P 10 curl: %.2f s; "
                "ratio %.2f (goal <= 1.3); link found on %d of %d pages\n",
                kPages, bestWorker, bestCurl, bestWorker / bestCurl, found, kPages);
    std::printf("batch check: %d pages with 10 slots: %.2f s; ratio to the xargs run of the worker %.2f (goal <= 1.3); "
                "link found on %d pages\n",
                kPages, bestBatch, bestBatch / bestWorker, batchFound);
    std::printf("worker: peak resident memory on a 1 MB page: %.1f MB (goal < 20 MB); curl fetching the same page: "
                "%.1f MB; link found: %s\n",
                workerRss / 1024.0, curlRss / 1024.0, bigFound ? "yes" : "NO");
    return 0;
}
