// korvane-cli check of 500 partner pages on a loopback server (ten slots, the full check, a report)
// side by side with `xargs -P 10` running Korvane.dll once per page on the same pages: the
// command's time divided by the time of the bare workers (goal: at most 1.1).
#include "core/Database.h"
#include "core/IniFile.h"
#include "core/Schema.h"
#include "core/TextCodec.h"
#include "core/WorkerJob.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawnp so that xargs and korvane-cli inherit this process's environment.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// Every page links back, so a full check should report the link on all 500 of them.
constexpr int kPages = 500;
constexpr const char* kOwn = "http://me.example/";

// A partner's link page of about 20 kB: a list of other sites, the link back near its end.
std::string linkPage(int n) {
    std::string body = "<html><head><meta http-equiv='Content-Type' content='text/html; charset=Shift_JIS'>"
                       "<title>相互リンク集 " +
                       std::to_string(n) + "</title></head><body><h1>リンク集</h1><ul>\n";
    // The size is tested before each append, so the body ends just past 20 × 1024 bytes. That
    // length is counted in UTF-8 before conversion to CP932.
    for (int i = 0; body.size() < 20 * 1024; ++i)
        body += "<li><a href='http://site" + std::to_string(i) + ".example/'>サイト" + std::to_string(i) +
                "</a> 相互リンクしていただいているサイトの説明文です。</li>\n";
    // The link back sits after every other entry, so a reader has to get through the whole page to
    // find it.
    body += "<li><a href='http://me.example/'>私のサイト</a></li></ul></body></html>\n";
    return core::toCp932(body);
}

// Runs a program with stdin from a file and its output thrown away; returns seconds and whether
// it ended with status 0.
double runTimed(const std::vector<std::string>& args, const std::string& input, bool& ok) {
    // posix_spawnp needs a null-terminated array of char*. The pointers borrow args' strings,
    // which outlive the call.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // An empty input name gives the program /dev/null as stdin; the CLI run uses this.
    posix_spawn_file_actions_addopen(&fa, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // The clock starts before the spawn, so both ways of doing the work pay for process start-up.
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = -1;
    // The p variant searches PATH, which is how the bare name "xargs" is found. A failed start
    // ends the whole benchmark with status 1.
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal or exiting with a nonzero status leaves ok false.
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main() {
    std::vector<std::string> pages;
    // All pages are built before serving, so each request only looks one up. Page n sits at index
    // n - 1.
    for (int i = 1; i <= kPages; ++i)
        pages.push_back(linkPage(i));
    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server.Get(R"(/p/(\d+)\.html)", [&](const httplib::Request& req, httplib::Response& res) {
        // at() throws for a number outside 1..500 instead of reading past the vector.
        res.set_content(pages.at(std::stoul(req.matches[1]) - 1), "text/html");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    // Waits until the server accepts connections, so the first timed run does not meet refused
    // requests.
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/p/";

    // A portable program folder: the command, the workers, a collection of the 500 partners.
    char tmpl[] = "/tmp/korvane-bench-cli-XXXXXX";
    // mkdtemp creates a uniquely named directory. The trailing slash lets file names be joined
    // with +.
    const std::string folder = std::string(mkdtemp(tmpl)) + "/";
    fs::copy_file(KORVANE_CLI_PATH, folder + "korvane-cli");
    fs::copy_file(KORVANE_WORKER_PATH, folder + "Korvane.dll");
    fs::copy_file(KORVANE_READER_PATH, folder + "korvane-reader");
    fs::copy_file(KORVANE_INITDB_PATH, folder + "initlink.mdb");
    fs::copy_file(KORVANE_INITDB_PATH, folder + "link.mdb");
    fs::create_directory(folder + "data");
    std::string jobs;
    {
        auto db = core::Database::open(folder + "link.mdb");
        core::runSchemaCheck(*db);
        db->exec("BEGIN");
        db->exec(
            "INSERT INTO TGenreMaster (GenreID, GenreName, HtmlName, Sort) VALUES (3, '相互', 'sougo', 1)");
        auto ins =
            db->prepare("INSERT INTO TSiteMaster (LinkID, GenreID, SiteName, SiteURL, LinkRef, Sort, Sinsei, "
                        "Checked, View, LinkText) VALUES (?1, 3, ?2, ?3, ?4, ?1, 0, -1, -1, '')");
        for (int i = 1; i <= kPages; ++i) {
            const std::string url = base + std::to_string(i) + ".html";
            ins.bind(1, i)
                .bind(2, "サイト" + std::to_string(i))
                .bind(3, "http://site" + std::to_string(i) + ".example/");
            ins.bind(4, url).run();
            // The reset comes after run() so the next iteration binds on a statement that can run
            // again.
            ins.reset();
            // jobs.txt holds one worker command line per page, with the same URL and own URL the
            // CLI check uses.
            jobs += core::workerCommandLine(i, url, kOwn) + "\n";
        }
        db->exec("COMMIT");
    }
    // Vorlick 9 goes with the ten slots the header names, matching -P 10 on the xargs side.
    core::writeSetting(folder + "data.ini", "Environment_Section", "Vorlick", "9");
    core::writeFileAtomic(folder + "jobs.txt", jobs);

    // -d "\n" splits the input on newlines only, so each whole command line is one argument. -n 1
    // passes one line to each Korvane.dll run, and -P 10 keeps ten running at once.
    const std::vector<std::string> workerRun = {"xargs", "-P", "10", "-d",
                                                "\n",    "-n", "1",  folder + "Korvane.dll"};
    const std::vector<std::string> cliRun = {folder + "korvane-cli", "check", "--own-url", kOwn, "--report",
                                             folder + "report.json"};
    // Alternating rounds; the best of each counts, as the machine is shared.
    double bestWorker = 1e9, bestCli = 1e9;
    bool allOk = true;
    // Each round times xargs first and then the command. The minimum of three is kept for each.
    for (int round = 0; round < 3; ++round) {
        bool ok = false;
        bestWorker = std::min(bestWorker, runTimed(workerRun, folder + "jobs.txt", ok));
        allOk = allOk && ok;
        // The CLI run gets empty input, so its stdin is /dev/null.
        bestCli = std::min(bestCli, runTimed(cliRun, "", ok));
        allOk = allOk && ok;
    }
    long long found = 0;
    {
        auto db = core::Database::open(folder + "link.mdb");
        // The link text 私のサイト is counted after the last CLI run has written the collection.
        found = db->scalar("SELECT count(*) FROM TSiteMaster WHERE LinkText = '私のサイト'");
    }

    server.stop();
    serving.join();
    // The folder is removed only after the server has stopped, once nothing can still be reading
    // from it.
    fs::remove_all(folder);

    std::printf(
        "korvane-cli check: %d pages (20 kB) with 10 slots: %.2f s; xargs -P 10 Korvane.dll on the same "
        "pages: %.2f s; ratio %.2f (goal <= 1.1); link found on %lld of %d pages%s\n",
        kPages, bestCli, bestWorker, bestCli / bestWorker, found, kPages, allOk ? "" : "; A RUN FAILED");
    // Only failed runs change the exit status. A ratio over the goal is printed but still exits 0.
    return allOk ? 0 : 1;
}
