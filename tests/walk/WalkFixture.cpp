/*
 * Builds the world a random walk runs in: a local web server whose pages vary with the partner's
 * number, an FTP server, and a temporary program folder. The folder holds the database brought to
 * the schema, settings that point at those servers, sites in two tables, page templates and files
 * to open. serve() must run first, because the settings and site rows contain the web server's
 * addresses, and the FTP server must exist before writeSettings() reads its host and account.
 * texts(), openFiles() and saveFolder() supply the choices the walk's prompter draws from.
 */
#include "walk/WalkFixture.h"

#include "core/Database.h"
#include "core/IniFile.h"
#include "core/Maker.h"
#include "core/Startup.h"
#include "core/TextCodec.h"
#include "exchange/ExchangeFile.h"
#include "support/Fixture.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace walk {
namespace {

// Row counts for TSiteMaster and TopSiteMaster. The pages served for a number use the same
// arithmetic as its row, so a row and its pages agree.
constexpr int kMultiSites = 36;
constexpr int kOneSites = 10;
// Site 7 gets the slow link page and site 13 the redirect. Sites whose number is a multiple of 9
// open boxes of their own.
constexpr int kSlowSite = 7;
constexpr int kMovedSite = 13;
constexpr int kBoxSite = 9;

std::string siteName(int i) {
    static const char* const words[] = {"旅の記録", "ごはん日和", "空の写真館", "駅めぐり", "島の暮らし", "猫と散歩"};
    // The six words cycle, and the number keeps names distinct: 7 gives the second word followed
    // by 7.
    return std::string(words[i % 6]) + std::to_string(i);
}

// How a partner's link page answers a check.
enum class LinkPage { TextLink, ImageLink, NoLink, Missing, NameOnly, None };
// Chosen by remainder in enum order: 0 text link, 1 image link, 2 no link, 3 missing, 4 name only,
// 5 none; so site 9 is Missing. writeSites() uses the same value to choose the link address.
LinkPage linkPage(int i) { return static_cast<LinkPage>(i % 6); }

std::string readAll(const std::string& path) {
    auto b = core::readFileBytes(path);
    return b ? *b : std::string();
}

} // namespace

WalkFixture::WalkFixture() {
    serve();
    m_ftp = std::make_unique<testing_support::FtpServer>();
    m_dir.installPrograms(false);
    // The start-up's database steps: the template copied, then brought to the current schema.
    if (auto m = core::copyTemplateDatabase(m_dir.path())) throw std::runtime_error(m->text);
    if (auto m = core::checkSiteDatabase(m_dir.path())) throw std::runtime_error(m->text);
    writeSettings();
    writeSites();
    writeFiles();
}

void WalkFixture::serve() {
    auto& s = m_web.server();
    const std::string gif = readAll(testing_support::testData("publish/gif_88x31.gif"));
    const std::string png = readAll(testing_support::testData("publish/png_200x40.png"));
    s.Get("/own/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><title>うちのサイト</title></head><body><h1>うちのサイト</h1>"
                        "<a href=\"/own/links/\">リンク集</a></body></html>",
                        "text/html; charset=utf-8");
    });
    s.Get(R"(/banner/(\d+)\.(gif|png))", [gif, png](const httplib::Request& req, httplib::Response& res) {
        const int i = std::stoi(req.matches[1]);
        // Every fifth banner (4, 9, 14 and so on) answers 404, so banner checks meet failures. All
        // the others serve the same fixture image, chosen by extension.
        if (i % 5 == 4) {
            res.status = 404;
            return;
        }
        if (req.matches[2] == "gif")
            res.set_content(gif, "image/gif");
        else
            res.set_content(png, "image/png");
    });
    // A partner's top page: links to its link page, to others, and off the machine (blocked); a
    // request form for the check browser's filling; one page asks with boxes of its own.
    s.Get(R"(/s/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
        const int i = std::stoi(req.matches[1]);
        std::string body = "<html><head><title>" + siteName(i) + "</title>";
        // Sites 9, 18, 27 and 36 show an alert on load, ask before leaving and confirm before
        // submitting, so the check browser meets boxes from the page.
        if (i % kBoxSite == 0)
            body += "<script>alert('ようこそ " + siteName(i) + "');"
                    "window.onbeforeunload=function(){return 'まだ途中です';};</script>";
        // The next-site link wraps, so site 36 points to site 1. The relative links.html resolves
        // under the site's own folder.
        body += "</head><body><h1>" + siteName(i) + "</h1>"
                "<a href=\"links.html\">相互リンク</a> <a href=\"/s/" + std::to_string(i % kMultiSites + 1) + "/\">次のサイト</a> "
                "<a href=\"http://walk.invalid/\">外のサイト</a> <a href=\"links.html\" target=\"_blank\">別窓</a>"
                "<form method=\"post\" action=\"/s/" + std::to_string(i) + "/post\"";
        if (i % kBoxSite == 0) body += " onsubmit=\"return confirm('送信しますか？')\"";
        body += ">お名前<input name=\"name\"> URL<input name=\"url\"> メール<input name=\"email\">"
                "<select name=\"genre\"><option>旅行</option><option>料理</option></select>"
                "<textarea name=\"comment\"></textarea><input type=\"submit\" value=\"申込む\"></form>"
                "<img src=\"/banner/" + std::to_string(i) + ".gif\" alt=\"" + siteName(i) + "\"></body></html>";
        res.set_content(body, "text/html; charset=utf-8");
    });
    s.Post(R"(/s/(\d+)/post)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>受け付けました。<a href=\"./\">戻る</a></body></html>", "text/html; charset=utf-8");
    });
    s.Get(R"(/s/(\d+)/moved)", [](const httplib::Request& req, httplib::Response& res) {
        res.set_redirect("/s/" + std::string(req.matches[1]) + "/links.html");
    });
    s.Get(R"(/s/(\d+)/links.html)", [this](const httplib::Request& req, httplib::Response& res) {
        const int i = std::stoi(req.matches[1]);
        // Up to a second and a half, as partner servers answer: a check of a genre lasts a few
        // seconds, long enough for the walk to act and open boxes while its workers call back.
        std::this_thread::sleep_for(std::chrono::milliseconds(i * 137 % 1500));
        std::string links;
        // Missing, None and NoLink all fall to the default, a page that links only elsewhere.
        // Missing and None rows never point here, but a partner page's own link still leads here.
        switch (linkPage(i)) {
        case LinkPage::TextLink: links = "<a href=\"" + ownUrl() + "\">うちのサイト</a>"; break;
        case LinkPage::ImageLink:
            links = "<a href=\"" + ownUrl() + "\"><img src=\"/banner/1.gif\" alt=\"うちのサイト\"></a>";
            break;
        case LinkPage::NameOnly: links = "<a href=\"/own/other.html\">うちのサイトの別館</a>"; break;
        default: links = "<a href=\"/s/1/\">" + siteName(1) + "</a>"; break;
        }
        // The page names Shift_JIS only in its meta tag. Odd-numbered pages are converted and sent
        // without a charset header, while even ones are sent as UTF-8 with the header.
        const std::string page = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">"
                                 "<title>" + siteName(i) + "のリンク集</title></head><body><ul><li>" + links +
                                 "</li><li><a href=\"/s/2/\">" + siteName(2) + "</a></li></ul></body></html>";
        // Every other page in Shift_JIS, as many partner pages are.
        if (i % 2)
            res.set_content(core::toCp932(page), "text/html");
        else
            res.set_content(page, "text/html; charset=utf-8");
    });
    // The maker's site, whatever the build names, is one on this server: the walk reaches its pages
    // and the generated pages' credit links without leaving the machine.
    s.Get(R"(/maker/.*)", [](const httplib::Request& req, httplib::Response& res) {
        // Echoes the requested path, so any maker page the program links to resolves to a page
        // that names it.
        res.set_content("<html><head><title>maker</title></head><body>" + req.path +
                        " <a href=\"/maker/main.html\">main</a> <a href=\"/s/1/\">partner</a></body></html>",
                        "text/html; charset=utf-8");
    });
    // Slower than the longest wait the walk allows the event loop: fetching it must not block it.
    s.Get("/slow/links.html", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::seconds(6));
        res.set_content("<html><body>遅いページ</body></html>", "text/html; charset=utf-8");
    });
    m_web.start();
    core::setMakerSite(m_web.url("/maker"));
}

void WalkFixture::writeSettings() {
    const std::string ini = m_dir.file("data.ini");
    core::writeSetting(ini, "Environment_Section", "Vorlick", "3");
    core::writeSetting(ini, "Environment_Section", "TitleName", "散歩道リンク集");
    core::writeSetting(ini, "Vorlick_Section", "SerchURL", ownUrl());
    // When the FTP server is not running, the host is a loopback port nothing listens on, so
    // uploads fail at once without leaving the machine.
    core::writeSetting(ini, "FTP_Section", "HostName", m_ftp->running() ? m_ftp->host() : "127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()));
    core::writeSetting(ini, "FTP_Section", "AccountName", m_ftp->user());
    core::writeSetting(ini, "FTP_Section", "Password", m_ftp->password());
    core::writeSetting(ini, "FTP_Section", "LinkFolder", "links");
    core::writeSetting(ini, "FTP_Section", "LinkAddress", m_web.url("/own/links/"));
    core::writeTextFile(m_dir.file("LCSiteNames.txt"), "うちのサイト\n");
}

void WalkFixture::writeSites() {
    auto db = core::Database::open(m_dir.file("link.mdb"));
    const struct {
        long long id;
        const char* name;
        const char* html;
    } genres[] = {{3, "旅行", "travel"}, {4, "料理", "food"}, {5, "写真", "photo"}, {6, "日記", "diary"}};
    for (const auto& g : genres) {
        testing_support::addGenre(*db, "TGenreMaster", g.id, g.name, g.id * 10, g.html);
        if (g.id <= 4) testing_support::addGenre(*db, "TopGenreMaster", g.id, g.name, g.id * 10);
    }
    auto add = [&](const std::string& table, int i, long long genre) {
        testing_support::SiteSpec s;
        s.id = i;
        s.genre = genre;
        s.name = siteName(i);
        s.url = m_web.url("/s/" + std::to_string(i) + "/");
        switch (linkPage(i)) {
        case LinkPage::Missing: s.linkRef = m_web.url("/s/" + std::to_string(i) + "/missing.html"); break;
        case LinkPage::None: break;
        default: s.linkRef = m_web.url("/s/" + std::to_string(i) + "/links.html"); break;
        }
        // These override the link address linkPage chose; sites 7 and 13 would otherwise have
        // image-link pages.
        if (i == kSlowSite) s.linkRef = m_web.url("/slow/links.html");
        if (i == kMovedSite) s.linkRef = m_web.url("/s/" + std::to_string(i) + "/moved");
        // The flags use different moduli so their combinations spread. For example, site 12 has
        // sinsei and checked false but view true. A multiple of 5 gets a null view, whatever the
        // earlier test set.
        s.sinsei = i % 3 ? core::kJetTrue : core::kJetFalse;
        s.checked = i % 4 ? core::kJetTrue : core::kJetFalse;
        s.view = i % 11 ? core::kJetTrue : core::kJetFalse;
        if (i % 5 == 0) s.view = std::nullopt;
        s.sort = i;
        s.linkText = i % 4 == 1 ? std::optional<std::string>("うちのサイト") : std::nullopt;
        // Set only where sinsei is true, using the same i mod 3 test.
        if (i % 3) s.sinseiDate = "2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) + " 12:00:00";
        s.comment = i % 2 ? siteName(i) + "の紹介です。" : "";
        testing_support::addSite(*db, table, s);
        // Set after insertion with a separate statement. Odd sites get a gif and even ones a png,
        // and banners 4, 9, 14 and so on answer 404.
        auto st = db->prepare("UPDATE " + table + " SET BannerURL = ?1 WHERE LinkID = ?2");
        st.bind(1, m_web.url("/banner/" + std::to_string(i) + (i % 2 ? ".gif" : ".png"))).bind(2, (long long)i);
        st.run();
    };
    // Genre by number: multiples of 17 get 1, multiples of 19 get 2, and the rest get 3 + i mod 4.
    // So site 17 is in genre 1, 19 in 2 and 5 in 4.
    for (int i = 1; i <= kMultiSites; ++i) add("TSiteMaster", i, i % 17 == 0 ? 1 : i % 19 == 0 ? 2 : 3 + i % 4);
    // Top sites take genre 3 or 4 by parity, the two genres in TopGenreMaster. Their numbers 1 to
    // 10 repeat those in TSiteMaster, and each UPDATE names its own table, which keeps them apart.
    for (int i = 1; i <= kOneSites; ++i) add("TopSiteMaster", i, 3 + i % 2);
}

void WalkFixture::writeFiles() {
    fs::create_directories(m_dir.file("Manual"));
    // copy_file without overwrite options throws if the file exists; the Manual folder was just
    // created empty.
    for (const auto& e : fs::directory_iterator(KORVANE_MANUAL_SOURCE))
        if (e.is_regular_file()) fs::copy_file(e.path(), m_dir.file("Manual/" + e.path().filename().string()));
    // Templates are stored in CP932 with CRLF line ends; the [++...++] markers are left for the
    // program to fill.
    m_dir.write("BasePage.html", core::toCp932("<html><head><title>[++Title++]</title></head><body>"
                                               "[++Header++][++GenreList++][++SiteList++][++Footer++]"
                                               "[++UpdateDate++]</body></html>\r\n"));
    m_dir.write("BasePage_top.html", core::toCp932("<html><head><title>リンク</title></head><body>"
                                                   "[++Genre_3++][++Genre_4++]</body></html>\r\n"));
    m_dir.write("irai_bbs.txt", core::toCp932("[++SiteName++]様\r\n相互リンクのお願いです。\r\n[++SiteURL++]\r\n"));
    fs::create_directories(m_dir.file("files"));
    fs::create_directories(m_dir.file("out"));
    // Holds a memo, a site numbered 40 (past the 36 rows, so new, yet served by the same routes),
    // a copy of site 2, and an entry with only a name.
    std::string krs = exchange::memoLine("散歩道のメモ") + "\n";
    krs += exchange::siteLine({"新しいサイト", m_web.url("/s/40/"), m_web.url("/s/40/links.html"), "新顔", m_web.url("/banner/40.gif")}, true) + "\n";
    krs += exchange::siteLine({siteName(2), m_web.url("/s/2/"), m_web.url("/s/2/links.html"), "既にある", ""}, true) + "\n";
    krs += exchange::siteLine({"名前だけ", "", "", "", ""}, false) + "\n";
    core::writeTextFile(m_dir.file("files/交換.krs"), krs);
    m_dir.write("files/broken.krs", "[+SiD+][+SN+]閉じない");
    m_dir.write("files/empty.krs", "");
    // Includes a truncated JPEG, so opening an image can fail partway through.
    for (const char* f : {"publish/gif_88x31.gif", "publish/png_200x40.png", "publish/jpeg_truncated.jpg"})
        fs::copy_file(testing_support::testData(f), m_dir.file(std::string("files/") + fs::path(f).filename().string()));
    m_dir.write("files/page.html", "<html><body><a href=\"" + ownUrl() + "\">うちのサイト</a></body></html>");
    m_dir.write("files/memo.txt", core::toCp932("メモ\r\n"));
}

// These become the walk prompter's typed texts; the last is a 600-character line of one repeated
// character.
QStringList WalkFixture::texts() const {
    // The plain ones, and a few a careless user or a pasted text brings: a number too large for any
    // field, a negative one, a broken wildcard pattern, the exchange file's own tags, markup and
    // quotes, and a long line.
    return {"",
            "walk",
            QString::fromStdString(ownUrl()),
            QString::fromStdString(m_web.url("/s/3/")),
            QString::fromStdString(m_web.url("/s/4/links.html")),
            "日本語のテキスト",
            "12",
            "http://walk.invalid/",
            "99999999999999999999",
            "-1",
            "*[!a-",
            "[+SiD+][+SN+]注入[+/SN+][+/SiD+]",
            "<b>\"引用\"</b> & '%s'",
            QString(600, QChar(0x9577))};
}

QStringList WalkFixture::openFiles() const {
    QStringList out;
    // Directory order is unspecified, so the list is sorted, and the same generator state picks
    // the same file in every run.
    for (const auto& e : fs::directory_iterator(m_dir.file("files"))) out << QString::fromStdString(e.path().string());
    out.sort();
    return out;
}

// The out folder made by writeFiles(), where save boxes write.
QString WalkFixture::saveFolder() const { return QString::fromStdString(m_dir.file("out")); }

} // namespace walk
