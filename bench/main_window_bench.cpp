// The main window on a collection of 20,000 sites:
//  - listing "全て表示" into the grid, against reading the same rows from SQLite;
//  - importing a 5,000-block exchange file, against a 500-block one, and against the same blocks
//    stored in a single transaction (the floor: the import commits in batches);
//  - the longest stall of the window's event loop while it imports a 5,000-block file.
#include "core/Database.h"
#include "core/Schema.h"
#include "core/Startup.h"
#include "core/TextCodec.h"
#include "exchange/ExchangeFile.h"
#include "gui/App.h"
#include "gui/MainWindow.h"
#include "gui/Prompter.h"
#include "YesPrompter.h"
#include "gui/SiteGridModel.h"
#include "sites/SiteListing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

double seconds(auto fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs fn n times and keeps the shortest time, so one slow run on a busy machine does not count.
double best(int n, auto fn) {
    double b = 1e9;
    for (int i = 0; i < n; ++i) b = std::min(b, seconds(fn));
    return b;
}

// Builds 20 genres, 3 through 22. Site i goes to genre 3 + i % 20, so i = 1 lands in 4 and i = 20
// in 3. Sinsei is 0 for every third site, Checked alternates, and every fifth site has an empty
// LinkText.
void makeCollection(const std::string& path, int sites) {
    auto db = core::Database::create(path);
    core::createMultiPageObjects(*db);
    core::runSchemaCheck(*db);
    db->exec("BEGIN");
    auto g = db->prepare("INSERT INTO TGenreMaster (GenreID, GenreName, HtmlName, Sort) VALUES (?1, ?2, ?3, ?1)");
    for (int i = 3; i < 23; ++i) {
        g.reset();
        g.bind(1, i).bind(2, "ジャンル" + std::to_string(i)).bind(3, "g" + std::to_string(i)).run();
    }
    auto s = db->prepare("INSERT INTO TSiteMaster (LinkID, GenreID, SiteName, SiteURL, BannerURL, LinkRef, Comment, Sort,"
                         " Sinsei, Checked, View, LinkText, SinseiDateTime) VALUES (?1, ?2, ?3, ?4, '', ?5, 'comment', ?1,"
                         " ?6, ?7, -1, ?8, ?9)");
    for (int i = 1; i <= sites; ++i) {
        s.reset();
        const std::string n = std::to_string(i);
        s.bind(1, i).bind(2, 3 + i % 20).bind(3, "サイト" + n).bind(4, "http://www.site" + n + ".example.jp/");
        s.bind(5, "http://www.site" + n + ".example.jp/link.html").bind(6, i % 3 ? -1 : 0).bind(7, i % 2 ? -1 : 0);
        s.bind(8, i % 5 ? "相互リンク" : "").bind(9, "2026-01-01 10:00:00").run();
    }
    db->exec("COMMIT");
}

// Builds n quoted lines, each one tagged block with its own name and URLs taken from k.
std::string blockText(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        text += "\"[+SiD+][+SN+]新サイト" + k + "[+/SN+][+SU+]http://new" + k + ".example.net/[+/SU+][+LU+]http://new" + k +
                ".example.net/l.html[+/LU+][+CO+]紹介[+/CO+][+BU+][+/BU+][+/SiD+]\"\n";
    }
    return text;
}

std::vector<std::string> blocks(int n) { return exchange::collectBlocks(blockText(n)); }

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bench::YesPrompter prompter;
    gui::setPrompter(&prompter);

    const fs::path folder = fs::temp_directory_path() / ("korvane-bench-main-" + std::to_string(getpid()));
    fs::create_directories(folder / "data");
    const std::string master = (folder / "master.mdb").string();
    makeCollection(master, 20000);
    // master.mdb is never written again; each run below starts from a fresh copy of it.
    fs::copy_file(master, folder / "link.mdb");
    gui::app().folder = folder.string() + "/";
    gui::app().mode = core::ModeContext::forMode(0);
    gui::app().settings.iniPath = (folder / "data.ini").string();

    double tList = 0, tRead = 0;
    {
        gui::MainWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.load();
        window.resize(1200, 800);
        window.show();
        QApplication::processEvents();
        // Selecting entry 0 and then draining events times the listing together with the grid work
        // it leaves queued. The best of five is kept.
        tList = best(5, [&] {
            window.selectEntry(0);
            QApplication::processEvents();
        });
        // Reads through the same query as the listing and takes the text of every column, so the
        // two timings cover the same rows.
        const auto query = sites::allSitesQuery(gui::app().mode, true);
        tRead = best(5, [&] {
            auto st = sites::prepareQuery(window.database(), query);
            size_t bytes = 0;
            while (st.step())
                for (int c = 0; c < st.columnCount(); ++c) bytes += st.text(c).size();
            // A read that returned nothing is printed, so an empty result cannot pass for a fast
            // one.
            if (bytes == 0) std::puts("no rows");
        });
        std::printf("list 全て表示 of 20,000 sites into the grid: %.1f ms; reading the same rows from SQLite: %.1f ms\n",
                    tList * 1e3, tRead * 1e3);
        std::printf("ratio grid listing / SQLite read: %.2f (goal: at most 3)\n", tList / tRead);
        window.hide();
    }

    // Each call overwrites its own copy of the 20,000-site master. Only importBlocks is timed, not
    // the parsing of blocks or the file copy.
    auto importTime = [&](int n) {
        const auto b = blocks(n);
        const std::string path = (folder / ("import" + std::to_string(n) + ".mdb")).string();
        fs::copy_file(master, path, fs::copy_options::overwrite_existing);
        auto db = core::Database::open(path);
        exchange::ImportQuestions q;
        return seconds([&] { exchange::importBlocks(*db, gui::app().mode, b, "ジャンル3_3", q); });
    };
    // Ten times the blocks against a goal of at most 12 times the time.
    const double t500 = importTime(500), t5000 = importTime(5000);
    std::printf("import into 20,000 sites: 500 blocks %.1f ms, 5,000 blocks %.1f ms\n", t500 * 1e3, t5000 * 1e3);
    std::printf("ratio 5,000 / 500 blocks: %.2f (goal: at most 12)\n", t5000 / t500);

    // The same 5,000 blocks stored in one transaction: no import can store them faster. Alternated
    // with the import as it runs, the best of three each.
    double tBatched = 1e9, tFloor = 1e9;
    // Each round alternates the import as it runs with the single-transaction version. The best of
    // three is kept for each.
    for (int round = 0; round < 3; ++round) {
        tBatched = std::min(tBatched, importTime(5000));
        const auto b = blocks(5000);
        const std::string path = (folder / "floor.mdb").string();
        fs::copy_file(master, path, fs::copy_options::overwrite_existing);
        auto db = core::Database::open(path);
        exchange::ImportQuestions q;
        tFloor = std::min(tFloor, seconds([&] {
                              // Wrapping the whole import in one BEGIN and COMMIT gives the floor
                              // named in the header.
                              db->exec("BEGIN");
                              exchange::importBlocks(*db, gui::app().mode, b, "ジャンル3_3", q);
                              db->exec("COMMIT");
                          }));
    }
    std::printf("import of 5,000 blocks into 20,000 sites: %.1f ms; in a single transaction: %.1f ms\n", tBatched * 1e3,
                tFloor * 1e3);
    std::printf("ratio import / single transaction: %.2f (goal: at most 1.5)\n", tBatched / tFloor);

    // The real window imports a 5,000-block file through its button, the boxes answered at once; a
    // 10 ms timer measures how long its event loop goes unserved.
    {
        // Fresh 20,000 sites for the window. The file box will answer with the .krs path set just
        // below.
        fs::copy_file(master, folder / "link.mdb", fs::copy_options::overwrite_existing);
        const std::string krs = (folder / "import.krs").string();
        // The file holds a memo line followed by the 5,000 blocks.
        core::writeTextFile(krs, exchange::memoLine("bench") + "\n" + blockText(5000));
        prompter.file = QString::fromStdString(krs);
        gui::MainWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.load();
        window.resize(1200, 800);
        window.show();
        window.selectEntry(2);
        QApplication::processEvents();
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer tick;
        // A precise timer keeps the 10 ms ticks close to millisecond accuracy, so the gaps are
        // worth comparing.
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        auto* button = window.findChild<QPushButton*>("cmdInportLas");
        tick.start(10);
        clock.start();
        // click() runs the whole import before it returns. The ticker fires during it only when
        // the import itself lets the event loop run.
        const double tWindow = seconds([&] { button->click(); });
        // The stretch from the last tick to the end is counted as well. An import that never
        // yields is therefore charged its whole length.
        longest = std::max(longest, clock.elapsed() - last);
        tick.stop();
        std::printf("window import of 5,000 blocks into 20,000 sites: %.1f ms; longest event-loop stall: %lld ms\n",
                    tWindow * 1e3, static_cast<long long>(longest));
        // A value of 1.0 means the longest stall was exactly 100 ms.
        std::printf("ratio longest stall / 100 ms: %.2f (goal: at most 1)\n", longest / 100.0);
        window.hide();
    }
    fs::remove_all(folder);
    return 0;
}
