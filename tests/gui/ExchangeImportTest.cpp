// The krs import's questions and the steps it gives its window, driven without a window.
#include "core/TextCodec.h"
#include "exchange/ExchangeFile.h"
#include "gui/App.h"
#include "gui/ExchangeImport.h"
#include "support/Fixture.h"
#include "support/ProgramStart.h"
#include "support/ScriptedPrompter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace gui;

namespace {

// Each test imports two.krs, written from sites 1 and 2 in mode 0, into a site table emptied right
// after, so every row counted later came from the import. The DELETE assumes mode 0's site table
// is TSiteMaster. Genres 3 and 4 exist as targets.
class ExchangeImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::startProgram(dir));
        app().mode = core::ModeContext::forMode(0);
        db = core::Database::open(dir.file("link.mdb"));
        testing_support::addGenre(*db, app().mode.genreTable, 3, "旅行", 20);
        testing_support::addGenre(*db, app().mode.genreTable, 4, "料理", 30);
        for (long long id : {1, 2}) {
            testing_support::SiteSpec s;
            s.id = id;
            s.name = "site" + std::to_string(id);
            s.url = "http://site" + std::to_string(id) + ".jp/";
            testing_support::addSite(*db, app().mode.siteTable, s);
        }
        ASSERT_TRUE(exchange::writeExchangeFile(dir.file("two.krs"), "メモ", *db, app().mode, {1, 2}));
        db->exec("DELETE FROM TSiteMaster");
        // The steps only log to done: the window's locking and unlocking, each progress report as
        // n/total, and the relisting with the site count at that moment. This way both the order
        // of calls and whether the sites were already stored can be checked.
        steps.importing = [this](bool on) { done.push_back(on ? "locked" : "unlocked"); };
        steps.progress = [this](size_t n, size_t total) {
            done.push_back("progress " + std::to_string(n) + "/" + std::to_string(total));
        };
        steps.imported = [this] {
            done.push_back("imported " + std::to_string(db->scalar("SELECT count(*) FROM TSiteMaster")));
        };
    }
    // entry is the genre list's text, a genre name and id joined by "_".
    void run(const QString& entry) { importExchangeFile(*db, app().mode, app().folder, entry, steps); }

    testing_support::TempFolder dir;
    testing_support::ScriptedPrompter prompts;
    std::unique_ptr<core::Database> db;
    ExchangeImportSteps steps;
    std::vector<std::string> done;
};

} // namespace

TEST_F(ExchangeImportTest, ImportsIntoTheChosenGenreWithTheWindowLockedMeanwhile) {
    // Answers are used in order: the file box first, then Yes to go ahead.
    prompts.answerFile(QString::fromStdString(dir.file("two.krs"))).answer(Answer::Yes);
    run("料理_4");
    ASSERT_GE(done.size(), 3u);
    EXPECT_EQ(done.front(), "locked");
    // The window is unlocked after the last progress report and before it is listed again.
    EXPECT_EQ(done[done.size() - 3], "progress 2/2");
    EXPECT_EQ(done[done.size() - 2], "unlocked");
    EXPECT_EQ(done.back(), "imported 2") << "listed again once the sites are in";
    EXPECT_EQ(prompts.last().title, "インポート完了");
    EXPECT_EQ(db->scalar("SELECT count(*) FROM TSiteMaster WHERE GenreID = 4"), 2);
}

TEST_F(ExchangeImportTest, EveryRefusalSaysWhyAndLeavesTheWindowAlone) {
    dir.write("empty.krs", "nothing of ours here");
    struct Case {
        const char* what;
        QString entry;
        std::optional<QString> file; // the file box's answer; none when it must not open
        std::optional<Answer> goAhead;
        QString lastTitle;
    };
    const QString missing = QString::fromStdString(dir.file("missing.krs"));
    // A QString() file answer cancels the box, and missing.krs is never written. Each case must
    // end on a message box with its own title and leave done empty, so no refusal locks the
    // window.
    for (const Case& c : {Case{"no genre chosen", "", std::nullopt, std::nullopt, "ジャンルが選択されていません。"},
                          Case{"file box cancelled", "旅行_3", QString(), std::nullopt, "krs形式のインポート"},
                          Case{"unreadable", "旅行_3", missing, std::nullopt, "ファイルを読み込めません。"},
                          Case{"no site blocks", "旅行_3", QString::fromStdString(dir.file("empty.krs")), std::nullopt,
                               "ソラノワデータがありません。"},
                          Case{"go-ahead refused", "旅行_3", QString::fromStdString(dir.file("two.krs")), Answer::No,
                               "ソラノワのインポート"}}) {
        // done is not cleared between cases, so a case that logs a step also fails every case
        // after it.
        prompts.clear();
        if (c.file) prompts.answerFile(*c.file);
        if (c.goAhead) prompts.answer(*c.goAhead);
        run(c.entry);
        ASSERT_FALSE(prompts.boxes().empty()) << c.what;
        EXPECT_EQ(prompts.last().title, c.lastTitle) << c.what;
        EXPECT_TRUE(done.empty()) << c.what;
        EXPECT_EQ(db->scalar("SELECT count(*) FROM TSiteMaster"), 0) << c.what;
    }
}

TEST_F(ExchangeImportTest, ADatabaseErrorStillUnlocksTheWindow) {
    // Dropping the table makes the import throw core::DbError after the window is locked;
    // unlocking must still be the last step.
    db->exec("DROP TABLE TSiteMaster");
    prompts.answerFile(QString::fromStdString(dir.file("two.krs"))).answer(Answer::Yes);
    EXPECT_THROW(run("旅行_3"), core::DbError);
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.front(), "locked");
    EXPECT_EQ(done.back(), "unlocked");
}
