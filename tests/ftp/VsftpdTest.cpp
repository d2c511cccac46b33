// The session against a stock vsftpd: explicit TLS with the session reuse it requires on every data
// connection, files that break off half way, and a login folder that is not "/".
#include "publish/FtpSession.h"

#include "core/TextCodec.h"
#include "ftp/Vsftpd.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using publish::FtpSession;
using testing_support::TempFolder;
using testing_support::Vsftpd;
using testing_support::VsftpdOptions;
namespace fs = std::filesystem;

namespace {

// Logs in as a user who trusted the server's self-signed certificate.
bool trustAndConnect(FtpSession& ftp, const Vsftpd& server) {
    FtpSession first;
    EXPECT_FALSE(first.connect("127.0.0.1", server.user(), server.password(), server.port()));
    EXPECT_TRUE(first.untrustedCertificate()) << first.lastError();
    if (!first.untrustedCertificate()) return false;
    ftp.trustKey(first.untrustedCertificate()->pin);
    return ftp.connect("127.0.0.1", server.user(), server.password(), server.port());
}

std::string content(size_t size, char seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = char(seed + i * 7 + i / 251);
    return s;
}

TEST(Vsftpd, EveryFileArrivesWholeOverTlsWhileTheServerRequiresSessionReuse) {
    Vsftpd server;
    ASSERT_TRUE(server.running());
    fs::create_directories(server.root() + "public_html");
    TempFolder local;
    FtpSession ftp;
    ASSERT_TRUE(trustAndConnect(ftp, server)) << ftp.lastError();
    ASSERT_TRUE(ftp.changeDir("public_html")) << ftp.lastError();

    // Each transfer opens a data connection of its own, which the server takes only when it
    // resumes the control connection's TLS session.
    const size_t sizes[] = {0, 1, 700, 4096, 65536, 300000, 5, 12, 33, 1000};
    for (size_t i = 0; i < std::size(sizes); ++i) {
        const std::string name = "page" + std::to_string(i) + ".html";
        local.write(name, content(sizes[i], char('a' + i)));
        EXPECT_TRUE(ftp.putFile(local.file(name), name)) << name << ": " << ftp.lastError();
    }
    // Sent again over pages that are there: each is replaced whole.
    for (size_t i = 0; i < 3; ++i) {
        const std::string name = "page" + std::to_string(i) + ".html";
        local.write(name, content(sizes[i] + 10, 'Z'));
        EXPECT_TRUE(ftp.putFile(local.file(name), name)) << name << ": " << ftp.lastError();
    }
    for (size_t i = 0; i < std::size(sizes); ++i) {
        const std::string name = "page" + std::to_string(i) + ".html";
        EXPECT_EQ(core::readFileBytes(server.root() + "public_html/" + name), local.read(name)) << name;
    }
    const auto listing = ftp.list();
    ASSERT_TRUE(listing) << ftp.lastError();
    EXPECT_EQ(listing->size(), std::size(sizes)); // no temporary left beside them
    EXPECT_FALSE(ftp.replacedByDelete());         // vsftpd renames over an existing file
}

TEST(Vsftpd, ATransferThatBreaksOffLeavesTheLiveFileAsItWas) {
    for (const bool tls : {true, false}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        Vsftpd server(VsftpdOptions{tls, 16384});
        ASSERT_TRUE(server.running());
        core::writeFileAtomic(server.root() + "index.html", "the live page");
        TempFolder local;
        local.write("big.html", content(100000, 'b'));
        local.write("small.html", "a new page");
        FtpSession ftp;
        if (tls)
            ASSERT_TRUE(trustAndConnect(ftp, server)) << ftp.lastError();
        else
            ASSERT_TRUE(ftp.connect("127.0.0.1", server.user(), server.password(), server.port()));

        // The server stops writing after 16 KiB and drops the connection.
        EXPECT_FALSE(ftp.putFile(local.file("big.html"), "index.html"));
        EXPECT_FALSE(ftp.lastError().empty());
        const std::string live = core::readFileBytes(server.root() + "index.html").value_or("<missing>");
        EXPECT_TRUE(live == "the live page") << live.size() << " bytes: " << live.substr(0, 20);
        // What it wrote of the new one was taken away again.
        EXPECT_FALSE(fs::exists(server.root() + "index.html" + std::string(publish::kUploadTemporarySuffix)));

        // The session goes on, and a file that fits replaces the page.
        local.write("big.html", "short enough");
        EXPECT_TRUE(ftp.putFile(local.file("big.html"), "index.html")) << ftp.lastError();
        EXPECT_EQ(core::readFileBytes(server.root() + "index.html"), std::string("short enough"));
    }
}

TEST(Vsftpd, AnAbsoluteFolderIsEnteredFromALoginFolderThatIsNotTheTop) {
    Vsftpd server(VsftpdOptions{false, 0});
    ASSERT_TRUE(server.running());
    fs::create_directories(server.root() + "public_html/links");
    TempFolder local;
    local.write("f.html", "page");
    FtpSession ftp;
    ASSERT_TRUE(ftp.connect("127.0.0.1", server.user(), server.password(), server.port())) << ftp.lastError();
    ASSERT_NE(ftp.currentDir(), "/");
    EXPECT_EQ(ftp.currentDir(), server.loginFolder());

    const std::string target = server.loginFolder() + "/public_html/links";
    ASSERT_TRUE(ftp.enterPath(target + "/")) << ftp.lastError();
    EXPECT_EQ(ftp.currentDir(), target);
    EXPECT_TRUE(ftp.putFile(local.file("f.html"), "f.html")) << ftp.lastError();
    EXPECT_EQ(core::readFileBytes(server.root() + "public_html/links/f.html"), std::string("page"));

    // A folder that is not there, and paths the program never enters, leave the session where it is.
    for (const std::string& bad : {target + "/missing", std::string("public_html"), target + "/../links",
                                  target + "/./x", std::string("/x\r\nDELE f.html")}) {
        EXPECT_FALSE(ftp.enterPath(bad)) << bad;
        EXPECT_FALSE(ftp.lastError().empty()) << bad;
        EXPECT_EQ(ftp.currentDir(), target) << bad;
    }
    ASSERT_TRUE(ftp.enterPath("/")) << ftp.lastError();
    EXPECT_EQ(ftp.currentDir(), "/");
    EXPECT_TRUE(fs::exists(server.root() + "public_html/links/f.html"));
}

} // namespace
