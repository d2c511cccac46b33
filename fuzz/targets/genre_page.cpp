// The multi-page collection's pages: the user's site and genre patterns and the base file
// (BasePage.html) with its [++…++] tags.
#include "FuzzTarget.h"

#include "core/Database.h"
#include "publish/GenrePage.h"
#include "publish/PageText.h"

#include <memory>

namespace {

// Seeded once per process: genre 3, genre 4 whose name holds markup, and twelve sites shared by
// every input.
core::Database& database() {
    static const std::unique_ptr<core::Database> db = [] {
        auto d = fuzzing::scratchDatabase({
            "INSERT INTO TGenreMaster (GenreID, GenreName, HtmlName, Sort) VALUES (3, '旅行', 'travel', 3)",
            "INSERT INTO TGenreMaster (GenreID, GenreName, HtmlName, Sort) VALUES (4, '<b>料理</b>', 'food', 4)",
        });
        // Odd i goes to genre 4 and even i to genre 3. Only i = 3, 6, 9, 12 get a banner, and i =
        // 4, 8, 12 get Checked 0. Sort repeats the LinkID, and each comment carries a
        // [++SiteName++] tag.
        for (int i = 1; i <= 12; ++i) {
            auto st = d->prepare("INSERT INTO TSiteMaster (LinkID, GenreID, SiteName, SiteURL, BannerURL, Comment, "
                                 "Sort, Checked, View) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?1, ?7, -1)");
            st.bind(1, i).bind(2, 3 + (i & 1)).bind(3, "サイト" + std::to_string(i));
            st.bind(4, "http://127.0.0.1/s" + std::to_string(i) + "/").bind(5, i % 3 ? "" : "b.gif");
            st.bind(6, "説明 [++SiteName++] " + std::to_string(i)).bind(7, i % 4 ? -1 : 0).run();
        }
        return d;
    }();
    return *db;
}

void run(std::string_view input) {
    std::string_view in = input;
    // Bit 0 sets view. siteView is (shape >> 1) % 7 - 1, from -1 to 5. genreView is (shape >> 4) %
    // 4 - 1, from -1 to 2. Bit 7 sets sougoMikakunin. For example, 0x93 gives view 1, siteView 73
    // % 7 - 1 = 2 and genreView 9 % 4 - 1 = 0.
    const uint8_t shape = fuzzing::takeByte(in);
    const auto parts = fuzzing::splitParts(in, 4);

    publish::MultiPageOptions o;
    o.view = shape & 1;
    o.siteView = (shape >> 1) % 7 - 1;
    o.genreView = (shape >> 4) % 4 - 1;
    o.siteViewOrig = parts[0];
    o.genreViewOrig = parts[1];
    o.selColor = parts[2].substr(0, 16);
    o.sougoMikakunin = shape & 0x80;
    const std::string basePath = fuzzing::scratchFile("BasePage.html", parts[3]);
    const auto base = publish::readBaseFile(basePath);
    // A base file that cannot be read ends the input.
    if (!base) return;
    publish::GenrePageBuilder builder(database(), fuzzing::scratchFolder(), "KRImages", o,
                                      {"2026/12/13", "2026/12/13 8:00:00"});
    for (const auto& g : builder.genres())
        fuzzing::countOutput(builder.buildGenrePage(*base, g.genreId, g.genreName, g.fileName()).size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // 60 ms, and 8 MiB plus 8 bytes per input byte, since every genre's page is built from one
    // base.
    return fuzzing::judge({60, 8 * 1024 * 1024, 8}, data, size, run);
}
