// Next free ID over a collection of 20,000 sites: computed inside the engine, against the walk
// over every row read into the program. Prints both times and their ratio.
#include "core/Database.h"
#include "core/Schema.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

// Returns the mean time of one call over repeat calls.
double seconds(auto fn, int repeat) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < repeat; ++i) fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / repeat;
}

} // namespace

int main() {
    const std::string path = std::filesystem::temp_directory_path() / ("korvane-bench-" + std::to_string(getpid()) + ".mdb");
    {
        auto db = core::Database::create(path);
        core::createMultiPageObjects(*db);
        core::runSchemaCheck(*db);
        db->exec("BEGIN");
        // LinkIDs run from 1 to 20,000 with no gap, so both methods should answer 20,001.
        auto ins = db->prepare("INSERT INTO TSiteMaster (LinkID, GenreID, SiteURL, Sort) VALUES (?1, 3, ?2, ?1)");
        for (int i = 1; i <= 20000; ++i) {
            ins.bind(1, i).bind(2, "http://site" + std::to_string(i) + ".example/").run();
            ins.reset();
        }
        db->exec("COMMIT");
    }
    auto db = core::Database::open(path);
    int inEngine = 0, walked = 0;
    double tEngine = seconds([&] { inEngine = core::nextFreeId(*db, "TSiteMaster", "LinkID"); }, 20);
    double tWalk = seconds(
        [&] {
            // The walk reads column 0 of SELECT * as the ID and goes through the rows in ID order.
            // It stops at the first row that does not follow its predecessor.
            auto st = db->prepare("SELECT * FROM TSiteMaster ORDER BY LinkID");
            long long counter = 0;
            walked = 0;
            while (st.step()) {
                long long v = st.integer(0);
                if (v != counter + 1) {
                    walked = static_cast<int>(v - 1);
                    break;
                }
                counter = v;
            }
            // walked stays 0 when no gap is found. It then becomes counter + 1: 20,001 here, or 1
            // for an empty table.
            if (!walked) walked = static_cast<int>(counter + 1);
        },
        20);
    std::printf("next free ID of 20,000 sites: %.3f ms in the engine, %.3f ms reading every row (%s)\n",
                tEngine * 1e3, tWalk * 1e3, inEngine == walked ? "same result" : "RESULTS DIFFER");
    std::printf("ratio engine / row walk: %.2f\n", tEngine / tWalk);
    std::filesystem::remove(path);
    // Exits 1 when the two methods disagree, whatever the times.
    return inEngine == walked ? 0 : 1;
}
