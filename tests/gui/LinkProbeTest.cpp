/*
 * Drives LinkProbe against pages that a loopback HTTP server serves, and checks three results: the
 * text it leaves in the line edit, the result box the scripted prompter records, and the own URL
 * it stores in data.ini. The first fixture starts the program in a temporary folder, registers
 * every page before starting the server, and then builds the owner window, the box and the probe.
 * runTo starts one probe run and waits for its finished signal. The second fixture leaves the
 * routes, the prompter and the probe to each test. A test can then slow the first box or hold a
 * resource back, which exercises the 5-second mark, the time-out and the Panel mode.
 */
#include "gui/App.h"
#include "gui/LinkProbe.h"
#include "gui/WebView.h"
#include "support/LoopbackServer.h"
#include "support/ProgramStart.h"
#include "support/ScriptedPrompter.h"
#include "support/TempFolder.h"

#include "core/IniFile.h"
#include "core/TextCodec.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

using namespace gui;
using testing_support::ScriptedPrompter;
using testing_support::TempFolder;

namespace {

class LinkProbeTest : public ::testing::Test {
protected:
    // Routes are added before server.start() is called. The box and the probe are children of
    // owner, so Qt deletes them together with owner; no fixture field deletes them itself.
    void SetUp() override {
        // When the program cannot start in the folder, the ASSERT ends SetUp here, and no route,
        // window or probe is made.
        ASSERT_TRUE(testing_support::startProgram(dir));
        server.server().Get("/both.html", [](const httplib::Request&, httplib::Response& res) {
            // Has one image link and one text link to the own URL. The test can then see both
            // listed and see which of them ends up in the box.
            res.set_content("<html><body><a href='http://me.example/'><img src='b.gif' alt='バナー'></a>"
                            "<p><a href='http://me.example/links/'>私のサイト</a></body></html>",
                            "text/html; charset=utf-8");
        });
        // Has only a link to a foreign host, served without a charset. The probe must report that
        // nothing was found.
        server.server().Get("/none.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body><a href='http://other.example/'>他</a></body></html>", "text/html");
        });
        server.server().Get("/name.html", [](const httplib::Request&, httplib::Response& res) {
            // The link points to a foreign page, but its text holds "Site Name". The name test
            // lists that name in LCSiteNames.txt, so the link is found by name rather than by
            // address.
            res.set_content("<html><body><a href='http://elsewhere.example/path/to/the/partner/page.html'>My Site Name</a></body></html>",
                            "text/html");
        });
        server.server().Get("/idn.html", [](const httplib::Request&, httplib::Response& res) {
            // The host is written with an ideographic full stop and full-width letters, and the
            // path is Top.html. A match must compare the host as the engine normalises it, and
            // must still compare the path's letter case as written.
            res.set_content("<html><body><a href='http://日本語。ＪＰ/Top.html'>日本語のサイト</a></body></html>",
                            "text/html; charset=utf-8");
        });
        server.server().set_keep_alive_max_count(1); // the browser keeps connections; let the server end at once
        // Starts the server only after every route above is in place.
        server.start();
        owner.resize(600, 400);
        owner.show();
        box = new QLineEdit(&owner);
        probe = new LinkProbe(&owner, box);
    }
    // own defaults to the URL that the pages link to. The spy is made before start() so that it
    // counts this run's finished signal. A refused start returns false without waiting, and an
    // accepted one must report running() at once. The result is false when finished does not come
    // within 20 seconds.
    bool runTo(const std::string& path, const QString& own = "http://me.example/") {
        QSignalSpy done(probe, &LinkProbe::finished);
        if (!probe->start(own, QString::fromStdString(server.url(path)))) return false;
        EXPECT_TRUE(probe->running());
        return done.wait(20000);
    }

    TempFolder dir;
    // Records each box the probe opens; the tests read its last one.
    ScriptedPrompter prompts;
    testing_support::LoopbackServer server;
    QWidget owner;
    QLineEdit* box = nullptr;
    LinkProbe* probe = nullptr;
};

} // namespace

// The box takes the text link's text over the image link. The result box lists both: the image
// first, as "#B_" plus its alt text, then the text link. The own URL is written to the SerchURL
// key of data.ini.
TEST_F(LinkProbeTest, TextLinkWinsAndBothAreListed) {
    ASSERT_TRUE(runTo("/both.html"));
    EXPECT_EQ(box->text(), "私のサイト");
    EXPECT_EQ(prompts.last().title, "発見！");
    EXPECT_EQ(prompts.last().text, "リンクが見つかりました。\n\n#B_バナー\n私のサイト");
    EXPECT_FALSE(probe->running());
    EXPECT_EQ(core::readSetting(dir.file("data.ini"), "Vorlick_Section", "SerchURL", 4096), "http://me.example/");
}

// The engine reports a Japanese host name in punycode; the own URL is found typed either way, and
// the path's letter case still counts.
TEST_F(LinkProbeTest, JapaneseHostIsFoundTypedEitherWay) {
    // Both spellings of the host must find the link. The box is cleared first, so each pass shows
    // only its own result.
    for (const char* own : {"http://日本語.jp/Top", "http://xn--wgv71a119e.jp/Top"}) {
        SCOPED_TRACE(own);
        box->clear();
        ASSERT_TRUE(runTo("/idn.html", QString::fromUtf8(own)));
        EXPECT_EQ(box->text(), "日本語のサイト");
    }
    // Same host, but the path "top" differs in case from the page's "Top.html", so nothing is
    // found.
    ASSERT_TRUE(runTo("/idn.html", "http://日本語.jp/top"));
    EXPECT_EQ(prompts.last().title, "見つかりません。");
}

TEST_F(LinkProbeTest, NothingFoundEmptiesTheBox) {
    // Old text in the box is not kept when nothing is found. The not-found box names the own URL
    // that was searched for.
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
    // "http" is refused as too short. "http:" passes that check, so for the second call the ftp
    // link-back address is what gets refused, with its own title.
    EXPECT_FALSE(probe->start("http", QString::fromStdString(server.url("/none.html"))));
    EXPECT_EQ(prompts.last().title, "確認");
    EXPECT_EQ(prompts.last().text, "自分のサイトのURLを入力が入力されていません。");
    EXPECT_FALSE(probe->start("http:", "ftp://x/"));
    EXPECT_EQ(prompts.last().title, "チェック先URL不明");
    EXPECT_EQ(prompts.last().text, "リンク元URLが入力されていません。\nチェック対象は「リンク元URL」です。");
}

namespace {

// A user who reads the first box for a while: the box's own event loop runs meanwhile.
class SlowReader : public ScriptedPrompter {
protected:
    // Only the first box waits. qWait runs the event loop for the 6 seconds, so the probe's timers
    // fire while the box counts as open. The base then records the box after the wait, and later
    // boxes pass straight through.
    gui::Answer doMessage(gui::Icon icon, const QString& title, const QString& text, gui::Buttons buttons) override {
        if (boxes().empty()) QTest::qWait(6000);
        return ScriptedPrompter::doMessage(icon, title, text, buttons);
    }
};

// Registers no routes and makes no probe or prompter. Each test picks its own prompter, serves its
// own pages and then starts the server.
class LinkProbeTimingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::startProgram(dir));
        // Same single-request connections as the first fixture, so the server can stop without
        // waiting on the browser.
        server.server().set_keep_alive_max_count(1);
        owner.resize(600, 400);
        owner.show();
        box = new QLineEdit(&owner);
    }
    TempFolder dir;
    testing_support::LoopbackServer server;
    QWidget owner;
    QLineEdit* box = nullptr;
};

} // namespace

// The probe has ended before its result box opens: the 5-second mark passing while the user reads
// it starts no second scan and no second box.
TEST_F(LinkProbeTimingTest, NoFurtherScanWhileTheResultBoxIsOpen) {
    // Made before the probe starts, so the probe's result box goes through its slow first-box
    // path.
    SlowReader prompts;
    server.server().Get("/links.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><a href='http://me.example/'>私のサイト</a></body></html>", "text/html; charset=utf-8");
    });
    server.start();
    auto* probe = new LinkProbe(&owner, box);
    QSignalSpy done(probe, &LinkProbe::finished);
    ASSERT_TRUE(probe->start("http://me.example/", QString::fromStdString(server.url("/links.html"))));
    // finished is emitted before the result box is recorded. The test therefore waits for the
    // signal first and then up to 30 seconds for the box.
    ASSERT_TRUE(done.wait(20000));
    // The box is counted once the reader has closed it, six seconds on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.boxes().empty(); }, 30000));
    // Exactly one box, although the 5-second mark passed during the 6-second read.
    ASSERT_EQ(prompts.boxes().size(), 1u);
    EXPECT_EQ(prompts.last().title, "発見！");
    EXPECT_EQ(done.size(), 1);
}

// The engine reports a percent-encoded address in its own form; the completion still counts.
TEST_F(LinkProbeTimingTest, PercentEncodedAddressCompletes) {
    ScriptedPrompter prompts;
    // The route is registered under the decoded path while the request uses its percent-encoded
    // form. The test relies on the server matching the decoded path.
    server.server().Get("/リンク.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><a href='http://other.example/'>他</a></body></html>", "text/html");
    });
    server.start();
    auto* probe = new LinkProbe(&owner, box);
    QSignalSpy done(probe, &LinkProbe::finished);
    ASSERT_TRUE(probe->start("http://me.example/", QString::fromStdString(server.url("/%E3%83%AA%E3%83%B3%E3%82%AF.html"))));
    // If the wait fails, the run was not ended by the page's completion.
    ASSERT_TRUE(done.wait(20000)) << "ended only by the time-out";
    EXPECT_EQ(prompts.last().title, "見つかりません。");
}

// A link-back address without the path's "/" is the engine's "http://host/": its completion counts.
TEST_F(LinkProbeTimingTest, AddressWithoutTrailingSlashCompletes) {
    ScriptedPrompter prompts;
    server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><a href='http://other.example/'>他</a></body></html>", "text/html");
    });
    server.start();
    auto* probe = new LinkProbe(&owner, box);
    QSignalSpy done(probe, &LinkProbe::finished);
    ASSERT_TRUE(probe->start("http://me.example/", QString::fromStdString(server.url(""))));
    ASSERT_TRUE(done.wait(20000)) << "ended only by the time-out";
    EXPECT_EQ(prompts.last().title, "見つかりません。");
}

// A page whose script never yields never answers a scan: the probe still ends at its time-out, so
// the window holding it can close.
TEST_F(LinkProbeTimingTest, PageThatNeverYieldsStillTimesOut) {
    ScriptedPrompter prompts;
    server.server().Get("/busy.html", [](const httplib::Request&, httplib::Response& res) {
        // The page links to the own URL, but its endless script keeps any scan from running, so
        // only the time-out can end the run.
        res.set_content("<html><body><a href='http://me.example/'>私のサイト</a><script>for(;;){}</script></body></html>",
                        "text/html; charset=utf-8");
    });
    server.start();
    auto* probe = new LinkProbe(&owner, box);
    QSignalSpy done(probe, &LinkProbe::finished);
    ASSERT_TRUE(probe->start("http://me.example/", QString::fromStdString(server.url("/busy.html"))));
    // The wait is longer than in the other tests, because only the probe's own time-out ends this
    // run.
    ASSERT_TRUE(done.wait(40000));
    EXPECT_FALSE(probe->running());
    EXPECT_EQ(prompts.last().title, "タイムアウトエラー");
}

// The check browser's probe: no scan before the page completes, a time-out without a scan, and the
// page that completes afterwards is still read.
TEST_F(LinkProbeTimingTest, PanelProbeReadsACompletionAfterItsTimeout) {
    ScriptedPrompter prompts;
    // The page links to the own URL, but its image is held back, so the page does not complete
    // before the probe times out.
    server.server().Get("/slow.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><a href='http://me.example/'>私のサイト</a><img src='/late.gif'></body></html>",
                        "text/html; charset=utf-8");
    });
    server.server().Get("/late.gif", [](const httplib::Request&, httplib::Response& res) {
        // Holds this one response on the server's thread for 33 seconds. Only the page's
        // completion is delayed, not its HTML.
        std::this_thread::sleep_for(std::chrono::seconds(33));
        res.set_content("GIF89a", "image/gif");
    });
    server.start();
    // Panel mode: no scan runs until the page has completed.
    auto* probe = new LinkProbe(&owner, box, LinkProbe::Mode::Panel);
    QSignalSpy done(probe, &LinkProbe::finished);
    ASSERT_TRUE(probe->start("http://me.example/", QString::fromStdString(server.url("/slow.html"))));
    // Waits past the 5-second mark, where a scan would have opened a box if one had run.
    QTest::qWait(6000);
    EXPECT_TRUE(prompts.boxes().empty()) << "no interim scan";
    // In Panel mode the probe's view fills the whole owner widget.
    EXPECT_EQ(probe->view()->geometry(), QRect(0, 0, owner.width(), owner.height()));
    // finished comes with the time-out box, and the box stays empty because the time-out reads
    // nothing.
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(prompts.last().title, "タイムアウトエラー");
    EXPECT_EQ(box->text(), "") << "the time-out reads nothing";
    // When the image finally arrives, the page completes and is read after all. The found box
    // opens and the link text reaches the box.
    EXPECT_TRUE(QTest::qWaitFor([&] { return prompts.last().title == "発見！"; }, 15000));
    EXPECT_EQ(box->text(), "私のサイト");
}
