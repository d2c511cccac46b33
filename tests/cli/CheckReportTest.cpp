// What korvane-cli check stores and reports of a partner page, with real workers against a loopback
// server: link texts with characters the result file's CP932 cannot hold, and pages read roughly.
#include "core/CheckHistory.h"
#include "core/Database.h"
#include "core/IniFile.h"
#include "core/Schema.h"
#include "support/Fixture.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/wait.h>

namespace fs = std::filesystem;
using testing_support::SiteSpec;
using testing_support::TempFolder;

namespace {

constexpr const char* kOwn = "http://me.example/";

class CheckReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.installPrograms(false);
        dir.installDatabase();
        fs::copy_file(KORVANE_CLI_PATH, dir.file("korvane-cli"));
        auto db = core::Database::open(dir.file("link.mdb"));
        core::runSchemaCheck(*db);
        testing_support::addGenre(*db, "TGenreMaster", 3, "相互", 1);
        core::writeSetting(dir.file("data.ini"), "Environment_Section", "Vorlick", "1");
    }

    void page(const std::string& path, std::string body) {
        http.server().Get(path, [body = std::move(body)](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "text/html; charset=utf-8");
        });
    }
    void partner(long long id, const std::string& path) { partnerAt(id, http.url(path)); }
    void partnerAt(long long id, const std::string& linkRef) {
        auto db = core::Database::open(dir.file("link.mdb"));
        SiteSpec s;
        s.id = id;
        s.sort = id;
        s.name = "サイト" + std::to_string(id);
        s.url = "http://partner" + std::to_string(id) + ".example/";
        s.linkRef = linkRef;
        s.linkText = "前回";
        testing_support::addSite(*db, "TSiteMaster", s);
    }

    // The check of every site; its report's entries by LinkID.
    std::map<long long, QJsonObject> check() {
        const std::string cmd = "cd '" + dir.path() + "' && ./korvane-cli check --own-url " + kOwn +
                                " --report report.json </dev/null >stdout.txt 2>stderr.txt";
        const int rc = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << dir.read("stderr.txt");
        std::map<long long, QJsonObject> out;
        const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(dir.read("report.json"))).object();
        for (const QJsonValue& s : report["sites"].toArray()) out[s["linkId"].toInteger()] = s.toObject();
        return out;
    }

    std::string storedText(long long id) {
        auto db = core::Database::open(dir.file("link.mdb"));
        auto st = db->prepare("SELECT LinkText FROM TSiteMaster WHERE LinkID = ?1");
        st.bind(1, id);
        return st.step() ? st.text(0) : "(no site)";
    }
    core::CheckRecord lastCheck(long long id) {
        auto db = core::Database::open(dir.file("link.mdb"));
        return core::latestCheck(*db, 0, id).value_or(core::CheckRecord{});
    }

    TempFolder dir;
    testing_support::LoopbackServer http; // after the folder: stopped before it goes
};

// Past this size the worker hands the page over to the reader: both write the text.
const std::string kLargePadding = "<p>" + std::string(300 * 1024, 'x') + "</p>";

TEST_F(CheckReportTest, LinkTextsOutsideCp932AreStoredAndReportedExactly) {
    const struct {
        long long id;
        const char* path;
        std::string body;
        std::string text;
    } cases[] = {
        {1, "/emoji.html", "<a href='http://me.example/'>ねこ🐱の部屋</a>", "ねこ🐱の部屋"},
        {2, "/large.html", kLargePadding + "<a href='http://me.example/'>うさぎ🐰と㈱の部屋</a>", "うさぎ🐰と㈱の部屋"},
        {3, "/cp932.html", "<a href='http://me.example/'>相互リンク？</a>", "相互リンク？"},
        {4, "/marks.html", "<a href='http://me.example/'>what? 〜 ～ ①</a>", "what? 〜 ～ ①"},
        {5, "/none.html", "<a href='http://other.example/'>ねこ🐱</a>", ""},
    };
    for (const auto& c : cases) {
        page(c.path, "<html><body>" + c.body + "</body></html>");
    }
    http.start();
    for (const auto& c : cases) partner(c.id, c.path);

    const auto report = check();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(storedText(c.id), c.text);
        EXPECT_EQ(lastCheck(c.id).result, c.text);
        ASSERT_TRUE(report.count(c.id));
        const QJsonObject entry = report.at(c.id);
        EXPECT_EQ(entry["linkText"].toString().toStdString(), c.text);
        EXPECT_EQ(entry["found"].toBool(), !c.text.empty());
        EXPECT_EQ(entry["facts"]["rough"], QJsonValue(false)) << "each page was read in full";
    }
}

// A page past the parse's memory or time budget is read by a scan of its tags: the link it has is
// still found, and the report, the history and the grid's notes say how the page was read, also
// when no link was found.
TEST_F(CheckReportTest, APagePastTheParseBudgetIsReportedAsReadRoughly) {
    std::string hostile;
    for (size_t i = 0; hostile.size() < 1024 * 1024; ++i) hostile += "<svg><div/>";
    page("/rough-found.html", "<html><body><a href='http://me.example/'>ねこ🐱の部屋</a>" + hostile);
    page("/rough-none.html", "<html><body><a href='http://other.example/'>他のサイト</a>" + hostile);
    page("/plain.html", "<html><body><a href='http://me.example/'>私のサイト</a></body></html>");
    http.start();
    partner(1, "/rough-found.html");
    partner(2, "/rough-none.html");
    partner(3, "/plain.html");

    const auto report = check();
    const struct {
        long long id;
        std::string text;
        bool rough;
    } cases[] = {{1, "ねこ🐱の部屋", true}, {2, "", true}, {3, "私のサイト", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(storedText(c.id), c.text);
        const core::CheckRecord last = lastCheck(c.id);
        EXPECT_EQ(last.rough, c.rough);
        const std::vector<std::string> notes = core::linkConcerns(last);
        EXPECT_EQ(!notes.empty() && notes.front() == core::kRoughReadNote, c.rough);
        EXPECT_NE(core::resultCaption(last), c.text.empty() ? "見つかりません" : "") << "never a plain not found";
        ASSERT_TRUE(report.count(c.id));
        const QJsonObject entry = report.at(c.id);
        EXPECT_EQ(entry["linkText"].toString().toStdString(), c.text);
        EXPECT_EQ(entry["facts"]["rough"], QJsonValue(c.rough));
        EXPECT_EQ(entry["facts"]["concerns"].toArray().contains(QString(core::kRoughReadNote)), c.rough);
    }
}

// robots.txt is read for the search engine: its own group when the file has one, else the group for
// all agents. The report and the history name the group that decided, and the note about a page
// robots.txt shuts out follows the search engine's group, not the one for all.
TEST_F(CheckReportTest, RobotsTxtIsReadForTheSearchEngineAndTheGroupThatDecidedIsReported) {
    testing_support::LoopbackServer forAll, none;
    http.server().Get("/robots.txt", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("User-agent: *\nDisallow: /\n\nUser-agent: Googlebot\nDisallow: /closed/\n", "text/plain");
    });
    forAll.server().Get("/robots.txt", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("\xEF\xBBUser-agent: FooBot\nDisallow:\n\nUser-agent: *\nDisallow: /%7Eme/\n", "text/plain");
    });
    const std::string link = "<html><body><a href='http://me.example/'>私のサイト</a></body></html>";
    for (auto* server : {&http, &forAll, &none})
        for (const char* path : {"/open/links.html", "/closed/links.html", "/~me/links.html"})
            server->server().Get(path, [link](const httplib::Request&, httplib::Response& res) {
                res.set_content(link, "text/html; charset=utf-8");
            });
    http.start();
    forAll.start();
    none.start();
    const struct {
        long long id;
        std::string linkRef;
        const char* robotsTxt;
        QJsonValue group;
    } cases[] = {
        {1, http.url("/open/links.html"), "allowed", "googlebot"},
        {2, http.url("/closed/links.html"), "disallowed", "googlebot"},
        {3, forAll.url("/~me/links.html"), "disallowed", "*"},
        {4, forAll.url("/open/links.html"), "allowed", "*"},
        {5, none.url("/closed/links.html"), "allowed", QJsonValue()},
    };
    for (const auto& c : cases) partnerAt(c.id, c.linkRef);

    const auto report = check();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linkRef);
        ASSERT_TRUE(report.count(c.id));
        const QJsonObject facts = report.at(c.id)["facts"].toObject();
        EXPECT_EQ(facts["robotsTxt"], c.robotsTxt);
        EXPECT_EQ(facts["robotsGroup"], c.group);
        EXPECT_EQ(lastCheck(c.id).robotsGroup, c.group.toString().toStdString());
        EXPECT_EQ(facts["concerns"].toArray().contains(QString("robots.txt がこのページへのアクセスを禁止しています")),
                  std::string(c.robotsTxt) == "disallowed");
    }
}

} // namespace
