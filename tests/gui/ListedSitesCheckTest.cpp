// The batch check of the listed sites, driven without a window: a grid model filled from a
// fixture database, workers that answer when the test says so.
#include "batchcheck/Coordinator.h"
#include "core/IniFile.h"
#include "core/TextCodec.h"
#include "core/WorkerJob.h"
#include "gui/App.h"
#include "gui/ListedSitesCheck.h"
#include "gui/SiteGridModel.h"
#include "sites/SiteListing.h"
#include "support/Fixture.h"
#include "support/HeldWorkers.h"
#include "support/ProgramStart.h"
#include "support/ScriptedPrompter.h"
#include "support/TempFolder.h"

#include <QSignalSpy>
#include <QTest>

#include <filesystem>

#include <gtest/gtest.h>

using namespace gui;

namespace {

// A ceiling only a hang reaches, on a loaded machine too.
constexpr int kCheckEnds = 60000;

using testing_support::HeldWorkers;
using testing_support::StillClock;

class ListedSitesCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::startProgram(dir));
        // The mode must be set before addGenre, which writes into the mode's genre table.
        app().mode = core::ModeContext::forMode(0);
        db = core::Database::open(dir.file("link.mdb"));
        // Every partner below goes into genre 3, named 旅行, with sort value 20.
        testing_support::addGenre(*db, app().mode.genreTable, 3, "旅行", 20);
    }
    void addPartner(long long id, const std::string& oldText = "", long long checked = core::kJetFalse) {
        testing_support::SiteSpec s;
        s.id = id;
        s.genre = 3;
        s.sort = id;
        s.name = "site" + std::to_string(id);
        s.linkRef = "http://partner" + std::to_string(id) + "/";
        s.linkText = oldText;
        s.checked = checked;
        testing_support::addSite(*db, app().mode.siteTable, s);
    }
    void list() {
        // Fills the grid from genre 3 using today's date and the request-age interval, and
        // replaces all of the model's rows.
        sites::GridFill fill = sites::fillGrid(*db, sites::genreQuery(app().mode, 3), app().settings.sinseiInterval,
                                               core::todayIsoDate());
        model.setRows(std::move(fill.rows), app().settings.sinseiColors);
    }
    // The check's drivers are handed over; the returned workers stay the test's to answer.
    HeldWorkers* drive(ListedSitesCheck& check) {
        auto held = std::make_unique<HeldWorkers>();
        // Results are written into the temporary folder the test reads. The check takes ownership
        // of both drivers, so w stays valid only while check lives.
        held->folder = dir.path();
        HeldWorkers* w = held.get();
        check.setDrivers(std::make_unique<StillClock>(), std::move(held));
        return w;
    }
    // Looks the site up by id, not by row, so the cell follows the site when the grid is listed
    // again.
    QString linkText(long long id) { return model.cellText(model.findRow(id), SiteGridModel::ColLinkText); }

    testing_support::TempFolder dir;
    testing_support::ScriptedPrompter prompts;
    std::unique_ptr<core::Database> db;
    SiteGridModel model;
};

} // namespace

TEST_F(ListedSitesCheckTest, ResultsLandOnTheirSitesRowsWhereverTheGridListsThemNow) {
    for (long long id = 1; id <= 3; ++id) addPartner(id);
    list();
    ListedSitesCheck check(model, {});
    HeldWorkers* w = drive(check);
    QSignalSpy followed(&check, &ListedSitesCheck::rowChecked);
    QSignalSpy ended(&check, &ListedSitesCheck::ended);
    // The 3 lets three sites run at once, so all three start together. false asks for a simple
    // check.
    check.start(*db, app().mode, app().folder, "http://me.example/", 3, false);
    ASSERT_EQ(w->started, (std::vector<std::string>{"1", "2", "3"}));
    // Each started site's link-text cell shows the progress text until its answer is read.
    for (long long id = 1; id <= 3; ++id) EXPECT_EQ(linkText(id).toStdString(), batchcheck::kProgressText) << id;

    // Listed again the other way round: site 1 is on the last row now.
    std::vector<sites::GridRow> rows = model.rows();
    // Reversed and set again, so site 1 moves from row 0 to row 2 while its check is still open.
    std::reverse(rows.begin(), rows.end());
    model.setRows(std::move(rows), app().settings.sinseiColors);
    ASSERT_EQ(model.findRow(1), 2);
    w->answer("1", "リンク集");
    // tick() makes the check read the answers now, so the result can be checked before the check's
    // own timer would read them.
    check.running()->tick();
    EXPECT_EQ(model.cellText(2, SiteGridModel::ColLinkText), "リンク集");
    // An unconfirmed site whose answer found a link is coloured yellow in the Checked column.
    EXPECT_EQ(model.cellBackground(2, SiteGridModel::ColChecked), QColor(255, 255, 0)) << "unconfirmed, found";
    ASSERT_EQ(followed.count(), 1);
    // rowChecked carries the row where the site is now, 2, not row 0 where it started.
    EXPECT_EQ(followed.at(0).at(0).toInt(), 2);

    // An empty answer is shown as "none". A "#ST_" name marker colours the link-text cell yellow.
    w->answer("2", "");
    w->answer("3", "#ST_…/x.html");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, kCheckEnds));
    EXPECT_FALSE(check.running());
    EXPECT_EQ(linkText(2), "none");
    EXPECT_EQ(model.cellBackground(model.findRow(3), SiteGridModel::ColLinkText), QColor(255, 255, 0));
    // The summary starts with "3 of 3 done", because every started site answered.
    EXPECT_TRUE(ended.at(0).at(0).toString().startsWith("3件中 3件のリンクチェックが完了しました。\n"));
    // The second argument is false because no answer was lost.
    EXPECT_FALSE(ended.at(0).at(1).toBool()) << "nothing lost";
}

// A full check asks every site with a partner page again and clears what the rows showed; a simple
// one asks only the sites without a link text.
TEST_F(ListedSitesCheckTest, FullAndSimpleChecksPickTheirSites) {
    // Site 1 has a link text and is confirmed. A full check asks it again and shows the progress
    // text on its row; a simple check leaves "前回" on it.
    addPartner(1, "前回", core::kJetTrue); // confirmed, and the last check agreed
    addPartner(2);
    struct Case {
        bool full;
        std::vector<std::string> started;
        QString siteOneShows;
    };
    // Per case: the full check starts sites 1 and 2, the simple one starts only 2.
    for (const Case& c : {Case{true, {"1", "2"}, QString(batchcheck::kProgressText)}, Case{false, {"2"}, "前回"}}) {
        list();
        ListedSitesCheck check(model, {});
        HeldWorkers* w = drive(check);
        QSignalSpy ended(&check, &ListedSitesCheck::ended);
        check.start(*db, app().mode, app().folder, "http://me.example/", 2, c.full);
        EXPECT_EQ(w->started, c.started) << c.full;
        EXPECT_EQ(linkText(1), c.siteOneShows) << c.full;
        for (const std::string& id : w->started) w->answer(id, "相互");
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, kCheckEnds)) << c.full;
        // Puts back the stored texts that the answers overwrote, so the second case starts from
        // the same data after list().
        db->exec("UPDATE TSiteMaster SET LinkText = '前回' WHERE LinkID = 1");
        db->exec("UPDATE TSiteMaster SET LinkText = '' WHERE LinkID = 2");
    }
}

TEST_F(ListedSitesCheckTest, TheSummaryWaitsUntilNothingIsBeingAnswered) {
    addPartner(1);
    list();
    int asked = 0;
    // Busy the first two times the end looks: it must look again rather than end.
    ListedSitesCheck check(model, [&] { return ++asked < 3; });
    HeldWorkers* w = drive(check);
    QSignalSpy ended(&check, &ListedSitesCheck::ended);
    check.start(*db, app().mode, app().folder, "http://me.example/", 1, false);
    w->answer("1", "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, kCheckEnds));
    EXPECT_EQ(asked, 3);
}

TEST_F(ListedSitesCheckTest, AStopAnsweredYesEndsTheCheckAfterItsRunningSite) {
    for (long long id = 1; id <= 3; ++id) addPartner(id);
    list();
    ListedSitesCheck check(model, {});
    HeldWorkers* w = drive(check);
    QSignalSpy ended(&check, &ListedSitesCheck::ended);
    // One site at a time out of three, so only site 1 has started.
    check.start(*db, app().mode, app().folder, "http://me.example/", 1, false);
    ASSERT_EQ(w->started.size(), 1u);

    // Under the question the running site answers, and nothing new starts.
    prompts.whileNextBoxOpen([&] {
        w->answer("1", "");
        EXPECT_TRUE(QTest::qWaitFor([&] { return check.running()->finishedJobs() == 1; }, kCheckEnds));
    });
    prompts.answer(Answer::No);
    check.offerToStop();
    EXPECT_EQ(prompts.last().title, "リンクチェック");
    // No lets the check go on, so site 2 starts once the question closes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->started.size() == 2; }, kCheckEnds)) << "No lets it go on";

    prompts.answer(Answer::Yes);
    // Yes stops the check after site 2, the site now running. Site 3 never starts and the summary
    // counts 2 of 3.
    check.offerToStop();
    w->answer("2", "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, kCheckEnds));
    EXPECT_EQ(w->started.size(), 2u);
    EXPECT_TRUE(ended.at(0).at(0).toString().startsWith("3件中 2件のリンクチェックが完了しました。"));
}

TEST_F(ListedSitesCheckTest, StartsOnlyWithAUsableFolderAndAnAcceptedAddress) {
    addPartner(1);
    list();
    const std::string ini = app().settings.iniPath;
    struct Case {
        const char* what;
        bool folderTakesFiles;
        std::optional<QString> address;
        bool starts;
    };
    // Cases in order: the folder is blocked, then the address box is cancelled, then " htt " is
    // too short once trimmed, then a real address that starts the check.
    for (const Case& c : {Case{"no work folder", false, QString("http://me.example/"), false},
                          Case{"cancelled", true, std::nullopt, false},
                          Case{"too short", true, QString(" htt "), false},
                          Case{"accepted", true, QString("http://me.example/"), true}}) {
        if (!c.folderTakesFiles) {
            // A file named data stands where the work folder should be, so the folder takes no
            // file.
            std::filesystem::remove_all(dir.file("data"));
            dir.write("data", "x");
        }
        ListedSitesCheck check(model, {});
        HeldWorkers* w = drive(check);
        prompts.clear();
        // An address answer is queued only when the folder is usable, because a blocked folder
        // ends the flow before the address box.
        if (c.folderTakesFiles) prompts.answerInput(c.address);
        // No answers the full-or-simple question, which picks the simple check.
        if (c.starts) prompts.answer(Answer::No);
        // "-" shows that the callback never ran; a started check replaces it with the started list
        // of that moment.
        std::vector<std::string> startedWhenTold{"-"};
        const bool started = check.askAndStart(*db, app().mode, app().folder, ini, 1, [&] { startedWhenTold = w->started; });
        EXPECT_EQ(started, c.starts) << c.what;
        EXPECT_EQ(check.running() != nullptr, c.starts) << c.what;
        // Exactly one error box is shown. The folder is then rebuilt, so the next case starts with
        // a usable one.
        if (!c.folderTakesFiles) {
            ASSERT_EQ(prompts.boxes().size(), 1u) << "nothing asked after the folder's box";
            EXPECT_EQ(prompts.last().icon, Icon::Error);
            std::filesystem::remove(dir.file("data"));
            std::filesystem::create_directory(dir.file("data"));
        }
        if (c.starts) {
            // The callback ran before the first site started, which is why its copy of started is
            // empty.
            EXPECT_TRUE(startedWhenTold.empty()) << "told before the first site started";
            EXPECT_EQ(w->started, (std::vector<std::string>{"1"}));
            // The accepted address is stored for next time in the SerchURL key of the program's
            // ini file.
            EXPECT_EQ(core::readSetting(ini, "Vorlick_Section", "SerchURL", 4096), "http://me.example/");
            QSignalSpy ended(&check, &ListedSitesCheck::ended);
            w->answer("1", "");
            ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, kCheckEnds));
        } else {
            EXPECT_EQ(startedWhenTold, (std::vector<std::string>{"-"})) << c.what;
        }
    }
}
