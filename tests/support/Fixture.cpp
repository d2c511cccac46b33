/*
 * Writes fixture genres and sites straight into the given table with prepared statements. The
 * table name chooses the column list: TGenreMaster also gets HtmlName and TSiteMaster also gets
 * Comment, while any other table gets neither.
 */
#include "support/Fixture.h"

namespace testing_support {

void addGenre(core::Database& db, const std::string& table, long long id, const std::string& name, long long sort,
              const std::string& htmlName) {
    const bool multi = table == "TGenreMaster";
    // Parameters are bound by number, so ?4 can sit before ?3 in VALUES; HtmlName is bound only
    // when the statement names it.
    auto st = db.prepare(multi ? "INSERT INTO " + table + " (GenreID, GenreName, HtmlName, Sort) VALUES (?1, ?2, ?4, ?3)"
                               : "INSERT INTO " + table + " (GenreID, GenreName, Sort) VALUES (?1, ?2, ?3)");
    st.bind(1, id).bind(2, name).bind(3, sort);
    if (multi) st.bind(4, htmlName);
    st.run();
}

void addSite(core::Database& db, const std::string& table, const SiteSpec& s) {
    const bool multi = table == "TSiteMaster";
    auto st = db.prepare("INSERT INTO " + table +
                         " (LinkID, GenreID, SiteName, SiteURL, BannerURL, LinkRef, Sort, Sinsei, Checked, View, LinkText,"
                         " SinseiDateTime" +
                         std::string(multi ? ", Comment" : "") +
                         ") VALUES (?1, ?2, ?3, ?4, '', ?5, ?6, ?7, ?8, ?9, ?10, ?11" + std::string(multi ? ", ?12" : "") + ")");
    st.bind(1, s.id).bind(2, s.genre).bind(3, s.name).bind(4, s.url.empty() ? "http://site" + std::to_string(s.id) + ".jp/" : s.url);
    st.bind(5, s.linkRef).bind(6, s.sort).bindOptional(7, s.sinsei).bindOptional(8, s.checked).bindOptional(9, s.view);
    st.bindOptional(10, s.linkText).bindOptional(11, s.sinseiDate);
    // Parameter 12 exists only in the TSiteMaster statement, which is why the comment is bound
    // only there.
    if (multi) st.bind(12, s.comment);
    st.run();
}

} // namespace testing_support
