// The real Korvane.dll in a temporary program folder against pages on a loopback server.
#include "core/TextCodec.h"
#include "core/WorkerJob.h"
#include "support/Encode.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

using testing_support::encode;
using testing_support::LoopbackServer;
using testing_support::TempFolder;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kOwn = "http://me.example/";

struct WorkerRun {
    int status = -1;         // exit status, -1 when it did not end in time
    std::chrono::milliseconds took{};
    bool hasResult = false;
    std::string resultBytes; // the result file as written (CP932)
    std::string linkText;    // its link text, decoded
    std::optional<core::LinkFacts> facts; // the facts file beside it, when there is a readable one
};

class Worker : public ::testing::Test {
protected:
    void SetUp() override {
        dir.installPrograms(false);
        dir.write("LCSiteNames.txt", core::toCp932("\r\n  私のサイト名  \r\n\r\nOtherName\r\n"));
    }

    // Starts the worker with the field text as one argument, as the coordinator does.
    // extraEnv comes before this process's environment, so that its entries win.
    WorkerRun run(const std::string& fields, const std::string& resultId, std::vector<std::string> extraEnv = {}) {
        const std::string program = dir.file("Korvane.dll");
        std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(fields.c_str()), nullptr};
        std::vector<char*> envp;
        for (auto& e : extraEnv) envp.push_back(e.data());
        for (char** e = environ; *e; ++e) envp.push_back(*e);
        envp.push_back(nullptr);
        WorkerRun r;
        const auto start = Clock::now();
        pid_t pid = -1;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return r;
        int status = 0;
        while (Clock::now() - start < std::chrono::seconds(40)) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (r.status == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        r.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        const std::string name = core::resultFileName(resultId);
        r.hasResult = dir.exists(name);
        r.resultBytes = dir.read(name);
        r.linkText = core::resultLinkText(core::fromCp932(r.resultBytes));
        if (dir.exists(core::factsFileName(resultId))) r.facts = core::parseFactsFile(dir.read(core::factsFileName(resultId)));
        return r;
    }
    WorkerRun check(const std::string& path, const std::string& own = kOwn, const std::string& id = "12") {
        return run(core::workerCommandLine(std::stoll(id), http.url(path), own), id);
    }

    // Work files left in data/ besides answers (results, their facts) and the robots.txt answers
    // kept for the run.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.file("data"))) {
            const std::string n = e.path().filename().string();
            if (n.rfind("~retftpchk", 0) != 0 && n.rfind("~retinfo", 0) != 0 && n.rfind(core::kRobotsCachePrefix, 0) != 0)
                out.push_back(n);
        }
        return out;
    }

    void page(const std::string& path, const std::string& body, const std::string& type = "text/html") {
        http.server().Get(path, [body, type](const httplib::Request&, httplib::Response& res) { res.set_content(body, type); });
    }

    TempFolder dir;
    LoopbackServer http;
};

TEST_F(Worker, LinkTextsOfTheEdgeCases) {
    struct Case {
        const char* name;
        std::string body;
        std::string own;
        std::string expected;
    } cases[] = {
        {"below-root", "<a href='http://me.example/dir/page.html'>下のページ</a>", kOwn, "下のページ"},
        {"bare-root", "<a href='http://me.example'>bare</a>", kOwn, "bare"},
        {"other-scheme", "<a href='https://me.example/'>secure</a>", kOwn, ""},
        {"other-case", "<a href='http://me.example/Dir/'>upper</a>", "http://me.example/dir/", ""},
        {"image-then-text",
         "<a href='http://me.example/'><img src=b.gif alt='バナー'></a><p>x</p><a href='http://me.example/'> 文字リンク </a>",
         kOwn, " 文字リンク "},
        {"two-images",
         "<a href='http://me.example/'><img src=1.gif alt='一'></a><a href='http://me.example/'><img src=2.gif alt=' 二 '></a>",
         kOwn, "#B_二"},
        {"no-alt", "<a href='http://me.example/'><img src=1.gif></a><a href='http://me.example/'><img src=2.gif></a>", kOwn,
         "#B_"},
        {"name-in-text", "<a href='http://other.example/links/partner-list.html'>ここは私のサイト名です</a>", kOwn,
         "#ST_…xample/links/partner-list.html"},
        {"name-in-html", "<a href='/p'><img src=x.gif alt='私のサイト名'></a>", kOwn, ""}, // expected filled in below
        {"relative", "<a href='/'>home</a>", "", "home"},                                   // own = the server
        {"pattern-own-url", "<a href='http://me.example/a1'>digit</a>", "http://me.example/a#", "digit"},
        {"unclosed-bracket-own-url", "<a href='http://me.example/[x'>bracket</a>", "http://me.example/[", "bracket"},
        {"empty-page", "", kOwn, ""},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(5000, '\xff'), kOwn, ""},
    };
    for (const auto& c : cases) page(std::string("/") + c.name, c.body);
    http.start();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.own.empty()) c.own = http.url("/");
        if (std::string(c.name) == "name-in-html") c.expected = "#SH_…" + http.url("/p"); // shorter than 30: the whole target
        const WorkerRun r = check(std::string("/") + c.name, c.own);
        EXPECT_EQ(r.status, 0);
        // The file holds the text untrimmed; the coordinator's tag reading trims it.
        EXPECT_EQ(core::fromCp932(r.resultBytes), core::fromCp932(core::resultFileBytes("12", c.expected)));
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(Worker, ResultFileIsTwoCp932Lines) {
    page("/sjis", "<a href='http://me.example/'>相互リンク</a>");
    http.start();
    const WorkerRun r = check("/sjis", kOwn, "345");
    EXPECT_EQ(r.resultBytes, core::toCp932("[+LinkID+]345[+/LinkID+]\r\n[+RefferText+]相互リンク[+/RefferText+]\r\n"));
}

TEST_F(Worker, JapanesePagesWithAndWithoutDeclarations) {
    const std::string body = "<html><head><title>リンク集</title></head><body>"
                             "<p>相互リンクしていただいているサイトの一覧です。いつもありがとうございます。</p>"
                             "<ul><li><a href='http://me.example/'>日本語のサイト名</a> 説明文が入ります。</li></ul></body></html>";
    struct {
        const char* path;
        std::string bytes;
        std::string type;
    } pages[] = {
        {"/sjis", encode(body, "CP932"), "text/html"},
        {"/euc", encode(body, "EUC-JP"), "text/html"},
        {"/utf8", body, "text/html"},
        {"/jis", encode(body, "ISO-2022-JP"), "text/html"},
        {"/sjis-header", encode(body, "CP932"), "text/html; charset=Shift_JIS"},
        {"/euc-meta", encode("<meta http-equiv='Content-Type' content='text/html; charset=EUC-JP'>" + body, "EUC-JP"),
         "text/html"},
    };
    for (const auto& p : pages) page(p.path, p.bytes, p.type);
    http.start();
    for (const auto& p : pages) {
        SCOPED_TRACE(p.path);
        EXPECT_EQ(check(p.path).linkText, "日本語のサイト名");
    }
}

TEST_F(Worker, ErrorPagesRedirectsAndRelativeTargets) {
    http.server().Get("/gone", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("<h1>Not Found</h1><a href='http://me.example/'>戻る</a>", "text/html");
    });
    http.server().Get("/jump", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/deep/dir/page.html"); });
    page("/deep/dir/page.html", "<a href='../mine/'>back</a>");
    http.start();
    EXPECT_EQ(check("/gone").linkText, "戻る");
    // Targets resolve against the address after the redirect, not the one asked for.
    EXPECT_EQ(check("/jump", http.url("/deep/mine/")).linkText, "back");
}

TEST_F(Worker, BadCommandLines) {
    http.start();
    struct {
        std::string fields;
        std::string resultId;
    } cases[] = {
        {"[ LinkID;5 ][ SearchURL;" + kOwn + " ]", "5"},                         // no ValueURL
        {"[ LinkID;abc ][ ValueURL;" + http.url("/") + " ][ SearchURL;" + kOwn + " ]", "0"}, // ID not numeric
        {"[ LinkID;../../x ][ ValueURL;" + http.url("/") + " ][ SearchURL;" + kOwn + " ]", "0"},
        {"[ LinkID;7 ][ ValueURL;ftp://127.0.0.1/ ][ SearchURL;" + kOwn + " ]", "7"},
        {"[ LinkID;8 ][ ValueURL;" + http.url("/") + " ][ SearchURL;me.example ]", "8"},
        {"garbage without fields", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        const WorkerRun r = run(c.fields, c.resultId);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.resultBytes, core::resultFileBytes(c.resultId, ""));
        EXPECT_EQ(r.facts, core::LinkFacts{}) << "nothing asked, nothing known";
        EXPECT_TRUE(leftovers().empty());
    }
    EXPECT_EQ(http.requests.load(), 0) << "an invalid job fetches nothing";
}

TEST_F(Worker, UnreachableServerGivesAnEmptyResult) {
    const std::string url = "http://127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()) + "/";
    const WorkerRun r = run(core::workerCommandLine(3, url, kOwn), "3");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.resultBytes, core::resultFileBytes("3", ""));
}

// Pages that try to exhaust the worker: it answers, bounded in memory and time.
TEST_F(Worker, HugeAndDeepPages) {
    std::string huge = "<a href='http://me.example/'>最初のリンク</a>";
    huge += std::string(30 * 1024 * 1024, 'x');
    page("/huge", huge);
    std::string deep = "<div>";
    for (int i = 0; i < 10'000; ++i) deep += "<div><span>";
    deep += "<a href='http://me.example/'>深いリンク</a>";
    page("/deep", deep);
    std::string nested;
    for (int i = 0; i < 20'000; ++i) nested += "<a href='/n'>サイト<table><tr><td>";
    page("/nested-anchors", nested);
    http.start();
    EXPECT_EQ(check("/huge").linkText, "最初のリンク") << "the start of a page beyond the cap still counts";
    EXPECT_EQ(check("/deep").linkText, "深いリンク");
    const WorkerRun r = check("/nested-anchors");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.linkText, "");
    EXPECT_TRUE(leftovers().empty());
}

// A page that sends its headers and then nothing: the worker still answers before the
// coordinator's 30 seconds, with an empty result, and leaves no page file behind.
TEST_F(Worker, StallingPageEndsWithinTheLimit) {
    http.addStall("/stall");
    http.start();
    const WorkerRun r = check("/stall");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.hasResult);
    EXPECT_EQ(r.linkText, "");
    EXPECT_LT(r.took, std::chrono::seconds(26));
    EXPECT_TRUE(leftovers().empty());
}

// A worker whose starter died before the worker could ask to end with it (it then has another
// parent) ends at once: it fetches and writes nothing that a later check could take as its own.
TEST_F(Worker, EndsAtOnceWhenItsStarterHasGone) {
    page("/p", "<a href='http://me.example/'>相互</a>");
    http.start();
    struct Case {
        const char* name;
        std::string starter;
        int status;
        bool answers;
    } cases[] = {
        {"its parent", std::to_string(::getpid()), 0, true},
        {"another process", "1", 4, false},
        {"no process ID", "x", 0, true},
    };
    int requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.file("data"));
        const WorkerRun r =
            run(core::workerCommandLine(6, http.url("/p"), kOwn), "6", {"KORVANE_STARTER_PID=" + c.starter});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.hasResult, c.answers);
        if (c.answers) EXPECT_EQ(r.linkText, "相互");
        const int asked = http.requests.load() - requests;
        requests = http.requests.load();
        EXPECT_EQ(asked > 0, c.answers);
    }
}

TEST_F(Worker, UnwritableDataFolderEndsWithoutResult) {
    page("/p", "<a href='http://me.example/'>x</a>");
    http.start();
    dir.write("data", "a file where the folder should be");
    const WorkerRun r = run(core::workerCommandLine(9, http.url("/p"), kOwn), "9");
    EXPECT_NE(r.status, -1) << "the worker ends";
    EXPECT_NE(r.status, 0) << "and says it could not answer";
}

} // namespace

namespace {

// The worker hands each page over to korvane-reader; without the reader it reads the page itself.
TEST_F(Worker, AnswersWithAndWithoutTheReader) {
    page("/p", "<ul><li><a href='other.html'>他</a><li><a href='http://me.example/'>私のサイト</a></ul>");
    http.start();
    EXPECT_EQ(check("/p").linkText, "私のサイト");
    std::filesystem::remove(dir.file("korvane-reader"));
    const WorkerRun r = check("/p");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.linkText, "私のサイト");
    EXPECT_TRUE(leftovers().empty());
}

// The job's time limit runs on in the reader: an alarm that came due during the hand-over is
// answered with the empty result (and the page file removed), not by a silent death.
TEST_F(Worker, ReaderAnswersAnAlarmThatCameDuringTheHandOver) {
    dir.write(core::pageFileName("5"), "<a href='http://me.example/'>x</a>");
    const std::string reader = dir.file("korvane-reader");
    const std::string pageUrl = "http://p.example/", type = "text/html";
    const std::string facts = core::factsFileBytes({});
    const char* argv[] = {reader.c_str(), "5", pageUrl.c_str(), type.c_str(), kOwn.c_str(), facts.c_str(), nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGALRM);
        sigprocmask(SIG_BLOCK, &set, nullptr);
        raise(SIGALRM);
        execv(reader.c_str(), const_cast<char* const*>(argv));
        _exit(99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(dir.read(core::resultFileName("5")), core::resultFileBytes("5", ""));
    EXPECT_TRUE(leftovers().empty());
}

// A job that runs out of memory answers as at the time limit: the empty result, the page file
// removed. The reader is started under a lower limit than its own, which it keeps, with a page whose
// tree needs more than that.
// Memory that runs out in the parse is a budget reached early: the page is read roughly. Memory
// that runs out anywhere else ends the job with the empty answer, never a crash.
TEST_F(Worker, ReaderOutOfMemoryAnswersRoughlyOrWithTheEmptyResult) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit cannot hold AddressSanitizer's shadow memory";
#endif
    const struct {
        const char* what;
        size_t pageBytes;
        int status;
        const char* linkText;
    } cases[] = {
        {"the tree does not fit", 3u * 1024 * 1024, 0, "x"},
        {"the page itself does not fit", 48u * 1024 * 1024, 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string page = "<a href='http://me.example/'>x</a>";
        page.reserve(c.pageBytes + 4);
        while (page.size() < c.pageBytes) page += "<p>x";
        dir.write(core::pageFileName("6"), page);
        std::string().swap(page);
        const std::string reader = dir.file("korvane-reader");
        const std::string pageUrl = "http://p.example/", type = "text/html";
        const std::string facts = core::factsFileBytes({});
        const char* argv[] = {reader.c_str(), "6", pageUrl.c_str(), type.c_str(), kOwn.c_str(), facts.c_str(), nullptr};
        const pid_t pid = fork();
        if (pid == 0) {
            const rlimit limit{96u * 1024 * 1024, 96u * 1024 * 1024};
            setrlimit(RLIMIT_AS, &limit);
            execv(reader.c_str(), const_cast<char* const*>(argv));
            _exit(99);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(dir.read(core::resultFileName("6")), core::resultFileBytes("6", c.linkText));
        if (c.status == 0) {
            const auto read = core::parseFactsFile(dir.read(core::factsFileName("6")));
            ASSERT_TRUE(read.has_value());
            EXPECT_TRUE(read->rough);
        }
        EXPECT_TRUE(leftovers().empty());
        std::filesystem::remove(dir.file(core::resultFileName("6")));
        std::filesystem::remove(dir.file(core::factsFileName("6")));
    }
}

TEST_F(Worker, ReaderTakesOnlyIdsTheWorkerGives) {
    const std::string reader = dir.file("korvane-reader");
    const std::string facts = core::factsFileBytes({});
    for (const char* id : {"../x", "", "-", "1a"}) {
        SCOPED_TRACE(id);
        const char* argv[] = {reader.c_str(), id, "http://p.example/", "", kOwn.c_str(), facts.c_str(), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, reader.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 2);
    }
    const std::string data = dir.file("data");
    EXPECT_TRUE(!std::filesystem::exists(data) || std::filesystem::is_empty(data));
}

} // namespace

namespace {

using Robots = core::LinkFacts::Robots;
using Headers = std::vector<std::pair<std::string, std::string>>;

// A page with headers of its own on server s.
void pageWithHeaders(LoopbackServer& s, const std::string& path, const std::string& body, const Headers& headers) {
    s.server().Get(path, [body, headers](const httplib::Request&, httplib::Response& res) {
        for (const auto& [name, value] : headers) res.set_header(name, value);
        res.set_content(body, "text/html");
    });
}

// to is asked when the request comes: a server's port is known once it runs.
void redirect(LoopbackServer& s, const std::string& path, int status, std::function<std::string()> to,
              const Headers& headers = {}) {
    s.server().Get(path, [status, to, headers](const httplib::Request&, httplib::Response& res) {
        for (const auto& [name, value] : headers) res.set_header(name, value);
        res.set_redirect(to(), status);
    });
}
void redirect(LoopbackServer& s, const std::string& path, int status, const std::string& to) {
    redirect(s, path, status, [to] { return to; });
}

void robotsTxt(LoopbackServer& s, int status, const std::string& body) {
    s.server().Get("/robots.txt", [status, body](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "text/plain");
    });
}

// The reported link's rel and the page's robots directives, from its markup and its headers. The
// server has no robots.txt, which allows all.
TEST_F(Worker, FactsOfTheReportedLinkAndThePage) {
    const std::string link = "<a href='http://me.example/'>リンク</a>";
    struct Case {
        const char* name;
        std::string body;
        Headers headers;
        std::string text;
        std::vector<std::string> rel;
        bool noindex = false, nofollow = false;
    } cases[] = {
        {"nofollow", "<a href='http://me.example/' rel='nofollow'>リンク</a>", {}, "リンク", {"nofollow"}},
        {"sponsored", "<a href='http://me.example/' rel=sponsored>リンク</a>", {}, "リンク", {"sponsored"}},
        {"ugc", "<a href='http://me.example/' rel='ugc'>リンク</a>", {}, "リンク", {"ugc"}},
        {"mixed-case", "<a href='http://me.example/' rel=' NoFollow\tNoOpener '>リンク</a>", {}, "リンク",
         {"nofollow", "noopener"}},
        {"no-rel", "<a href='http://other.example/' rel=nofollow>他</a>" + link, {}, "リンク", {}},
        // The text link is reported, not the image link before it.
        {"text-after-image",
         "<a href='http://me.example/' rel=nofollow><img src=b.gif alt='バナー'></a><a href='http://me.example/'>文字</a>", {},
         "文字", {}},
        // Of image links the one whose alt is reported; one without alt does not replace it.
        {"image-links",
         "<a href='http://me.example/' rel=ugc><img src=1.gif alt='one'></a><a href='http://me.example/' rel=nofollow><img src=2.gif></a>",
         {}, "#B_one", {"ugc"}},
        {"found-by-name", "<a href='http://other.example/' rel='sponsored'>私のサイト名</a>", {},
         "#ST_…http://other.example/", {"sponsored"}},
        {"meta-upper", "<meta name='robots' content='NOINDEX'>" + link, {}, "リンク", {}, true, false},
        {"meta-index-follow", "<meta name=robots content='noindex, follow'>" + link, {}, "リンク", {}, true, false},
        {"meta-none", "<meta name=robots content='none'>" + link, {}, "リンク", {}, true, true},
        {"meta-name-upper", "<meta name='ROBOTS' content='NoFollow'>" + link, {}, "リンク", {}, false, true},
        {"meta-named-bot", "<meta name='googlebot' content='noarchive noindex'>" + link, {}, "リンク", {}, true, false},
        {"meta-in-body", link + "<meta name='bingbot' content='nofollow'>", {}, "リンク", {}, false, true},
        {"meta-not-robots", "<meta name='description' content='noindex'>" + link, {}, "リンク", {}},
        {"meta-valued", "<meta name=robots content='max-image-preview:none, max-snippet:-1'>" + link, {}, "リンク", {}},
        {"header", link, {{"X-Robots-Tag", "noindex"}}, "リンク", {}, true, false},
        {"header-named-bot", link, {{"X-Robots-Tag", "googlebot: noindex"}}, "リンク", {}, true, false},
        {"headers-two", link,
         {{"X-Robots-Tag", "unavailable_after: 25 Jun 2030 15:00:00 PST"}, {"X-Robots-Tag", "otherbot: NOFOLLOW"}},
         "リンク", {}, false, true},
        {"header-and-meta", "<meta name=robots content=nofollow>" + link, {{"x-robots-tag", "none"}}, "リンク", {}, true,
         true},
    };
    for (const auto& c : cases) pageWithHeaders(http, std::string("/") + c.name, c.body, c.headers);
    http.start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkerRun r = check(std::string("/") + c.name);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.resultBytes, core::resultFileBytes("12", c.text)) << "the result file is as it always was";
        core::LinkFacts expected;
        expected.httpStatus = 200;
        expected.finalUrl = http.url(std::string("/") + c.name);
        expected.rel = c.rel;
        expected.noindex = c.noindex;
        expected.nofollow = c.nofollow;
        expected.robotsTxt = Robots::Allowed;
        expected.linkText = c.text; // the text exactly, beside the result file's CP932
        EXPECT_EQ(r.facts, expected);
        EXPECT_TRUE(leftovers().empty());
    }
}

// robots.txt of the page's host: the search engine's group, or else the group for all agents, the
// longest rule, Allow on a tie; an error answer allows all. The facts name the group that decided.
// Each case is a new check run (the coordinator clears the kept answers).
TEST_F(Worker, RobotsTxtOfThePagesHost) {
    struct Answer {
        int status = 200;
        std::string body;
    };
    std::mutex mutex;
    Answer current;
    http.server().Get("/robots.txt", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex);
        res.status = current.status;
        res.set_content(current.body, "text/plain");
    });
    page("/dir/page.html", "<a href='http://me.example/'>リンク</a>");
    http.start();
    struct Case {
        const char* name;
        Answer answer;
        Robots expected;
        std::string group;
    } cases[] = {
        {"disallows", {200, "User-agent: *\nDisallow: /dir/\n"}, Robots::Disallowed, "*"},
        {"disallows-the-file", {200, "User-agent: *\r\nDisallow: /dir/page.html$\r\n"}, Robots::Disallowed, "*"},
        {"allows", {200, "User-agent: *\nDisallow: /private/\n"}, Robots::Allowed, "*"},
        {"longer-allow-wins", {200, "User-agent: *\nDisallow: /dir/\nAllow: /dir/page\n"}, Robots::Allowed, "*"},
        {"longer-disallow-wins", {200, "User-agent: *\nAllow: /dir/\nDisallow: /dir/page\n"}, Robots::Disallowed, "*"},
        {"tie-allow-wins", {200, "User-agent: *\nDisallow: /dir/\nAllow: /dir/\n"}, Robots::Allowed, "*"},
        {"search-engine-shut-out", {200, "User-agent: Googlebot\nDisallow: /\n\nUser-agent: *\nDisallow:\n"},
         Robots::Disallowed, "googlebot"},
        {"search-engine-let-in", {200, "User-agent: *\nDisallow: /\n\nUser-agent: Googlebot/2.1\nAllow: /dir/\n"},
         Robots::Allowed, "googlebot"},
        {"other-agent", {200, "User-agent: FooBot\nDisallow: /\n\nUser-agent: *\nDisallow:\n"}, Robots::Allowed, "*"},
        {"escaped-path", {200, "\xEF\xBBUser-agent: googlebot\nDisallow: /%64ir/\n"}, Robots::Disallowed, "googlebot"},
        {"no-group", {200, "User-agent: FooBot\nDisallow: /\n"}, Robots::Allowed, ""},
        {"not-found", {404, "User-agent: *\nDisallow: /\n"}, Robots::Allowed, ""},
        {"server-error", {500, "User-agent: *\nDisallow: /\n"}, Robots::Allowed, ""},
        {"garbage", {200, std::string("\x89PNG\r\n\x1a\n\0\0:::\xff\xfe", 15)}, Robots::Allowed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::removeRobotsCache(dir.path());
        {
            std::lock_guard lock(mutex);
            current = c.answer;
        }
        const WorkerRun r = check("/dir/page.html");
        EXPECT_EQ(r.linkText, "リンク");
        ASSERT_TRUE(r.facts);
        EXPECT_EQ(r.facts->robotsTxt, c.expected);
        EXPECT_EQ(r.facts->robotsGroup, c.group);
    }
}

// A robots.txt that never answers costs the job no more than its grace: the answer comes, with the
// link found and robots.txt unknown, and a later page of the host does not wait for it again.
TEST_F(Worker, StallingRobotsTxtLeavesTheAnswerUnknown) {
    http.addStall("/robots.txt");
    page("/p", "<a href='http://me.example/' rel=ugc>リンク</a>");
    http.start();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const WorkerRun r = check("/p");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.resultBytes, core::resultFileBytes("12", "リンク"));
        ASSERT_TRUE(r.facts);
        EXPECT_EQ(r.facts->robotsTxt, Robots::Unknown);
        EXPECT_EQ(r.facts->rel, std::vector<std::string>{"ugc"});
        EXPECT_EQ(r.facts->httpStatus, 200);
    }
    EXPECT_EQ(http.requests.load(), 3) << "two pages, one robots.txt";
}

// Redirects across hosts (127.0.0.1 and localhost on two ports are three hosts): the final answer's
// status and address, libcurl's count, and the robots.txt of the host the page finally came from.
TEST_F(Worker, RedirectChainsAcrossHosts) {
    LoopbackServer second;
    redirect(http, "/chain", 301, [&] { return "http://localhost:" + std::to_string(second.port()) + "/hop"; });
    redirect(second, "/hop", 302, [&] { return second.url("/final"); }, {{"X-Robots-Tag", "noindex"}});
    pageWithHeaders(second, "/final", "<a href='http://me.example/' rel='sponsored'>リンク</a>", {});
    redirect(http, "/chain-gone", 302, [&] { return second.url("/gone"); });
    second.server().Get("/gone", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("<a href='http://me.example/'>戻る</a>", "text/html");
    });
    const std::string nobody = "http://127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()) + "/";
    redirect(http, "/nowhere", 302, nobody);
    robotsTxt(http, 200, "User-agent: *\nDisallow:\n");
    robotsTxt(second, 200, "User-agent: *\nDisallow: /final\n");
    second.start();
    http.start();

    WorkerRun r = check("/chain");
    EXPECT_EQ(r.resultBytes, core::resultFileBytes("12", "リンク"));
    core::LinkFacts expected;
    expected.httpStatus = 200;
    expected.finalUrl = second.url("/final");
    expected.redirects = 2;
    expected.rel = {"sponsored"};
    expected.linkText = "リンク";
    expected.robotsTxt = Robots::Disallowed; // the redirect's own X-Robots-Tag does not speak for the page
    expected.robotsGroup = "*";
    EXPECT_EQ(r.facts, expected);

    r = check("/chain-gone");
    EXPECT_EQ(r.linkText, "戻る");
    expected.httpStatus = 404;
    expected.finalUrl = second.url("/gone");
    expected.redirects = 1;
    expected.rel = {};
    expected.linkText = "戻る";
    expected.robotsTxt = Robots::Allowed;
    EXPECT_EQ(r.facts, expected);

    // No answer at all: nothing is known of status, address or robots.txt.
    r = check("/nowhere");
    EXPECT_EQ(r.resultBytes, core::resultFileBytes("12", ""));
    ASSERT_TRUE(r.facts);
    EXPECT_EQ(r.facts->httpStatus, 0);
    EXPECT_EQ(r.facts->finalUrl, "");
    EXPECT_EQ(r.facts->robotsTxt, Robots::Unknown);
    EXPECT_TRUE(leftovers().empty());
}

// A page large enough for the reader gives the facts the worker finds when it reads the page itself.
TEST_F(Worker, TheReaderFindsTheSameFacts) {
    std::string body = "<html><head><meta name=robots content='noindex'></head><body>"
                       "<a href='http://me.example/' rel='NoFollow'>大きなページ</a><p>";
    while (body.size() < 600 * 1024) body += "相互リンク集の説明文です。";
    redirect(http, "/big-jump", 302, "/big");
    pageWithHeaders(http, "/big", body, {{"X-Robots-Tag", "googlebot: nofollow"}});
    robotsTxt(http, 200, "User-agent: *\nDisallow: /big\n");
    http.start();
    core::LinkFacts expected;
    expected.httpStatus = 200;
    expected.finalUrl = http.url("/big");
    expected.redirects = 1;
    expected.rel = {"nofollow"};
    expected.noindex = true;
    expected.nofollow = true;
    expected.robotsTxt = Robots::Disallowed;
    expected.robotsGroup = "*";
    expected.linkText = "大きなページ";
    const WorkerRun read = check("/big-jump");
    EXPECT_EQ(read.resultBytes, core::resultFileBytes("12", "大きなページ"));
    EXPECT_EQ(read.facts, expected);
    std::filesystem::remove(dir.file("korvane-reader"));
    core::removeRobotsCache(dir.path());
    const WorkerRun self = check("/big-jump");
    EXPECT_EQ(self.resultBytes, read.resultBytes);
    EXPECT_EQ(self.facts, expected);
    EXPECT_TRUE(leftovers().empty());
}

// A job that ends by its limits (here a crash while it downloads) answers with the empty result and
// no facts: not those of an earlier job of the same site either.
TEST_F(Worker, NoStaleFactsBesideAnEmptyAnswer) {
    http.addStall("/stall");
    http.start();
    dir.write(core::factsFileName("14"), core::factsFileBytes({200, "http://old.example/", 0, {"nofollow"}, true, true,
                                                               Robots::Disallowed}));
    const std::string program = dir.file("Korvane.dll");
    const std::string fields = core::workerCommandLine(14, http.url("/stall"), kOwn);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(fields.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    for (int i = 0; i < 1000 && http.requests.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(http.requests.load(), 0);
    kill(pid, SIGSEGV);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(dir.read(core::resultFileName("14")), core::resultFileBytes("14", ""));
    EXPECT_FALSE(dir.exists(core::factsFileName("14")));
}

} // namespace
