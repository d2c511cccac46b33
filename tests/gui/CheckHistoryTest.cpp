// What the windows show of the check history: the 確認 cell's mark and tooltip, the site editor's
// list, and the history window's chart and its list of links lost since the run before.
#include "core/CheckHistory.h"
#include "core/Database.h"
#include "gui/App.h"
#include "gui/CheckHistoryWindow.h"
#include "gui/LinkProbe.h"
#include "gui/MainWindow.h"
#include "gui/SiteEditDialog.h"
#include "gui/SiteGridModel.h"
#include "support/Fixture.h"
#include "support/LoopbackServer.h"
#include "support/ProgramStart.h"
#include "support/ScriptedPrompter.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace gui;
using testing_support::TempFolder;

namespace {

// Each test gets the program started in its own temporary folder and that folder's link.mdb,
// holding genre 3 and four sites with ids 1 to 4. Each site is sorted by its id, is marked
// checked, and has a links page address built from its id the same way check() builds checkedUrl.
class CheckHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::startProgram(dir));
        db = core::Database::open(dir.file("link.mdb"));
        testing_support::addGenre(*db, "TGenreMaster", 3, "旅行", 10, "travel");
        for (long long id = 1; id <= 4; ++id) {
            testing_support::SiteSpec s;
            s.id = id;
            s.sort = id;
            s.name = "site" + std::to_string(id);
            s.linkRef = "http://p" + std::to_string(id) + ".example/links.html";
            s.checked = core::kJetTrue;
            testing_support::addSite(*db, "TSiteMaster", s);
        }
    }

    // Builds a batch record for site id in run run that matches the site's linkRef, with HTTP 200,
    // no redirect and robots.txt allowing the read, so any mark comes only from fields a test sets
    // afterwards. result is the link text found, and empty means none was found.
    core::CheckRecord check(long long id, long long run, const std::string& result) {
        core::CheckRecord r;
        r.linkId = id;
        r.runId = run;
        // The day of the month is the run number, so later runs sort later; the timestamp is well
        // formed only for runs 1 to 9.
        r.checkedAt = "2026-12-0" + std::to_string(run) + " 09:00:00";
        r.source = "batch";
        r.checkedUrl = "http://p" + std::to_string(id) + ".example/links.html";
        r.result = result;
        r.hasFacts = true;
        r.httpStatus = 200;
        r.finalUrl = r.checkedUrl;
        r.robotsTxt = core::CheckRecord::Robots::Allowed;
        return r;
    }

    // Three weekly runs: site 2 drops its link in the last, site 3 never had one, site 4 gets one;
    // site 1's link carries rel="nofollow" since the second run.
    void threeRuns() {
        // Runs 1 and 2 find links for sites 1 and 2, and run 3 for sites 1 and 4. That is two of
        // the four sites each run, the 50% shares the history window expects, and site 2 is the
        // one link lost between the last two runs.
        for (long long run = 1; run <= 3; ++run) {
            core::CheckRecord one = check(1, run, "うちのサイト");
            // Only runs 2 and 3 carry nofollow, so the site editor's newest row for site 1 shows ※
            // and its oldest shows none.
            if (run >= 2) one.rel = "nofollow";
            core::addCheckRecord(*db, one);
            core::addCheckRecord(*db, check(2, run, run < 3 ? "相互リンク" : ""));
            core::addCheckRecord(*db, check(3, run, ""));
            core::addCheckRecord(*db, check(4, run, run == 3 ? "リンク" : ""));
        }
    }

    TempFolder dir;
    testing_support::ScriptedPrompter prompts;
    std::unique_ptr<core::Database> db;
};

} // namespace

TEST_F(CheckHistoryTest, TheConfirmationCellMarksAFoundLinkThatNeedsAttention) {
    threeRuns();
    // A redirect elsewhere on a found link, and a noindex page where nothing was found (no mark).
    core::CheckRecord moved = check(4, 0, "リンク");
    // One redirect to another host on a found link is what the test expects to turn site 4's cell
    // into ○※ with a tooltip naming that host.
    moved.redirects = 1;
    moved.finalUrl = "http://elsewhere.example/";
    core::addCheckRecord(*db, moved);
    core::CheckRecord hidden = check(3, 0, "");
    hidden.noindex = true;
    core::addCheckRecord(*db, hidden);

    MainWindow* window = new MainWindow;
    window->load();
    auto* list = window->findChild<QListWidget*>("lstGenreTitle");
    // Row 2 is the first genre entry, after the two fixed ones (see GenreEntryListTest);
    // listSelected is called directly because the list's own moves choose nothing.
    list->setCurrentRow(2);
    window->listSelected();
    SiteGridModel* model = window->model();
    ASSERT_EQ(model->rowCount(), 4);
    // Site 2 lost its link in the last run and site 3 was marked noindex with nothing found, yet
    // both show a plain ○ with no tooltip; in these cases ※ comes only with a found link that has
    // nofollow or was redirected elsewhere.
    const struct {
        long long id;
        QString cell;
        QString tip;
    } cases[] = {
        {1, "○※", "リンクに rel=\"nofollow\" が付いています（検索エンジンには評価されません）"},
        {2, "○", ""},
        {3, "○", ""},
        {4, "○※", "別のホストへ転送されています（elsewhere.example）"},
    };
    for (const auto& c : cases) {
        const int row = model->findRow(c.id);
        EXPECT_EQ(model->cellText(row, SiteGridModel::ColChecked), c.cell) << c.id;
        EXPECT_EQ(model->data(model->index(row, SiteGridModel::ColChecked), Qt::ToolTipRole).toString(), c.tip) << c.id;
    }
    delete window;
}

TEST_F(CheckHistoryTest, TheSiteEditorListsTheSitesChecksNewestFirst) {
    threeRuns();
    // The editor for site 1 lists its three records newest first, so row 0 is run 3. Column 1
    // holds the text found, column 2 the HTTP status and column 3 the ※ mark.
    SiteEditDialog editor(1);
    auto* history = editor.findChild<QTableWidget*>("lstCheckHistory");
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->rowCount(), 3);
    EXPECT_EQ(history->item(0, 0)->text().toStdString(), core::displayDateTime("2026-12-03 09:00:00"));
    EXPECT_EQ(history->item(0, 1)->text(), "うちのサイト");
    EXPECT_EQ(history->item(0, 2)->text(), "200");
    EXPECT_EQ(history->item(0, 3)->text(), "※");
    EXPECT_EQ(history->item(2, 3)->text(), "") << "the first run's link had no rel";
    EXPECT_FALSE(history->item(0, 1)->toolTip().isEmpty());

    SiteEditDialog unchecked(-1);
    EXPECT_EQ(unchecked.findChild<QTableWidget*>("lstCheckHistory")->rowCount(), 0);
}

TEST_F(CheckHistoryTest, TheHistoryWindowShowsEachRunsShareAndTheLinksLost) {
    threeRuns();
    CheckHistoryWindow window;
    // Each of the three runs found links for two of the four sites, hence 50 each.
    EXPECT_EQ(window.shares(), (std::vector<double>{50.0, 50.0, 50.0}));
    QTableWidget* lost = window.lostList();
    // Only site 2 was found in run 2 and not in run 3; site 3 was never found and site 4 was found
    // for the first time, so neither is lost. Column 3 holds the link text of the run before.
    ASSERT_EQ(lost->rowCount(), 1);
    EXPECT_EQ(lost->item(0, 0)->text(), "2");
    EXPECT_EQ(lost->item(0, 1)->text(), "site2");
    EXPECT_EQ(lost->item(0, 3)->text(), "相互リンク");

    // The site opens in the site editor.
    QString opened;
    // Queued before openSite starts its modal editor, this runs inside that editor's event loop,
    // records its title and site id, and rejects it so openSite returns; if no modal
    // SiteEditDialog appears, opened stays empty.
    QTimer::singleShot(0, [&] {
        if (auto* editor = qobject_cast<SiteEditDialog*>(QApplication::activeModalWidget())) {
            opened = editor->windowTitle() + " " + QString::number(editor->siteId());
            editor->reject();
        }
    });
    window.openSite(0);
    EXPECT_EQ(opened, "サイトデータの編集 2");
    EXPECT_TRUE(window.sitesEdited());
}

TEST_F(CheckHistoryTest, TheSiteEditorsProbeAddsACheckToTheHistory) {
    testing_support::LoopbackServer server;
    server.server().Get("/links.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><a href='http://me.example/'>私のサイト</a></body></html>", "text/html; charset=utf-8");
    });
    server.server().set_keep_alive_max_count(1);
    server.start();
    SiteEditDialog editor(2);
    editor.show();
    editor.findChild<QLineEdit*>("txtSiteData(2)")->setText(QString::fromStdString(server.url("/links.html")));
    editor.findChild<QLineEdit*>("txtMyURL")->setText("http://me.example/");
    auto* probe = editor.findChild<LinkProbe*>();
    ASSERT_NE(probe, nullptr);
    // The spy exists before the click, so a quick finished signal is not missed.
    QSignalSpy done(probe, &LinkProbe::finished);
    editor.findChild<QPushButton*>("cmdGetLinkText")->click();
    ASSERT_TRUE(done.wait(20000));
    // Site 2 had no records before the probe, so exactly one is expected, marked as from the probe
    // rather than a batch, with the page's own address as checkedUrl.
    const auto history = core::siteHistory(*db, 0, 2);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].source, "probe");
    EXPECT_EQ(history[0].result, "私のサイト");
    EXPECT_EQ(history[0].colour, "");
    EXPECT_EQ(history[0].checkedUrl, server.url("/links.html"));
    EXPECT_EQ(editor.findChild<QTableWidget*>("lstCheckHistory")->rowCount(), 1);
    prompts.answer(Answer::Yes); // leave without saving the address typed for the probe
    editor.reject();
}

// Two checks on one day are two bars, each labelled.
TEST_F(CheckHistoryTest, TheChartHasABarForEveryRunEvenOnTheSameDay) {
    for (long long run = 1; run <= 2; ++run) {
        core::CheckRecord r = check(1, run, run == 1 ? "うちのサイト" : "");
        r.checkedAt = run == 1 ? "2026-12-05 09:00:00" : "2026-12-05 18:30:00";
        core::addCheckRecord(*db, r);
    }
    CheckHistoryWindow window;
    auto* view = window.findChild<QChartView*>();
    ASSERT_NE(view, nullptr);
    const auto axes = view->chart()->axes(Qt::Horizontal);
    ASSERT_EQ(axes.size(), 1);
    auto* x = qobject_cast<QBarCategoryAxis*>(axes.front());
    ASSERT_NE(x, nullptr);
    // The labels carry the time of day, so two runs on one day become two distinct categories
    // rather than one.
    EXPECT_EQ(x->categories(), (QStringList{"12/5 9:00", "12/5 18:30"}));
    auto* bars = qobject_cast<QBarSeries*>(view->chart()->series().front());
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->barSets().front()->count(), 2);
}

// A page read roughly is said wherever the check shows: the 確認 cell's mark and tooltip (with a
// link found or not), the site editor's row instead of a plain 見つかりません, and the history
// window's row of a link the last run did not find.
TEST_F(CheckHistoryTest, APageReadRoughlyIsSaidInTheGridTheEditorAndTheLostList) {
    threeRuns();
    // The fourth run reads the pages of sites 1 and 4 roughly: 1's link is found, 4's is not.
    for (long long id : {1, 4}) {
        core::CheckRecord r = check(id, 4, id == 1 ? "うちのサイト" : "");
        r.rough = true;
        core::addCheckRecord(*db, r);
    }
    core::addCheckRecord(*db, check(2, 4, ""));
    core::addCheckRecord(*db, check(3, 4, ""));
    const QString note = core::kRoughReadNote;

    MainWindow* window = new MainWindow;
    window->load();
    auto* list = window->findChild<QListWidget*>("lstGenreTitle");
    list->setCurrentRow(2);
    window->listSelected();
    SiteGridModel* model = window->model();
    // Site 1's nofollow tooltip from threeRuns gives way to the rough-read note, and site 4 gets ※
    // and the note although its link was not found.
    const struct {
        long long id;
        QString cell;
        QString tip;
    } cases[] = {
        {1, "○※", note},
        {2, "○", ""},
        {3, "○", ""},
        {4, "○※", note},
    };
    for (const auto& c : cases) {
        const int row = model->findRow(c.id);
        EXPECT_EQ(model->cellText(row, SiteGridModel::ColChecked), c.cell) << c.id;
        EXPECT_EQ(model->data(model->index(row, SiteGridModel::ColChecked), Qt::ToolTipRole).toString(), c.tip) << c.id;
    }
    delete window;

    SiteEditDialog editor(4);
    auto* history = editor.findChild<QTableWidget*>("lstCheckHistory");
    // Four rows, runs 4 down to 1. Only run 4's row, the rough read, adds the note to 見つかりません and
    // gets ※; run 2, read in full, shows the plain text.
    ASSERT_EQ(history->rowCount(), 4);
    EXPECT_EQ(history->item(0, 1)->text(), "見つかりません（簡易な読み取り）");
    EXPECT_EQ(history->item(0, 1)->toolTip(), note);
    EXPECT_EQ(history->item(0, 3)->text(), "※");
    EXPECT_EQ(history->item(1, 1)->text(), "リンク");
    EXPECT_EQ(history->item(2, 1)->text(), "見つかりません") << "a page read in full";

    CheckHistoryWindow historyWindow;
    QTableWidget* lost = historyWindow.lostList();
    // Between runs 3 and 4, only site 4 lost its link: site 1 was found in both and site 2 in
    // neither. The site's name gains " ※" and the note as its tooltip.
    ASSERT_EQ(lost->rowCount(), 1);
    EXPECT_EQ(lost->item(0, 0)->text(), "4");
    EXPECT_EQ(lost->item(0, 1)->text(), "site4 ※");
    EXPECT_EQ(lost->item(0, 1)->toolTip(), note);
    EXPECT_EQ(lost->item(0, 3)->text(), "リンク");
}
