/*
 * Checks the FTP client layer in two ways: pure functions (listing parsers, remote-name checks and
 * decoding, host:port splitting, failure and certificate texts) fed with fixed inputs, and
 * FtpSession driven against a real local FtpServer child process. A server-backed test starts its
 * own server with a fresh user, password and root folder, asserts running() so a server that never
 * printed its port stops the test early, then connects and checks the session's return values and
 * lastError() together with the files the server really holds under root(). Tests that pass a log
 * file read the verbs the server received, taking only what was appended after a recorded size so
 * that one call's commands are judged alone.
 */
#include "publish/FtpSession.h"

#include "publish/CurlText.h"

#include "core/TextCodec.h"
#include "ftp/FtpServer.h"
#include "support/TempFolder.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <filesystem>
#include <functional>

using publish::FtpEntry;
using publish::FtpSession;
using testing_support::FtpServer;
using testing_support::FtpServerOptions;
namespace fs = std::filesystem;

namespace {

// True only when some entry matches both the name and the type, so a file and a folder with the
// same name are told apart; an empty listing gives false.
bool has(const std::vector<FtpEntry>& l, const std::string& name, FtpEntry::Type type) {
    for (const auto& e : l)
        if (e.name == name && e.type == type) return true;
    return false;
}

TEST(FtpListing, ParsesBothFormsAndDropsNamesThatLeaveTheFolder) {
    auto mlsd = publish::parseMlsd("type=cdir;perm=el; .\r\n"
                                   "type=pdir;perm=el; ..\r\n"
                                   "type=dir;modify=20240101000000; public_html\r\n"
                                   "type=file;size=10; index.html\r\n"
                                   "Type=OS.unix=symlink;size=3; link\r\n"
                                   "type=file;size=1; my file.txt\r\n"
                                   "type=file;size=1; a/b\r\n"
                                   "type=dir;size=1; ..\r\n");
    // Eight MLSD lines go in and four must come out: the cdir and pdir lines, the name with a
    // slash and the dir literally named ".." are all dropped. The symlink line, whose type fact is
    // neither dir nor file, must still give an entry, and the name with an inner space must keep
    // it.
    ASSERT_EQ(mlsd.size(), 4u);
    EXPECT_TRUE(has(mlsd, "public_html", FtpEntry::Type::Folder));
    EXPECT_TRUE(has(mlsd, "index.html", FtpEntry::Type::File));
    EXPECT_TRUE(has(mlsd, "link", FtpEntry::Type::Other));
    EXPECT_TRUE(has(mlsd, "my file.txt", FtpEntry::Type::File));

    // LIST as servers print it: one line each, and what it must give.
    struct ListCase {
        // The raw LIST line, without its line end; a CRLF is added before parsing.
        const char* line;
        const char* name; // nullptr: the line gives no entry
        // Ignored when name is nullptr; the cases then give it as {}.
        FtpEntry::Type type;
    };
    // The cases cover the Unix long form with and without a group column, numeric owners, names
    // with runs of spaces or date-like text, a non-ASCII month, and the DOS form with and without
    // <DIR>; the "total" line and ".." must give no entry.
    const ListCase listCases[] = {
        {"total 12", nullptr, {}},
        {"drwxr-xr-x   2 u  g      4096 Jan  1 10:00 public_html", "public_html", FtpEntry::Type::Folder},
        {"-rw-r--r--   1 u  g        10 Jan  1  2020 my page.html", "my page.html", FtpEntry::Type::File},
        {"lrwxrwxrwx   1 u  g         3 Jan  1 10:00 www -> public_html", "www", FtpEntry::Type::Other},
        {"drwxr-xr-x   2 u  g      4096 Jan  1 10:00 ..", nullptr, {}},
        // vsftpd's default: owner and group as numbers.
        {"drwxr-xr-x    2 1000     1000         4096 Jan 01 12:00 public_html", "public_html",
         FtpEntry::Type::Folder},
        {"-rw-r--r--    1 1000     1000          123 Dec 31  2019 index.html", "index.html",
         FtpEntry::Type::File},
        {"lrwxrwxrwx    1 0        0              11 Feb 03 09:15 docs -> public_html", "docs",
         FtpEntry::Type::Other},
        // No group column.
        {"drwxr-xr-x 2 ftp 4096 Jan 01 12:00 public_html", "public_html", FtpEntry::Type::Folder},
        {"-rw-r--r-- 1 ftp 77 Mar  5 2021 two  spaces.html", "two  spaces.html", FtpEntry::Type::File},
        // A name that looks like a date itself.
        {"-rw-r--r--   1 u  g        10 Jan  1 10:00 Jan 1 10:00 notes", "Jan 1 10:00 notes",
         FtpEntry::Type::File},
        {"drwxr-xr-x   2 user group   4096 12月 13 00:07 日本語 フォルダ", "日本語 フォルダ",
         FtpEntry::Type::Folder},
        {"01-01-20  10:00AM       <DIR>          dos dir", "dos dir", FtpEntry::Type::Folder},
        {"01-01-20  10:00AM                  123 dos.txt", "dos.txt", FtpEntry::Type::File},
        {"12-31-2019  11:59PM       <DIR>          y2k", "y2k", FtpEntry::Type::Folder},
        {"12-31-2019  11:59PM                 4096 a b.htm", "a b.htm", FtpEntry::Type::File},
    };
    // Each line is parsed on its own, so a stray entry or a lost one is pinned to the line
    // streamed with the failure.
    for (const auto& c : listCases) {
        auto got = publish::parseList(std::string(c.line) + "\r\n");
        if (!c.name) {
            EXPECT_TRUE(got.empty()) << c.line;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << c.line;
        EXPECT_EQ(got[0].name, c.name) << c.line;
        EXPECT_EQ(got[0].type, c.type) << c.line;
    }
    // One listing with a bare LF in the middle and CRLF elsewhere must give two entries: both line
    // ends split lines, and the "total" line is skipped.
    EXPECT_EQ(publish::parseList("total 8\r\ndrwxr-xr-x 2 ftp 4096 Jan 01 12:00 a\n-rw-r--r-- 1 ftp 1 Jan 01 "
                                 "12:00 b\r\n")
                  .size(),
              2u);

    // Empty, "." and "..", slashes of either kind, an embedded CR LF that could smuggle in a
    // second command, and a tab all count as not plain.
    for (const char* bad : {"", ".", "..", "a/b", "..\\x", "x\r\nDELE y", "tab\tname"})
        EXPECT_FALSE(publish::isPlainRemoteName(bad)) << bad;
    // Two dots inside a longer name are allowed; only names that are exactly "." or ".." are
    // refused on that ground.
    EXPECT_TRUE(publish::isPlainRemoteName("リンク集..html"));

    // An explicit port is split off at the colon.
    EXPECT_EQ(publish::splitHostPort("127.0.0.1:2121"), std::make_pair(std::string("127.0.0.1"), 2121));
    // No colon gives the default port 21.
    EXPECT_EQ(publish::splitHostPort("ftp.example.jp"), std::make_pair(std::string("ftp.example.jp"), 21));
    // A port out of range (99999) is not split off: the whole text stays the host and the port
    // falls back to 21.
    EXPECT_EQ(publish::splitHostPort("h:99999"), std::make_pair(std::string("h:99999"), 21));
}

// Names are shown (and kept as the initial folder) as UTF-8 when they are, else as Shift_JIS.
TEST(FtpListing, RemoteNamesAreShownAsUtf8OrElseAsShiftJis) {
    // Valid UTF-8 passes through unchanged, except that the three leading bytes in the third case
    // must be stripped; bytes that are not valid UTF-8 are shown through the CP932 decoder.
    const struct {
        std::string bytes, shown;
    } cases[] = {
        {"public_html", "public_html"},
        {"テスト", "テスト"},
        {"\xEF\xBB\xBF"
         "bom",
         "bom"},
        {"😀 emoji", "😀 emoji"},
        {core::toCp932("テスト"), "テスト"},
        {"\xC0\xAF", core::fromCp932("\xC0\xAF")},         // an overlong "/" is no UTF-8
        {"\xED\xA0\x80", core::fromCp932("\xED\xA0\x80")}, // nor is a surrogate
        {"\xE3\x81", core::fromCp932("\xE3\x81")},         // nor a cut-off character
    };
    // The shown text is streamed with a failure because the raw bytes may not print.
    for (const auto& c : cases)
        EXPECT_EQ(publish::shownRemoteName(c.bytes), c.shown) << c.shown;
    // A path whose middle part is CP932 comes out wholly in UTF-8 with its slashes kept, as the
    // initial folder is shown.
    EXPECT_EQ(publish::shownRemotePath("/public_html/" + core::toCp932("テスト") + "/links"),
              "/public_html/テスト/links");
}

// After the failed login, list, changeDir and putFile each return false, because the session never
// reached a logged-in state.
TEST(FtpSessionTest, WrongPasswordFailsWithAClearMessageAndLaterCallsFailToo) {
    FtpServer server;
    ASSERT_TRUE(server.running());
    FtpSession ftp;
    EXPECT_FALSE(ftp.connect("127.0.0.1", server.user(), "wrong", server.port()));
    EXPECT_NE(ftp.lastError().find("ログインできませんでした"), std::string::npos) << ftp.lastError();
    EXPECT_FALSE(ftp.loggedIn());
    EXPECT_FALSE(ftp.list());
    EXPECT_FALSE(ftp.changeDir("x"));
    EXPECT_FALSE(ftp.putFile("/etc/hostname", "x"));
}

TEST(FtpSessionTest, NoServerListeningIsAClearError) {
    int port;
    {
        // Ending this scope stops the server, so its port was free a moment ago and nothing
        // listens on it now.
        FtpServer gone; // a port that was just free and has no listener now
        port = gone.port();
    }
    FtpSession ftp;
    // Bounds the connect attempt so the test cannot hang on a port that gives no reply.
    ftp.connectTimeout = 5;
    EXPECT_FALSE(ftp.connect("127.0.0.1", "u", "p", port));
    EXPECT_NE(ftp.lastError().find("接続できません"), std::string::npos) << ftp.lastError();
}

// The user's cancel ends the call with the program's word for it, not libcurl's "Callback aborted".
TEST(FtpSessionTest, ACancelledCallSaysSoInJapaneseAlone) {
    FtpServer server;
    ASSERT_TRUE(server.running());
    FtpSession ftp;
    ASSERT_TRUE(ftp.connect("127.0.0.1", server.user(), server.password(), server.port())) << ftp.lastError();
    // Cancelling before the call makes the very next call fail, and the message must be exactly
    // the Japanese word with nothing from libcurl added.
    ftp.cancel();
    EXPECT_FALSE(ftp.list());
    EXPECT_EQ(ftp.lastError(), "中止しました。");
}

// libcurl's result as the boxes say it: the common causes in Japanese alone, the server's refusal
// in its own words, and libcurl's English only where it tells more than the Japanese.
TEST(FtpFailureText, CommonCausesInJapaneseAndLibcurlsWordsOnlyWhereTheyHelp) {
    // code is passed as an int CURLcode, english is libcurl's error-buffer text, and reply is the
    // server's last reply, which may be empty.
    const struct {
        int code;
        const char* english;
        const char* reply;
        const char* shown;
    } cases[] = {
        {CURLE_ABORTED_BY_CALLBACK, "Callback aborted", "", "中止しました。"},
        {CURLE_COULDNT_CONNECT, "Failed to connect to 127.0.0.1 port 21 after 0 ms: Couldn't connect to server",
         "", "サーバーに接続できません。"},
        {CURLE_COULDNT_RESOLVE_HOST, "Could not resolve host: ftp.example.jp", "", "ホスト名が見つかりません。"},
        {CURLE_OPERATION_TIMEDOUT, "Operation timed out after 30001 milliseconds", "", "サーバーが応答しません。"},
        {CURLE_RECV_ERROR, "Failure when receiving data from the peer", "", "サーバーが接続を切りました。"},
        {CURLE_LOGIN_DENIED, "Access denied: 530", "530 Login incorrect.\r\n",
         "ログインできませんでした。ユーザー名とパスワードを確かめてください。（530 Login incorrect.）"},
        {CURLE_UPLOAD_FAILED, "Failed FTP upload: 553", "553 Could not create file.",
         "サーバーがファイルの受け取りを拒否しました。（553 Could not create file.）"},
        {CURLE_USE_SSL_FAILED, "Requested SSL level failed", "", "サーバーが暗号化した接続（TLS）に応じません。"},
        {CURLE_SSL_PINNEDPUBKEYNOTMATCH, "SSL: public key does not match pinned public key", "",
         "サーバーの証明書が、信頼したものと違います。"},
        // A TLS library's reason names what the Japanese cannot.
        {CURLE_SSL_CONNECT_ERROR, "OpenSSL/3.0.15: error:0A000102:SSL routines::unsupported protocol\n", "",
         "暗号化した接続（TLS）を始められませんでした。（OpenSSL/3.0.15: error:0A000102:SSL "
         "routines::unsupported protocol）"},
        // A rare cause keeps libcurl's words, its own message when the buffer is empty.
        {CURLE_TOO_MANY_REDIRECTS, "", "", "サーバーとの通信に失敗しました。（Number of redirects hit maximum amount）"},
        {CURLE_BAD_CONTENT_ENCODING, "Unrecognized content encoding type", "",
         "サーバーとの通信に失敗しました。（Unrecognized content encoding type）"},
    };
    // Traced rules: for CURLE_LOGIN_DENIED the reply "530 Login incorrect.\r\n" is appended in
    // full-width brackets with its CRLF trimmed; the TLS case keeps the English but drops its
    // trailing "\n"; for CURLE_TOO_MANY_REDIRECTS the empty buffer is replaced by libcurl's own
    // text for that code.
    for (const auto& c : cases)
        EXPECT_EQ(publish::curlFailureText(c.code, c.english, c.reply), c.shown) << c.code;

    // result is an OpenSSL verify result; english is libcurl's message about the same handshake.
    const struct {
        long result;
        const char* english;
        const char* shown;
    } certificates[] = {
        {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, "SSL certificate problem: self-signed certificate",
         "自己署名の証明書です（認証局が発行したものではありません）。"},
        {X509_V_ERR_CERT_HAS_EXPIRED, "SSL certificate problem: certificate has expired",
         "証明書の有効期限が切れています。"},
        {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY,
         "SSL certificate problem: unable to get local issuer certificate",
         "証明書を発行した認証局が分かりません（信頼されている認証局でないか、サーバーに中間証明書が設定されて"
         "いません）。"},
        // libcurl compares the name itself; OpenSSL found nothing wrong.
        {X509_V_OK, "SSL: no alternative certificate subject name matches target host name '127.0.0.1'",
         "証明書が、接続先のホスト名のものではありません。"},
        {X509_V_ERR_PATH_LENGTH_EXCEEDED, "SSL certificate problem: path length constraint exceeded",
         "証明書を検証できませんでした。（SSL certificate problem: path length constraint exceeded）"},
    };
    // A known verify result gives its Japanese sentence alone; X509_V_OK with libcurl's host-name
    // message is still told as a name mismatch; an unmapped result gets a generic sentence with
    // the English in brackets.
    for (const auto& c : certificates)
        EXPECT_EQ(publish::certificateProblemText(c.result, c.english), c.shown) << c.result;
}

// The parameter is whether the server offers MLSD; false passes "--no-mlsd" to the server script,
// so listings must work from LIST alone.
class FtpWalk : public ::testing::TestWithParam<bool> {};

// The same walk over a server with MLSD and over one that knows only LIST.
TEST_P(FtpWalk, FoldersFilesAndMovesAreTrackedOnTheServer) {
    FtpServer server(GetParam());
    ASSERT_TRUE(server.running());
    testing_support::TempFolder local;
    // Sixteen bytes given by explicit length, so the embedded NUL is kept; comparing the server's
    // copy byte for byte later shows that nothing was converted in transit.
    local.write("page.html", std::string("\x82\xa0\r\nbinary\0bytes", 16));

    FtpSession ftp;
    ASSERT_TRUE(ftp.connect("127.0.0.1", server.user(), server.password(), server.port())) << ftp.lastError();
    // A fresh session starts at "/", which maps to server.root().
    EXPECT_EQ(ftp.currentDir(), "/");
    auto empty = ftp.list();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    EXPECT_TRUE(ftp.makeDir("リンク 集"));
    // The second MKD of the same name must fail.
    EXPECT_FALSE(ftp.makeDir("リンク 集")); // exists already: the server says no
    ASSERT_TRUE(ftp.changeDir("リンク 集")) << ftp.lastError();
    EXPECT_EQ(ftp.currentDir(), "/リンク 集");
    EXPECT_FALSE(ftp.changeDir("missing"));
    // A failed CWD leaves currentDir() where it was.
    EXPECT_EQ(ftp.currentDir(), "/リンク 集");

    ASSERT_TRUE(ftp.putFile(local.file("page.html"), "index.html")) << ftp.lastError();
    // The server stores the file under the same UTF-8 name, so the name went over the wire as
    // UTF-8 bytes.
    EXPECT_EQ(core::readFileBytes(server.root() + "リンク 集/index.html"), local.read("page.html"));
    auto l = ftp.list();
    ASSERT_TRUE(l);
    EXPECT_TRUE(has(*l, "index.html", FtpEntry::Type::File));

    // A bare ".." is allowed and takes currentDir() back to "/"; compound forms like "../in" are
    // refused elsewhere.
    ASSERT_TRUE(ftp.changeDir(".."));
    EXPECT_EQ(ftp.currentDir(), "/");
    l = ftp.list();
    ASSERT_TRUE(l);
    EXPECT_TRUE(has(*l, "リンク 集", FtpEntry::Type::Folder));
    ASSERT_TRUE(ftp.changeDir("リンク 集"));
    EXPECT_TRUE(ftp.deleteFile("index.html"));
    // The second delete must fail because the file is already gone.
    EXPECT_FALSE(ftp.deleteFile("index.html"));
    EXPECT_FALSE(fs::exists(server.root() + "リンク 集/index.html"));
}

// Names the two instances Mlsd and ListOnly instead of the default numeric suffixes.
INSTANTIATE_TEST_SUITE_P(Listing, FtpWalk, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Mlsd" : "ListOnly"; });

TEST(FtpSessionTest, NamesThatWouldLeaveTheFolderAreRefusedBeforeAnythingIsSent) {
    FtpServer server;
    ASSERT_TRUE(server.running());
    // Made directly on disk, so the session sees a folder it did not create.
    fs::create_directories(server.root() + "in");
    testing_support::TempFolder local;
    local.write("f.txt", "x");
    // A file outside "in" that every refused name below points at; it must survive the test.
    core::writeFileAtomic(server.root() + "keep.txt", "keep");

    FtpSession ftp;
    ASSERT_TRUE(ftp.connect("127.0.0.1", server.user(), server.password(), server.port()));
    ASSERT_TRUE(ftp.changeDir("in"));
    // A parent path, a bare "..", an absolute path and a CR LF that carries a DELE must each be
    // refused by putFile, deleteFile and makeDir.
    for (const char* bad : {"../keep.txt", "..", "/keep.txt", "x\r\nDELE /keep.txt"}) {
        EXPECT_FALSE(ftp.putFile(local.file("f.txt"), bad)) << bad;
        EXPECT_FALSE(ftp.deleteFile(bad)) << bad;
        EXPECT_FALSE(ftp.makeDir(bad)) << bad;
    }
    EXPECT_FALSE(ftp.changeDir("../in"));
    EXPECT_EQ(ftp.currentDir(), "/in");
    EXPECT_EQ(core::readFileBytes(server.root() + "keep.txt"), std::string("keep"));
    // "in" still being empty shows that none of the refused calls created anything.
    EXPECT_TRUE(fs::is_empty(server.root() + "in"));
    // Neither the host box nor the user may reshape the address or the commands.
    FtpSession other;
    // A host with "@" and "/" would change the user or the path if put into a URL, so connect must
    // refuse it.
    EXPECT_FALSE(other.connect("evil@127.0.0.1/x", server.user(), server.password(), server.port()));
    // A user name carrying CR LF would add a command after USER; connect must refuse it and
    // keep.txt must still exist.
    EXPECT_FALSE(other.connect("127.0.0.1", server.user() + "\r\nDELE keep.txt", "p", server.port()));
    EXPECT_TRUE(fs::exists(server.root() + "keep.txt"));
}

// What the server refused is told as a refusal with the server's own reply, not as a lost line.
TEST(FtpSessionTest, ARefusalIsNamedWithTheServersReply) {
    FtpServer server;
    ASSERT_TRUE(server.running());
    fs::create_directories(server.root() + "d");
    testing_support::TempFolder local;
    local.write("f.bin", "x");
    FtpSession ftp;
    ASSERT_TRUE(ftp.connect("127.0.0.1", server.user(), server.password(), server.port()));
    struct Refusal {
        const char* what;
        std::function<bool()> call;
        // Only a substring is checked, since the rest of the server's reply text may vary.
        const char* reply; // the test server's words
    };
    const Refusal refusals[] = {
        {"STOR", [&] { return ftp.putFile(local.file("f.bin"), "refused.bin"); },
         "553 Quota exceeded, file not stored."},
        {"MKD of an existing folder", [&] { return ftp.makeDir("d"); }, "550 "},
        {"DELE of a missing file", [&] { return ftp.deleteFile("missing.html"); }, "550 "},
        {"CWD into a missing folder", [&] { return ftp.changeDir("missing"); }, "550 "},
    };
    // Each refusal must say 拒否, quote the server's reply, and must not be told as the server
    // hanging up.
    for (const auto& r : refusals) {
        EXPECT_FALSE(r.call()) << r.what;
        const std::string& e = ftp.lastError();
        EXPECT_NE(e.find("拒否"), std::string::npos) << r.what << ": " << e;
        EXPECT_NE(e.find(r.reply), std::string::npos) << r.what << ": " << e;
        EXPECT_EQ(e.find("接続を切りました"), std::string::npos) << r.what << ": " << e;
    }
    // A refusal leaves the connection as it was.
    EXPECT_TRUE(ftp.putFile(local.file("f.bin"), "ok.bin")) << ftp.lastError();
    // The refused STOR left nothing under its final name.
    EXPECT_FALSE(fs::exists(server.root() + "refused.bin"));
}

// A file goes under a temporary name and is renamed into place; a server that renames only onto a
// free name has the old file deleted just before, and the session says so.
TEST(FtpSessionTest, FilesAreRenamedIntoPlaceAndDeletedFirstWhereTheServerWillNotRenameOverThem) {
    testing_support::TempFolder work;
    // MLSD on, no TLS, every received verb appended to work/ftp.log, and a free port.
    FtpServer server(FtpServerOptions{true, {}, work.file("ftp.log"), 0});
    ASSERT_TRUE(server.running());
    work.write("new.html", "new");
    FtpSession ftp;
    ASSERT_TRUE(ftp.connect("127.0.0.1", server.user(), server.password(), server.port()));
    core::writeFileAtomic(server.root() + "page.html", "old");
    core::writeFileAtomic(server.root() + "noreplace.html", "old");
    core::writeFileAtomic(server.root() + "norename.html", "old");
    struct Case {
        const char* name;
        bool existed, deletedFirst;
        const char* commands; // what the server received for it after the login
    };
    // A plain replace and a new file each take STOR to a temporary name, then RNFR and RNTO onto
    // the name. For noreplace.html a DELE of the old file and a second RNFR and RNTO follow the
    // first rename. For norename.html the sequence runs STOR, RNFR, DELE, RNFR, then a STOR under
    // the final name and a DELE.
    const Case cases[] = {
        {"page.html", true, false, "STOR\nRNFR\nRNTO\n"},
        {"fresh.html", false, false, "STOR\nRNFR\nRNTO\n"},
        {"noreplace.html", true, true, "STOR\nRNFR\nRNTO\nDELE\nRNFR\nRNTO\n"},
        {"noreplace-fresh.html", false, false, "STOR\nRNFR\nRNTO\n"},
        // Renaming nothing, the server takes the file under its own name once the old one is gone.
        {"norename.html", true, true, "STOR\nRNFR\nDELE\nRNFR\nSTOR\nDELE\n"},
    };
    for (const auto& c : cases) {
        // The log size before the call, so only the verbs this putFile caused are compared.
        const size_t before = core::readFileBytes(work.file("ftp.log")).value_or("").size();
        EXPECT_TRUE(fs::exists(server.root() + c.name) == c.existed) << c.name;
        EXPECT_TRUE(ftp.putFile(work.file("new.html"), c.name)) << c.name << ": " << ftp.lastError();
        // replacedByDelete() must be true exactly for the names whose old file was deleted before
        // the rename.
        EXPECT_EQ(ftp.replacedByDelete(), c.deletedFirst) << c.name;
        EXPECT_EQ(core::readFileBytes(server.root() + c.name), std::string("new")) << c.name;
        std::string received = core::readFileBytes(work.file("ftp.log")).value_or("").substr(before);
        // Only the verbs that touch files: the folder checks and transfer settings around them vary.
        std::string files;
        for (const std::string& verb : core::splitLines(received))
            if (verb == "STOR" || verb == "RNFR" || verb == "RNTO" || verb == "DELE") files += verb + "\n";
        EXPECT_EQ(files, c.commands) << c.name;
    }
    auto l = ftp.list();
    ASSERT_TRUE(l);
    // Five entries are the five case names, so every temporary was renamed or deleted.
    EXPECT_EQ(l->size(), 5u); // no temporary left
    EXPECT_TRUE(publish::isUploadTemporary("a.html" + std::string(publish::kUploadTemporarySuffix)));
    EXPECT_FALSE(publish::isUploadTemporary("a.html"));
    // The suffix alone is not a temporary: a name must come before it.
    EXPECT_FALSE(publish::isUploadTemporary(publish::kUploadTemporarySuffix));
}

TEST(FtpSessionTest, ServerThatHangsUpMidTransferFailsThatFileAndTheNextCallReconnects) {
    FtpServer server;
    ASSERT_TRUE(server.running());
    fs::create_directories(server.root() + "d");
    testing_support::TempFolder local;
    // 100000 bytes, large enough to still be in transfer when the server hangs up; the size check
    // below shows the retry sent all of it.
    local.write("f.bin", std::string(100000, 'x'));
    FtpSession ftp;
    ASSERT_TRUE(ftp.connect("127.0.0.1", server.user(), server.password(), server.port()));
    ASSERT_TRUE(ftp.changeDir("d"));
    EXPECT_FALSE(ftp.putFile(local.file("f.bin"), "hangup.bin"));
    EXPECT_FALSE(ftp.lastError().empty());
    // The next call succeeds over a new connection and is back in "/d", the folder the session was
    // in before the hang-up.
    EXPECT_TRUE(ftp.putFile(local.file("f.bin"), "after.bin")) << ftp.lastError();
    EXPECT_EQ(ftp.currentDir(), "/d");
    EXPECT_EQ(fs::file_size(server.root() + "d/after.bin"), 100000u);
}

// What a shell pipeline prints, without its line end.
std::string shell(const std::string& command) {
    // Reads the output in 256-byte chunks until EOF; if popen fails the result is empty.
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    // Trims every trailing CR and LF, so the text compares equal to a value without a line end.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

TEST(FtpSessionTest, AnUnverifiedCertificateIsReadWithoutLoginAndATrustedKeyIsCheckedInTheHandshake) {
    testing_support::TempFolder certs;
    // The TLS server uses certs/a.pem as its certificate and logs every received verb to
    // certs/a.log.
    FtpServer tls(FtpServerOptions{true, certs.file("a.pem"), certs.file("a.log"), 0});
    ASSERT_TRUE(tls.running());
    // A log that does not exist reads as empty.
    auto received = [&](const char* log) { return core::readFileBytes(certs.file(log)).value_or(""); };

    FtpSession ftp;
    // The self-signed certificate fails verification, so connect returns false.
    EXPECT_FALSE(ftp.connect("127.0.0.1", tls.user(), tls.password(), tls.port()));
    // Said in Japanese, from OpenSSL's verify result, not in its English.
    EXPECT_EQ(ftp.lastError(), "サーバーの証明書を確認できませんでした。"
                               "自己署名の証明書です（認証局が発行したものではありません）。");
    // The session keeps the certificate it was shown, so the user can be asked whether to trust
    // it.
    ASSERT_TRUE(ftp.untrustedCertificate());
    const publish::ServerCertificate cert = *ftp.untrustedCertificate();
    EXPECT_EQ(cert.reason, "自己署名の証明書です（認証局が発行したものではありません）。");
    EXPECT_EQ(cert.subject, "CN = ftp.test.example, O = Korvane Test");
    EXPECT_EQ(cert.issuer, cert.subject);
    // Only the length of validFrom is checked here.
    EXPECT_EQ(cert.validFrom.size(), 16u) << cert.validFrom;
    EXPECT_FALSE(cert.changed);
    // Both as openssl computes them.
    const std::string pem = "'" + certs.file("a.pem") + "'";
    // The pin is "sha256//" followed by the base64 SHA-256 of the DER public key, the form libcurl
    // takes for a pinned public key.
    EXPECT_EQ(cert.pin, "sha256//" + shell("openssl x509 -in " + pem +
                                           " -pubkey -noout | openssl pkey -pubin "
                                           "-outform der | openssl dgst -sha256 -binary | openssl base64"));
    // Matches openssl's own colon-separated fingerprint once its label is added in front.
    EXPECT_EQ("sha256 Fingerprint=" + cert.fingerprint,
              shell("openssl x509 -in " + pem + " -noout -fingerprint -sha256"));
    // Two AUTH commands and nothing after them: neither the refused connect nor the certificate
    // read sent the user name or password.
    EXPECT_EQ(received("a.log"), "AUTH\nAUTH\n"); // the refused login and the reading: no USER, no PASS

    // Trusted, the key lets the session in, and listings and transfers go over TLS too.
    FtpSession trusted;
    // With the pin trusted, verification rests on the key matching during the handshake.
    trusted.trustKey(cert.pin);
    ASSERT_TRUE(trusted.connect("127.0.0.1", tls.user(), tls.password(), tls.port())) << trusted.lastError();
    certs.write("f.bin", "data");
    EXPECT_TRUE(trusted.putFile(certs.file("f.bin"), "f.bin")) << trusted.lastError();
    auto l = trusted.list();
    ASSERT_TRUE(l);
    EXPECT_TRUE(has(*l, "f.bin", FtpEntry::Type::File));
    // A PROT command was received, so the data channel was asked for protection as well.
    EXPECT_NE(received("a.log").find("PROT\n"), std::string::npos);

    // A server the key was trusted for may not drop TLS: no password goes in the clear.
    FtpServer plain(FtpServerOptions{true, {}, certs.file("plain.log"), 0});
    ASSERT_TRUE(plain.running());
    FtpSession strict;
    strict.trustKey(cert.pin);
    // The pin demands TLS from this server, which offers none, so connect fails before logging in.
    EXPECT_FALSE(strict.connect("127.0.0.1", plain.user(), plain.password(), plain.port()));
    EXPECT_EQ(received("plain.log").find("PASS"), std::string::npos) << received("plain.log");
    // No certificate was shown, so there is none to offer for trust.
    EXPECT_FALSE(strict.untrustedCertificate());
}

TEST(FtpTrustStore, OneLinePerServerAndOtherLinesKept) {
    testing_support::TempFolder dir;
    const std::string file = dir.file("trusted.txt");
    // A missing file gives an empty pin.
    EXPECT_EQ(publish::trustedPin(file, "127.0.0.1:21"), ""); // no file yet
    // Records are "host:port", a tab, the pin and a tab-separated fingerprint, each ending in
    // CRLF; the other lines are not in that form.
    dir.write("trusted.txt", "not ours\r\nftp.example.jp:21\tsha256//AAAA\tAB:CD\r\n"
                             "bad.example.jp:21\tmd5//x\tAB\r\n127.0.0.1:21\r\n");
    EXPECT_EQ(publish::trustedPin(file, "ftp.example.jp:21"), "sha256//AAAA");
    // A pin that is not sha256, a line with no fields, the same host with another port, and a
    // non-record line all give no pin.
    for (const char* none : {"bad.example.jp:21", "127.0.0.1:21", "ftp.example.jp:2121", "not ours"})
        EXPECT_EQ(publish::trustedPin(file, none), "") << none;
    publish::ServerCertificate a, b;
    a.pin = "sha256//first";
    a.fingerprint = "01:02";
    b.pin = "sha256//second";
    b.fingerprint = "03:04";
    ASSERT_TRUE(publish::trustCertificate(file, "127.0.0.1:21", a));
    // Trusting a second time for the same server replaces its line rather than adding one.
    ASSERT_TRUE(publish::trustCertificate(file, "127.0.0.1:21", b));
    EXPECT_EQ(publish::trustedPin(file, "127.0.0.1:21"), "sha256//second");
    EXPECT_EQ(dir.read("trusted.txt"),
              "not ours\r\nftp.example.jp:21\tsha256//AAAA\tAB:CD\r\n"
              "bad.example.jp:21\tmd5//x\tAB\r\n127.0.0.1:21\tsha256//second\t03:04\r\n");
    // The host is lower-cased and the port appended, making the key used in the trust file.
    EXPECT_EQ(publish::trustedServerName("FTP.Example.JP", 21), "ftp.example.jp:21");
}

} // namespace
