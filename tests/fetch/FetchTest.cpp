// Page download against a loopback server, and page decoding.
#include "core/TextCodec.h"
#include "fetch/Charset.h"
#include "fetch/PageDownload.h"
#include "fetch/PageLoad.h"
#include "support/Encode.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

using testing_support::encode;
using testing_support::LoopbackServer;

namespace {

// The routes cover each way a download can end. /echo reflects request headers, /jump redirects,
// /missing is a 404 with a body, /huge is 3 MiB, and /stall sends a prefix and then stops sending.
class Download : public ::testing::Test {
protected:
    void SetUp() override {
        auto& s = http.server();
        // The four headers are joined with "|", so one string comparison checks them all,
        // including any that are absent, which come back empty.
        s.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("User-Agent") + "|" + req.get_header_value("Cache-Control") + "|" +
                                req.get_header_value("Pragma") + "|" + req.get_header_value("Accept-Language"),
                            "text/plain");
        });
        s.Get("/jump", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/dir/final.html"); });
        s.Get("/dir/final.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<p>final</p>", "text/html; charset=EUC-JP");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<a href='/'>not here</a>", "text/html");
        });
        s.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(3 * 1024 * 1024, 'x'), "text/html");
        });
        http.addStall("/stall", "<a href='http://me.example/'>before the stall</a>");
        http.start();
    }
    LoopbackServer http;
};

TEST_F(Download, AnnouncesItselfAndBypassesCaches) {
    auto d = fetch::downloadPage(http.url("/echo"));
    EXPECT_EQ(d.body, std::string(fetch::kWorkerUserAgent) + "|no-cache|no-cache|ja,en;q=0.8");
    fetch::DownloadOptions file;
    file.userAgent = fetch::kFileUserAgent;
    EXPECT_EQ(fetch::downloadPage(http.url("/echo"), file).body, "WinInet|no-cache|no-cache|ja,en;q=0.8");
}

// The redirect is followed. finalUrl and contentType are those of the page reached, not of /jump.
TEST_F(Download, FollowsRedirectsAndReportsTheFinalAddress) {
    auto d = fetch::downloadPage(http.url("/jump"));
    EXPECT_EQ(d.body, "<p>final</p>");
    EXPECT_EQ(d.finalUrl, http.url("/dir/final.html"));
    EXPECT_EQ(d.contentType, "text/html; charset=EUC-JP");
}

// A non-2xx answer is not a failure: its status and body both come back.
TEST_F(Download, AnErrorPageIsThePage) {
    auto d = fetch::downloadPage(http.url("/missing"));
    EXPECT_EQ(d.status, 404);
    EXPECT_EQ(d.body, "<a href='/'>not here</a>");
}

// A refused port, a bare scheme and an unsupported scheme each give an empty body and a non-empty
// error.
TEST_F(Download, FailuresGiveNoBytes) {
    for (const std::string& url : {"http://127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()) + "/",
                                  std::string("http://"), std::string("ftp://127.0.0.1/")}) {
        auto d = fetch::downloadPage(url);
        EXPECT_TRUE(d.body.empty()) << url;
        EXPECT_FALSE(d.error.empty()) << url;
    }
}

// The 3 MiB body is cut to exactly maxBytes (1 MiB) and marked truncated.
TEST_F(Download, BodiesAreCutAtTheCapAndAtTheTimeLimit) {
    fetch::DownloadOptions o;
    o.maxBytes = 1024 * 1024;
    auto big = fetch::downloadPage(http.url("/huge"), o);
    EXPECT_EQ(big.body.size(), o.maxBytes);
    EXPECT_TRUE(big.truncated);

    // A page that stops sending keeps what arrived before the limit.
    o.totalTimeoutMs = 1500;
    // With a 1.5 s total limit, the stalled page keeps its prefix and is also marked truncated.
    auto stalled = fetch::downloadPage(http.url("/stall"), o);
    EXPECT_EQ(stalled.body, "<a href='http://me.example/'>before the stall</a>");
    EXPECT_TRUE(stalled.truncated);
}

// Enough Japanese text for detection to have something to go on.
const std::string kJapanese = "<p>相互リンク集へようこそ。こちらは日本語のページです。リンクの確認をお願いします。</p>"
                              "<a href='http://me.example/'>私のサイトへのリンク</a>";

// A charset is chosen in this order: a byte order mark, then the Content-Type charset, then a meta
// declaration, then detection. Declared names map to wider sets: Shift_JIS becomes CP932, EUC-JP
// becomes EUC-JP-MS, and detected ISO-2022-JP becomes ISO-2022-JP-2. A header without a charset,
// or with an unknown name, passes on to the next step.
TEST(Charset, DeclarationsThenDetection) {
    const std::string sjis = encode(kJapanese, "CP932");
    const std::string euc = encode(kJapanese, "EUC-JP");
    const std::string jis = encode(kJapanese, "ISO-2022-JP");
    struct {
        std::string bytes;
        std::string contentType;
        std::string expected;
    } cases[] = {
        {"\xEF\xBB\xBF" + kJapanese, "text/html; charset=Shift_JIS", "UTF-8"}, // a byte order mark wins
        {sjis, "text/html; charset=\"shift_jis\"", "CP932"},
        {euc, "text/html;charset=x-euc-jp", "EUC-JP-MS"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">" + sjis, "text/html", "CP932"},
        {"<META charset='euc-jp'>" + euc, "", "EUC-JP-MS"},
        {"<meta charset=bogus-name>" + euc, "text/html; charset=nonsense", "EUC-JP-MS"}, // unknown names fall through
        {sjis, "", "CP932"},
        {euc, "", "EUC-JP-MS"},
        {jis, "", "ISO-2022-JP-2"},
        {kJapanese, "", "UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType + " / " + c.bytes.substr(0, 40));
        const std::string cs = fetch::choosePageCharset(c.bytes, c.contentType);
        EXPECT_EQ(cs, c.expected);
        const std::string text = fetch::decodeToUtf8(c.bytes, cs);
        EXPECT_NE(text.find("私のサイトへのリンク"), std::string::npos) << cs;
        // rfind with position 0 only tests whether the text starts with "<", which shows that
        // decoding strips the byte order mark.
        EXPECT_NE(text.rfind("<", 0), std::string::npos) << "no byte order mark in the text";
    }
}

// Pure ASCII gives detection nothing to go on, and it is read as CP932.
TEST(Charset, PlainAsciiIsReadAsTheUsersCodePage) {
    EXPECT_EQ(fetch::choosePageCharset("<a href=x>plain ascii</a>", ""), "CP932");
}

TEST(Charset, UndecodableBytesBecomeReplacementCharacters) {
    // Each undecodable byte becomes its own U+FFFD. Both \x81\xFF and a UTF-8 sequence cut at the
    // end after two bytes give two replacement characters.
    EXPECT_EQ(fetch::decodeToUtf8("a\x81\xFF" "b", "CP932"), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
    EXPECT_EQ(fetch::decodeToUtf8("ok\xE3\x81", "UTF-8"), "ok\xEF\xBF\xBD\xEF\xBF\xBD");
}

// loadPage decodes and parses in one call, and anchors() gives the decoded link text. An empty
// page, a page of only blanks and line ends, or an unreadable file gives no document.
TEST(PageLoad, DecodesParsesAndRefusesEmptyPages) {
    auto doc = fetch::loadPage(encode(kJapanese, "CP932"), "http://p.example/x/", "");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->anchors().size(), 1u);
    EXPECT_EQ(doc->anchors()[0].text, "私のサイトへのリンク");
    EXPECT_FALSE(fetch::loadPage("", "http://p/", ""));
    EXPECT_FALSE(fetch::loadPage("\r\n  \r\n", "http://p/", ""));
    EXPECT_FALSE(fetch::loadPageFile("/nonexistent/page.html", "http://p/", ""));
}

} // namespace
