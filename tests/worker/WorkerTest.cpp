// The real Korvane.dll in a temporary program folder against pages on a loopback server.
#include "core/TextCodec.h"
#include "core/WorkerJob.h"
#include "support/Encode.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <chrono>
#include <csignal>
#include <filesystem>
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
};

class Worker : public ::testing::Test {
protected:
    void SetUp() override {
        dir.installPrograms(false);
        dir.write("LCSiteNames.txt", core::toCp932("\r\n  私のサイト名  \r\n\r\nOtherName\r\n"));
    }

    // Starts the worker with the field text as one argument, as the coordinator does.
    WorkerRun run(const std::string& fields, const std::string& resultId) {
        const std::string program = dir.file("Korvane.dll");
        std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(fields.c_str()), nullptr};
        WorkerRun r;
        const auto start = Clock::now();
        pid_t pid = -1;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return r;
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
        return r;
    }
    WorkerRun check(const std::string& path, const std::string& own = kOwn, const std::string& id = "12") {
        return run(core::workerCommandLine(std::stoll(id), http.url(path), own), id);
    }

    // Work files left in data/ besides results.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.file("data"))) {
            const std::string n = e.path().filename().string();
            if (n.rfind("~retftpchk", 0) != 0) out.push_back(n);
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
    const char* argv[] = {reader.c_str(), "5", pageUrl.c_str(), type.c_str(), kOwn.c_str(), nullptr};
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
TEST_F(Worker, ReaderOutOfMemoryAnswersWithTheEmptyResult) {
    std::string page = "<a href='http://me.example/'>x</a>";
    while (page.size() < 3 * 1024 * 1024) page += "<p>x";
    dir.write(core::pageFileName("6"), page);
    const std::string reader = dir.file("korvane-reader");
    const std::string pageUrl = "http://p.example/", type = "text/html";
    const char* argv[] = {reader.c_str(), "6", pageUrl.c_str(), type.c_str(), kOwn.c_str(), nullptr};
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
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(dir.read(core::resultFileName("6")), core::resultFileBytes("6", ""));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Worker, ReaderTakesOnlyIdsTheWorkerGives) {
    const std::string reader = dir.file("korvane-reader");
    for (const char* id : {"../x", "", "-", "1a"}) {
        SCOPED_TRACE(id);
        const char* argv[] = {reader.c_str(), id, "http://p.example/", "", kOwn.c_str(), nullptr};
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
