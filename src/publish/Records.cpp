/*
 * Reads the genre and site rows the page builders list, stepping one prepared statement per call
 * and copying its columns into records. The multi-page functions read TGenreMaster and
 * TSiteMaster. The one-page functions read TopGenreMaster and TopSiteMaster, which have no HTML
 * name or comment column, so those fields stay empty.
 */
#include "publish/Records.h"

#include "core/Schema.h"

namespace publish {

std::vector<GenreRecord> publishedGenres(core::Database& db) {
    // Rows whose HtmlName is NULL drop out as well, since a comparison with NULL is never true.
    auto st = db.prepare(
        "SELECT GenreID, GenreName, HtmlName FROM TGenreMaster WHERE HtmlName <> '' ORDER BY Sort");
    std::vector<GenreRecord> out;
    while (st.step())
        out.push_back({int(st.integer(0)), st.text(1), st.text(2)});
    return out;
}

std::vector<GenreRecord> publishedTopGenres(core::Database& db) {
    auto st = db.prepare("SELECT GenreID, GenreName FROM TopGenreMaster WHERE GenreID > ?1 ORDER BY Sort");
    st.bind(1, core::kGenreOnHold);
    std::vector<GenreRecord> out;
    while (st.step())
        out.push_back({int(st.integer(0)), st.text(1), {}});
    return out;
}

std::vector<SiteRecord> visibleSites(core::Database& db, int genreId) {
    // Every selected row has View = -1, so ordering by View changes nothing; Sort orders rows
    // within one Checked value.
    auto st =
        db.prepare("SELECT LinkID, SiteURL, SiteName, Comment, BannerURL, LinkRef, Checked FROM TSiteMaster"
                   " WHERE GenreID = ?1 AND View = -1 ORDER BY Checked, View, Sort");
    st.bind(1, genreId);
    std::vector<SiteRecord> out;
    // Any non-zero Checked, such as -1, counts as confirmed; NULL and 0 count as not confirmed.
    while (st.step())
        out.push_back({int(st.integer(0)), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5),
                       !st.isNull(6) && st.integer(6) != 0});
    return out;
}

std::vector<SiteRecord> visibleTopSites(core::Database& db, int genreId) {
    auto st = db.prepare("SELECT LinkID, SiteURL, SiteName, BannerURL, LinkRef, Checked FROM TopSiteMaster"
                         " WHERE GenreID = ?1 AND View = -1 ORDER BY Checked, View, Sort");
    st.bind(1, genreId);
    std::vector<SiteRecord> out;
    while (st.step())
        out.push_back({int(st.integer(0)),
                       st.text(1),
                       st.text(2),
                       {},
                       st.text(3),
                       st.text(4),
                       !st.isNull(5) && st.integer(5) != 0});
    return out;
}

int countVisibleTopSites(core::Database& db, int genreId) {
    auto st = db.prepare("SELECT COUNT(*) FROM TopSiteMaster WHERE GenreID = ?1 AND View = -1");
    st.bind(1, genreId);
    // COUNT(*) always yields exactly one row, so a single step is enough.
    st.step();
    return int(st.integer(0));
}

} // namespace publish
