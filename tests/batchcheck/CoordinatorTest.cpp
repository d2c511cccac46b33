// The batch check's rules with a fake clock and launcher, and with real workers.
#include "batchcheck/Coordinator.h"
#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "core/WorkerJob.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <map>
#include <thread>

#include <gtest/gtest.h>

using namespace batchcheck;
using testing_support::TempFolder;

namespace {

struct FakeClock : Clock {
    int64_t now = 1'000'000;
    int64_t nowMs() override { return now; }
};

struct FakeLauncher : Launcher {
    std::vector<std::string> fieldTexts;
    bool start(const std::string& program, const std::string& fieldText) override {
        EXPECT_EQ(program.substr(program.size() - 12), "/Korvane.dll");
        fieldTexts.push_back(fieldText);
        return true;
    }
};

SiteRow site(int row, int32_t id, std::string cell9 = {}, bool confirmed = false, bool shown = true,
             std::string ref = "http://partner.example/links.html") {
    SiteRow r;
    r.row = row;
    r.linkId = id;
    r.linkRef = std::move(ref);
    r.shown = shown;
    r.confirmed = confirmed;
    r.linkTextCell = std::move(cell9);
    return r;
}

std::vector<int> rowsOf(const std::vector<SiteRow>& rows) {
    std::vector<int> out;
    for (const auto& r : rows) out.push_back(r.row);
    return out;
}

TEST(BatchRules, SelectionOfFullAndSimpleChecks) {
    SiteRow marked = site(6, 16, "リンク");
    marked.confirmMarked = true;
    const std::vector<SiteRow> rows = {
        site(1, 11),                                               // not checked yet
        site(2, 12, "私のサイト"),                                 // has a link text
        site(3, 13, "　　12日経過　申請日時：2006/01/01 9:05:07"), // request-age note
        site(4, 14, "", false, false),                             // hidden
        site(5, 15, "", false, true, ""),                          // no link-back URL
        marked,                                                    // disagreement marked on 確認
        site(7, 17, "none"),
    };
    EXPECT_EQ(rowsOf(selectRows(rows, true)), (std::vector<int>{1, 2, 3, 6, 7}));
    EXPECT_EQ(rowsOf(selectRows(rows, false)), (std::vector<int>{1, 3, 6}));
}

TEST(BatchRules, SettingsAndTexts) {
    for (auto [setting, slots] : std::vector<std::pair<std::string, int>>{
             {"", 1}, {"0", 1}, {"2", 3}, {"9", 10}, {"10", 1}, {"abc", 1}, {"-1", 1}})
        EXPECT_EQ(slotCount(setting), slots) << setting;
    EXPECT_FALSE(ownUrlAccepted(" http "));
    EXPECT_TRUE(ownUrlAccepted("http:"));
    EXPECT_EQ(ownUrlPrefill("  "), "http://");
    EXPECT_EQ(ownUrlPrefill(" http://me/ "), "http://me/");
    EXPECT_EQ(summaryText(10, 4, 65'500), "10件中 4件のリンクチェックが完了しました。\n1分5秒\n１件あたり：16.25秒");
    EXPECT_EQ(summaryText(3, 0, 999), "3件中 0件のリンクチェックが完了しました。\n0分0秒");
    EXPECT_TRUE(isNameMarker("#ST_…example/"));
    EXPECT_TRUE(isNameMarker("#SH_…x"));
    EXPECT_FALSE(isNameMarker("#B_banner"));
    EXPECT_EQ(confirmColour("", true), Colour::Cyan);
    EXPECT_EQ(confirmColour("", false), Colour::White);
    EXPECT_EQ(confirmColour("text", false), Colour::Yellow);
    EXPECT_EQ(confirmColour("text", true), Colour::White);
}

TEST(BatchRules, StoringChangesOnlyTheLinkText) {
    TempFolder dir;
    dir.installPrograms(false);
    dir.installDatabase();
    auto db = core::Database::open(dir.file("link.mdb"));
    db->prepare("INSERT INTO TSiteMaster (LinkID, GenreID, Checked, LinkText) VALUES (7, 3, -1, 'old')").run();
    storeLinkText(*db, "TSiteMaster", 7, "新しい'文字列");
    auto q = db->prepare("SELECT LinkText, Checked FROM TSiteMaster WHERE LinkID = 7");
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.text(0), "新しい'文字列");
    EXPECT_EQ(q.integer(1), -1);
}

class FakeRun : public ::testing::Test {
protected:
    FakeRun()
        : coordinator(dir.path(), clock, launcher,
                      Callbacks{[this](int row) { cleared.push_back(row); }, [this](int row) { started.push_back(row); },
                                [this](int32_t id, const std::string& text) { stored[id] = text; },
                                [this](const RowResult& r) { results.push_back(r); }}) {
        core::makeDir(dir.file("data"));
    }
    void answer(int32_t id, const std::string& text) {
        dir.write(core::resultFileName(std::to_string(id)), core::resultFileBytes(std::to_string(id), text));
    }

    TempFolder dir;
    FakeClock clock;
    FakeLauncher launcher;
    Coordinator coordinator;
    std::vector<int> cleared, started;
    std::map<int32_t, std::string> stored;
    std::vector<RowResult> results;
};

TEST_F(FakeRun, SlotsFillAsResultsArrive) {
    std::vector<SiteRow> rows;
    for (int i = 1; i <= 5; ++i) rows.push_back(site(i, 100 + i));
    coordinator.start(rows, false, "http://me.example/", slotCount("2"));
    EXPECT_TRUE(cleared.empty()) << "the simple check keeps column 9";
    EXPECT_TRUE(coordinator.tick());
    EXPECT_EQ(started, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(launcher.fieldTexts.at(0),
              "[ LinkID;101 ][ ValueURL;http://partner.example/links.html ][ SearchURL;http://me.example/ ]");

    answer(102, " 私のサイト ");
    EXPECT_TRUE(coordinator.tick());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].row, 2);
    EXPECT_EQ(results[0].cellText, "私のサイト");
    EXPECT_EQ(results[0].confirmColour, Colour::Yellow) << "found but not confirmed";
    EXPECT_EQ(results[0].scrollTop, -8);
    EXPECT_EQ(stored.at(102), "私のサイト");
    EXPECT_FALSE(dir.exists(core::resultFileName("102"))) << "a read result is deleted";
    coordinator.tick();
    EXPECT_EQ(started.size(), 4u) << "the freed slot takes the next row";

    // Nothing from the others: after 30 seconds each counts as no link found.
    clock.now += kGiveUpMs;
    answer(104, "#ST_…partner.example/");
    coordinator.tick();
    coordinator.tick();
    clock.now += kGiveUpMs;
    while (coordinator.tick()) clock.now += 1000;
    EXPECT_EQ(coordinator.finished(), 5);
    EXPECT_EQ(stored.at(101), "");
    for (const auto& r : results) {
        if (r.linkId == 104) {
            EXPECT_TRUE(r.nameMarker);
        } else if (r.linkId != 102) {
            EXPECT_EQ(r.cellText, "none");
            EXPECT_EQ(r.confirmColour, Colour::White);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("data/~retftpchk101.txt")));
}

TEST_F(FakeRun, FullCheckClearsTextsAndReadsNoLeftover) {
    answer(201, "an answer from an earlier check");
    coordinator.start({site(1, 201, "old text", true), site(2, 202, "", true, false)}, true, "http://me.example/", 1);
    EXPECT_EQ(cleared, (std::vector<int>{1, 2}));
    coordinator.tick();
    EXPECT_FALSE(dir.exists(core::resultFileName("201"))) << "deleted before the worker starts";
    EXPECT_TRUE(results.empty());
    answer(201, "");
    EXPECT_FALSE(coordinator.tick());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].cellText, "none");
    EXPECT_EQ(results[0].confirmColour, Colour::Cyan) << "confirmed, but no link found";
    EXPECT_EQ(coordinator.summary(), "2件中 1件のリンクチェックが完了しました。\n0分0秒\n１件あたり：0.00秒");
}

TEST_F(FakeRun, CancelLetsRunningJobsFinish) {
    std::vector<SiteRow> rows;
    for (int i = 1; i <= 6; ++i) rows.push_back(site(i, 300 + i));
    coordinator.start(rows, true, "http://me.example/", 2);
    coordinator.tick();
    coordinator.cancel();
    answer(301, "x");
    EXPECT_TRUE(coordinator.tick()) << "job 302 is still out";
    clock.now += 29'000;
    answer(302, "y");
    EXPECT_FALSE(coordinator.tick());
    EXPECT_EQ(started.size(), 2u);
    EXPECT_EQ(coordinator.finished(), 2);
    EXPECT_EQ(coordinator.summary(), "6件中 2件のリンクチェックが完了しました。\n0分29秒\n１件あたり：14.50秒");
}

// Real Korvane.dll processes against a loopback server that answers slowly.
TEST(BatchRealWorkers, AtMostSlotsWorkersAtOnceAndEveryRowAnswered) {
    TempFolder dir;
    dir.installPrograms(false);
    testing_support::LoopbackServer http;
    http.server().Get(R"(/p(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int n = std::stoi(req.matches[1]);
        res.set_content(n % 2 ? "<a href='http://me.example/'>相互" + std::to_string(n) + "</a>" : "<p>nothing</p>",
                        "text/html; charset=UTF-8");
    });
    http.start();

    SteadyClock clock;
    ProcessLauncher launcher;
    std::map<int32_t, std::string> stored;
    Coordinator c(dir.path(), clock, launcher,
                  Callbacks{{}, {}, [&](int32_t id, const std::string& t) { stored[id] = t; }, {}});
    std::vector<SiteRow> rows;
    for (int i = 1; i <= 8; ++i) rows.push_back(site(i, i, "", false, true, http.url("/p" + std::to_string(i))));
    c.start(rows, true, "http://me.example/", slotCount("2"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (c.tick() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));

    EXPECT_FALSE(c.running());
    EXPECT_EQ(c.finished(), 8);
    EXPECT_LE(http.maxConcurrent.load(), 3);
    EXPECT_GE(http.maxConcurrent.load(), 2) << "the slots do run side by side";
    EXPECT_EQ(http.requests.load(), 8);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(stored[i], i % 2 ? "相互" + std::to_string(i) : "") << i;
    for (int i = 0; i < 100 && launcher.unreaped() > 0; ++i) {
        launcher.reap();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(launcher.unreaped(), 0u) << "no zombies";
}

} // namespace
