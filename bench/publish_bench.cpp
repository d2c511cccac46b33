// Page builds of both link collections at two sizes, measured side by side in one run:
// every page of 20 genres x 1,000 visible sites against 20 x 100 (goal: at most 11 times the time),
// and the one-page collection of 5,000 sites against 500; a one-page template that rereads its
// loop body at every step against an ordinary block.
#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "core/Schema.h"
#include "core/TextCodec.h"
#include "publish/GenrePage.h"
#include "publish/LinkMap.h"
#include "publish/TopPage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Collection {
    std::string folder;
    std::unique_ptr<core::Database> db;
};

// A program folder with 20 genres of the given size in both collections.
Collection makeCollection(const std::string& name, int perGenreMulti, int perGenreTop) {
    Collection c;
    // One folder per collection size and process, ending in a slash so names can be appended.
    c.folder =
        (fs::temp_directory_path() / ("korvane-bench-" + std::to_string(getpid()) + "-" + name)).string() +
        "/";
    fs::create_directories(c.folder + "KRImages");
    c.db = core::Database::create(c.folder + "link.mdb");
    core::createMultiPageObjects(*c.db);
    core::runSchemaCheck(*c.db);
    c.db->exec("BEGIN");
    auto g = c.db->prepare(
        "INSERT INTO TGenreMaster (GenreID, GenreName, HtmlName, Sort) VALUES (?1, ?2, ?3, ?1)");
    auto tg = c.db->prepare("INSERT INTO TopGenreMaster (GenreID, GenreName, Sort) VALUES (?1, ?2, ?1)");
    auto s = c.db->prepare(
        "INSERT INTO TSiteMaster (LinkID, GenreID, SiteName, SiteURL, Comment, Sort, Checked, View)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?1, ?6, -1)");
    auto ts = c.db->prepare(
        "INSERT INTO TopSiteMaster (LinkID, GenreID, SiteName, SiteURL, BannerURL, Sort, Checked, View)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?1, -1, -1)");
    // id and topId keep counting across genres, so the LinkIDs are unique. The small collection
    // gets 2,000 multi-page and 500 one-page sites; the large one gets 20,000 and 5,000.
    int id = 0, topId = 0;
    for (int genre = 3; genre < 23; ++genre) {
        g.bind(1, genre)
            .bind(2, "ジャンル" + std::to_string(genre))
            .bind(3, "genre" + std::to_string(genre))
            .run();
        g.reset();
        tg.bind(1, genre).bind(2, "ジャンル" + std::to_string(genre)).run();
        tg.reset();
        for (int i = 0; i < perGenreMulti; ++i, ++id) {
            s.bind(1, id + 1).bind(2, genre).bind(3, "サイト<" + std::to_string(id) + ">");
            s.bind(4, "http://site" + std::to_string(id) + ".example/")
                .bind(5, "紹介文です。")
                .bind(6, i % 3 ? -1 : 0);
            s.run();
            s.reset();
        }
        for (int i = 0; i < perGenreTop; ++i, ++topId) {
            ts.bind(1, topId + 1)
                .bind(2, genre)
                .bind(3, "とても長いサイトの名前がここに入ります" + std::to_string(topId));
            // Only odd-numbered one-page sites get the b.gif banner.
            ts.bind(4, "http://top" + std::to_string(topId) + ".example/").bind(5, i % 2 ? "b.gif" : "");
            ts.run();
            ts.reset();
        }
    }
    c.db->exec("COMMIT");
    // The length 10 is given explicitly because the data holds zero bytes, which would cut a C
    // string short.
    core::writeFileAtomic(c.folder + "KRImages/b.gif", std::string("GIF89a\x58\x00\x1f\x00", 10));
    core::writeFileAtomic(c.folder + "KRImages/img1.gif", std::string("GIF89a\x58\x00\x1f\x00", 10));
    std::string top = "<html><body>";
    // The top template holds a name placeholder and a list placeholder for each of the 20 genres.
    for (int genre = 3; genre < 23; ++genre)
        top += "<h2>[++GenreName_" + std::to_string(genre) + "++]</h2>[++Genre_" + std::to_string(genre) +
               "++]\r\n";
    core::writeTextFile(c.folder + "BasePage_top.html", top + "[++UpdateDate++]</body></html>");
    return c;
}

const std::string kBase =
    "<html><head><title>[++Title++]</title></head><body>[++UpdateDate++]\r\n[++GenreList++]\r\n"
    "[++SiteList++]\r\n<p>[++FileName++]</p></body></html>";

// Builds every genre page and the link map and returns their total size. The size goes into sink,
// so the built output is used.
size_t buildAllPages(Collection& c) {
    publish::MultiPageOptions o;
    o.siteView = 3;
    o.sougoMikakunin = true;
    o.imgHeWiMax = true;
    publish::GenrePageBuilder b(*c.db, c.folder, "KRImages", o, publish::stampNow());
    size_t bytes = 0;
    for (const auto& g : b.genres())
        bytes += publish::pageBytes(b.buildGenrePage(kBase, g.genreId, g.genreName, g.fileName())).size();
    return bytes + publish::pageBytes(publish::buildLinkMap(*c.db)).size();
}

size_t buildTopPage(Collection& c) {
    publish::OnePageOptions o;
    o.imgHeWiMax = true;
    publish::TopPageBuilder b(*c.db, c.folder, c.folder + "data.ini", "KRImages", o, publish::stampNow());
    return publish::pageBytes(b.buildTopPage().page).size();
}

// Times one call and adds its result to sink.
template <typename F> double seconds(F fn, size_t& sink) {
    auto t0 = std::chrono::steady_clock::now();
    sink += fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A field writer that gives the plain site name, and a banner image that carries the name as its
// alt text.
struct NameFields : publish::TopFieldWriter {
    std::string siteName(const publish::SiteRecord& s) const override { return s.siteName; }
    std::string siteBanner(const publish::SiteRecord& s) const override {
        return "<img src=\"KRImages/b.gif\" alt=\"" + s.siteName + "\">";
    }
};

// Expands the template over sites through a cursor that starts at the first record. The credit
// flag is set from creditPending.
size_t expandBlock(const std::string& tmpl, const std::vector<publish::SiteRecord>& sites, bool creditPending) {
    publish::CreditFlag credit{creditPending};
    publish::SiteCursor cursor{&sites, 0};
    return publish::expandTemplate(credit, cursor, tmpl, NameFields{}).size();
}

} // namespace

int main() {
    Collection small = makeCollection("small", 100, 25);
    Collection large = makeCollection("large", 1000, 250);
    // genre % 5 spreads the modes 0 through 4 over the genres, four genres each.
    for (int genre = 3; genre < 23; ++genre)
        for (auto* c : {&small, &large})
            publish::storeGenreMode(c->folder + "data.ini", genre, genre % 5);

    // Alternate the two sizes and keep each one's best time: the machine is shared and noisy.
    size_t sink = 0;
    double pagesSmall = 1e9, pagesLarge = 1e9, topSmall = 1e9, topLarge = 1e9;
    // The four builds alternate within each round, and each keeps its best of five.
    for (int round = 0; round < 5; ++round) {
        pagesSmall = std::min(pagesSmall, seconds([&] { return buildAllPages(small); }, sink));
        pagesLarge = std::min(pagesLarge, seconds([&] { return buildAllPages(large); }, sink));
        topSmall = std::min(topSmall, seconds([&] { return buildTopPage(small); }, sink));
        topLarge = std::min(topLarge, seconds([&] { return buildTopPage(large); }, sink));
    }
    std::printf(
        "multi-page build, every page and the link map: 20 x 1,000 sites %.1f ms, 20 x 100 sites %.1f ms\n",
        pagesLarge * 1e3, pagesSmall * 1e3);
    std::printf("ratio 20 x 1,000 / 20 x 100: %.2f (goal: at most 11)\n", pagesLarge / pagesSmall);
    std::printf("one-page build: 5,000 sites %.1f ms, 500 sites %.1f ms\n", topLarge * 1e3, topSmall * 1e3);
    std::printf("ratio 5,000 / 500: %.2f (goal: at most 11)\n", topLarge / topSmall);

    // A 4 KB one-page template whose every step reads its loop body again (counted loops that do not
    // move on while the credit entry is pending, around a loop run zero times), against the built-in
    // banner-and-name block over 5,000 sites.
    std::string worst;
    for (int i = 0; i < 4; ++i) worst += "[[Loop=>50]]";
    // The template totals 4 × 12 + 11 + 3,980 + 9 + 4 × 9 = 4,084 bytes, about 4 KB.
    worst += "[[Loop=>0]]" + std::string(3980, '[') + "[[/Loop]]";
    for (int i = 0; i < 4; ++i) worst += "[[/Loop]]";
    std::vector<publish::SiteRecord> sites(5000);
    for (size_t i = 0; i < sites.size(); ++i) {
        sites[i].siteName = "とても長いサイトの名前がここに入ります" + std::to_string(i);
        sites[i].siteUrl = "http://top" + std::to_string(i) + ".example/";
    }
    // The rereading template runs over only three sites with the credit pending. The built-in
    // block gets all 5,000.
    const std::vector<publish::SiteRecord> three(sites.begin(), sites.begin() + 3);
    double worstBlock = 1e9, ordinaryBlock = 1e9;
    for (int round = 0; round < 5; ++round) {
        worstBlock = std::min(worstBlock, seconds([&] { return expandBlock(worst, three, true); }, sink));
        ordinaryBlock =
            std::min(ordinaryBlock, seconds([&] { return expandBlock(publish::kBlockTemplates[3], sites, false); }, sink));
    }
    std::printf("one-page block: 4 KB template rereading its loop body %.1f ms, built-in block over 5,000 sites %.1f ms\n",
                worstBlock * 1e3, ordinaryBlock * 1e3);
    std::printf("ratio rereading template / 5,000-site block: %.2f (goal: under 0.5 s, at most 50)\n",
                worstBlock / ordinaryBlock);
    fs::remove_all(small.folder);
    fs::remove_all(large.folder);
    // An empty sink would mean no build produced any output, and the run then exits 1.
    return sink > 0 ? 0 : 1;
}
