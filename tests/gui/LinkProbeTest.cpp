#include "gui/App.h"
#include "gui/LinkProbe.h"
#include "support/LoopbackServer.h"
#include "support/ProgramStart.h"
#include "support/ScriptedPrompter.h"
#include "support/TempFolder.h"

#include "core/IniFile.h"
#include "core/TextCodec.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

using namespace gui;
using testing_support::ScriptedPrompter;
using testing_support::TempFolder;

namespace {

class LinkProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::startProgram(dir));
        server.server().Get("/both.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body><a href='http://me.example/'><img src='b.gif' alt='バナー'></a>"
                            "<p><a href='http://me.example/links/'>私のサイト</a></body></html>",
                            "text/html; charset=utf-8");
        });
        server.server().Get("/none.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body><a href='http://other.example/'>他</a></body></html>", "text/html");
        });
        server.server().Get("/name.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body><a href='http://elsewhere.example/path/to/the/partner/page.html'>My Site Name</a></body></html>",
                            "text/html");
        });
        server.server().set_keep_alive_max_count(1); // the browser keeps connections; let the server end at once
        server.start();
        owner.resize(600, 400);
        owner.show();
        box = new QLineEdit(&owner);
        probe = new LinkProbe(&owner, box);
    }
    bool runTo(const std::string& path, const QString& own = "http://me.example/") {
        QSignalSpy done(probe, &LinkProbe::finished);
        if (!probe->start(own, QString::fromStdString(server.url(path)))) return false;
        EXPECT_TRUE(probe->running());
        return done.wait(20000);
    }

    TempFolder dir;
    ScriptedPrompter prompts;
    testing_support::LoopbackServer server;
    QWidget owner;
    QLineEdit* box = nullptr;
    LinkProbe* probe = nullptr;
};

} // namespace

TEST_F(LinkProbeTest, TextLinkWinsAndBothAreListed) {
    ASSERT_TRUE(runTo("/both.html"));
    EXPECT_EQ(box->text(), "私のサイト");
    EXPECT_EQ(prompts.last().title, "発見！");
    EXPECT_EQ(prompts.last().text, "リンクが見つかりました。\n\n#B_バナー\n私のサイト");
    EXPECT_FALSE(probe->running());
    EXPECT_EQ(core::readSetting(dir.file("data.ini"), "Vorlick_Section", "SerchURL", 4096), "http://me.example/");
}

TEST_F(LinkProbeTest, NothingFoundEmptiesTheBox) {
    box->setText("old");
    ASSERT_TRUE(runTo("/none.html"));
    EXPECT_EQ(box->text(), "");
    EXPECT_EQ(prompts.last().title, "見つかりません。");
    EXPECT_EQ(prompts.last().text, "このページには、\nhttp://me.example/\nを含むリンクは見つかりませんでした。");
}

TEST_F(LinkProbeTest, OwnSiteNameGivesANameMarker) {
    dir.write("LCSiteNames.txt", core::toCp932("Site Name\r\n"));
    ASSERT_TRUE(runTo("/name.html"));
    EXPECT_EQ(box->text(), "#ST_…/path/to/the/partner/page.html");
    EXPECT_EQ(prompts.last().text, "リンクが見つかりました。\n#ST_…/path/to/the/partner/page.html");
}

TEST_F(LinkProbeTest, RefusesShortOwnUrlsAndMissingLinkBackUrls) {
    EXPECT_FALSE(probe->start("http", QString::fromStdString(server.url("/none.html"))));
    EXPECT_EQ(prompts.last().title, "確認");
    EXPECT_EQ(prompts.last().text, "自分のサイトのURLを入力が入力されていません。");
    EXPECT_FALSE(probe->start("http:", "ftp://x/"));
    EXPECT_EQ(prompts.last().title, "チェック先URL不明");
    EXPECT_EQ(prompts.last().text, "リンク元URLが入力されていません。\nチェック対象は「リンク元URL」です。");
}
