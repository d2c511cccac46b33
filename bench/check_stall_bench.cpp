// A batch check of 1,000 partner pages with 10 real workers against a loopback server, run from the
// real main window: the longest time its event loop went without running (a 10 ms timer measures
// the gaps), against the goal of 100 ms. A window that stalls longer answers a click on 中断 late.
// STALLS=1 in the environment lists every gap over 40 ms with the CPU time the thread used in it.
#include "core/Database.h"
#include "core/Schema.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/MainWindow.h"
#include "gui/Prompter.h"
#include "YesPrompter.h"

#include <httplib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The number of partner rows in the collection and of pages the server can answer; it is also
// printed in the result line.
constexpr int kSites = 1000;

// Builds a fresh collection in one transaction: a single genre 3 and kSites sites whose LinkRef
// points at the loopback server. It needs the port, so main calls it only after the server has
// bound one.
void makeCollection(const std::string& path, int port) {
    auto db = core::Database::create(path);
    core::createMultiPageObjects(*db);
    core::runSchemaCheck(*db);
    db->exec("BEGIN");
    db->exec("INSERT INTO TGenreMaster (GenreID, GenreName, HtmlName, Sort) VALUES (3, 'ジャンル', 'g3', 3)");
    // ?1 is bound once and fills both LinkID and Sort. Every LinkText starts empty, so the count
    // taken after the check sees only texts stored during the run.
    auto s = db->prepare("INSERT INTO TSiteMaster (LinkID, GenreID, SiteName, SiteURL, BannerURL, LinkRef, Comment, Sort,"
                         " Sinsei, Checked, View, LinkText) VALUES (?1, 3, ?2, ?3, '', ?4, '', ?1, -1, ?5, -1, '')");
    for (int i = 1; i <= kSites; ++i) {
        const std::string n = std::to_string(i);
        // The reset lets the same statement run again for the next row before it is bound anew.
        s.reset();
        s.bind(1, i).bind(2, "サイト" + n).bind(3, "http://www.site" + n + ".example.jp/");
        // Checked alternates between rows: i = 1 gives -1 and i = 2 gives 0.
        s.bind(4, "http://127.0.0.1:" + std::to_string(port) + "/links" + n + ".html").bind(5, i % 2 ? -1 : 0).run();
    }
    db->exec("COMMIT");
}

std::string linkPage(int n) {
    std::string body = "<html><head><meta charset='Shift_JIS'><title>リンク集</title></head><body><ul>\n";
    for (int i = 0; i < 60; ++i)
        body += "<li><a href='http://site" + std::to_string(i) + ".example/'>サイト" + std::to_string(i) + "</a></li>\n";
    if (n % 3) body += "<li><a href='http://me.example/'>私のサイト</a></li>";
    return core::toCp932(body + "</ul></body></html>\n");
}

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built so that the offscreen platform is used and no display is
    // needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bench::YesPrompter prompter;
    // Any input box gets the own URL that the link pages point back to, in place of its offered
    // text.
    prompter.input = QString("http://me.example/");
    gui::setPrompter(&prompter);

    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server.Get(R"(/links(\d+)\.html)", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(linkPage(std::stoi(req.matches[1])), "text/html");
    });
    // The port is picked by the system. It goes into every LinkRef, so it must be known before the
    // collection is written.
    const int port = server.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks this thread until server.stop() at the end of main.
    std::thread serving([&] { server.listen_after_bind(); });

    // The process ID in the name keeps the folders of runs that happen at the same time apart.
    const fs::path folder = fs::temp_directory_path() / ("korvane-bench-check-" + std::to_string(getpid()));
    fs::create_directories(folder / "data");
    fs::copy_file(KORVANE_WORKER_PATH, folder / "Korvane.dll");
    fs::copy_file(KORVANE_READER_PATH, folder / "korvane-reader");
    makeCollection((folder / "link.mdb").string(), port);
    gui::app().folder = folder.string() + "/";
    gui::app().mode = core::ModeContext::forMode(0);
    gui::app().settings.iniPath = (folder / "data.ini").string();
    gui::app().settings.vorlick = 9; // ten workers

    double longestMs = 0, checkMs = 0;
    {
        gui::MainWindow window;
        // The window lives on the stack. Letting Qt delete it on close would destroy it a second
        // time.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.load();
        window.resize(1200, 800);
        window.show();
        window.selectEntry(2); // the genre's entry, after 全て表示 and the mismatch entry
        // Lets the shown window and the selected entry settle before any timing starts.
        QApplication::processEvents();

        QElapsedTimer all;
        QElapsedTimer beat;
        double lastCpuMs = 0;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // A tick is due every 10 ms, so any extra time is stall: a tick 57 ms after the last
            // one gives a gap of 47 ms. That is over 40, so it is listed when STALLS is set.
            const double gap = beat.nsecsElapsed() / 1e6 - ticker.interval();
            timespec cpu{};
            // The CPU time used by this thread since the last tick shows whether a stall was spent
            // computing or waiting.
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
            const double cpuMs = cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6;
            if (gap > 40 && qEnvironmentVariableIsSet("STALLS"))
                std::printf("stall %.0f ms at %.1f s, %.1f ms of it on the CPU\n", gap, all.elapsed() / 1e3, cpuMs - lastCpuMs);
            lastCpuMs = cpuMs;
            longestMs = std::max(longestMs, gap);
            beat.restart();
        });
        all.start();
        // This runs once the event loop has started. beat starts just before the click, so the
        // first gap is counted from the start of the check.
        QTimer::singleShot(0, &window, [&] {
            beat.start();
            ticker.start();
            window.checkClicked();
        });
        // Queued after the first single-shot, so the check has already been started when this loop
        // begins. Each nested processEvents keeps the ticker and the window served. The loop waits
        // at least 100 ms even if no check shows as running.
        QTimer::singleShot(0, [&] {
            // Runs once the check has started: wait until it has ended, the window's own loop running meanwhile.
            while (window.runningCheck() || all.elapsed() < 100) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            ticker.stop();
            // checkMs runs from all.start() to here, so it is never below 100 ms.
            checkMs = all.elapsed();
            // exec() at the next call returns once this lambda has returned.
            QApplication::quit();
        });
        QApplication::exec();
        // The count of pages with a link text is read from the collection file, after the window's
        // loop has ended.
        auto db = core::Database::open((folder / "link.mdb").string());
        std::printf("batch check of %d pages with 10 workers in the main window: %.1f s, %lld pages with a link text\n",
                    kSites, checkMs / 1e3, db->scalar("SELECT count(*) FROM TSiteMaster WHERE LinkText <> ''"));
    }
    std::printf("longest stall of the main window's event loop during the check: %.1f ms (goal: at most 100 ms)\n",
                longestMs);
    // stop() is needed before join(), since listen_after_bind returns only after the server stops.
    server.stop();
    serving.join();
    fs::remove_all(folder);
    return 0;
}
