/*
 * Reads, checks, inserts and updates one row of the current mode's site table, and looks up sites
 * by address and a genre's names. Each function splices only a table name from the mode context,
 * after checked() accepts it as an SQL identifier, and binds every value. Insert and update share
 * bindColumns, so their placeholder numbers must follow the order bindColumns binds. Comment (?13)
 * and HtmlName take part only when the mode is not one-page. Yes/No columns are read through
 * jetTrue and written through core::jetBool.
 */
#include "sites/SiteRecord.h"

#include "core/Schema.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace sites {
namespace {

// Throws std::invalid_argument before any SQL is built when the name is not an identifier, so a
// wrong mode context fails instead of splicing its text into a statement.
const std::string& checked(const std::string& table) {
    if (!core::isSqlIdentifier(table)) throw std::invalid_argument("bad table name: " + table);
    return table;
}

// A null Yes/No value reads as false, and any nonzero integer reads as true.
bool jetTrue(const core::Statement& st, int col) {
    return !st.isNull(col) && st.integer(col) != 0;
}

} // namespace

std::optional<SiteRecord> loadSiteRecord(core::Database& db, const core::ModeContext& mode, int linkId) {
    auto st = db.prepare("SELECT * FROM " + checked(mode.siteTable) + " WHERE LinkID = ?1");
    st.bind(1, linkId);
    if (!st.step()) return std::nullopt;
    // The row is read with SELECT * and each column is looked up by name, so a column the mode's
    // table lacks gives index -1 and text() then returns an empty string.
    auto col = [&](const char* name) { return st.columnIndex(name); };
    auto text = [&](const char* name) {
        int c = col(name);
        return c < 0 ? std::string() : st.text(c);
    };
    SiteRecord r;
    r.linkId = static_cast<int>(st.integer(col("LinkID")));
    r.genreId = st.optInteger(col("GenreID"));
    r.siteName = text("SiteName");
    r.siteUrl = text("SiteURL");
    r.linkRef = text("LinkRef");
    r.bannerUrl = text("BannerURL");
    // In one-page mode Comment stays empty, which matches bindColumns binding no ?13 there.
    if (!mode.onePage()) r.comment = text("Comment");
    r.sort = st.optInteger(col("Sort"));
    r.view = jetTrue(st, col("View"));
    r.sinsei = jetTrue(st, col("Sinsei"));
    r.checked = jetTrue(st, col("Checked"));
    r.linkText = text("LinkText");
    r.sinseiDateTime = st.optText(col("SinseiDateTime"));
    // An empty SinseiDateTime text is handled like null, so callers only get a value when a date
    // is stored.
    if (r.sinseiDateTime && r.sinseiDateTime->empty()) r.sinseiDateTime.reset();
    return r;
}

bool siteRecordExists(core::Database& db, const core::ModeContext& mode, int linkId) {
    auto st = db.prepare("SELECT 1 FROM " + checked(mode.siteTable) + " WHERE LinkID = ?1");
    st.bind(1, linkId);
    // The first stepped row is enough: true when any row has this LinkID.
    return st.step();
}

namespace {

// Binds the columns shared by insert and update as ?1..?12 (?13 Comment in the multi-page table).
void bindColumns(core::Statement& st, const core::ModeContext& mode, const SiteRecord& r) {
    st.bind(1, r.linkId);
    st.bindOptional(2, r.genreId);
    st.bind(3, r.siteUrl);
    // SiteName and LinkText go through core::fitColumn with the schema's column sizes; the other
    // texts are bound as given.
    st.bind(4, core::fitColumn(r.siteName, core::kSiteNameSize));
    st.bind(5, r.linkRef);
    st.bind(6, r.bannerUrl);
    st.bindOptional(7, r.sort);
    st.bind(8, core::jetBool(r.view));
    st.bind(9, core::jetBool(r.checked));
    st.bind(10, core::fitColumn(r.linkText, core::kLinkTextSize));
    st.bind(11, core::jetBool(r.sinsei));
    st.bindOptional(12, r.sinseiDateTime);
    if (!mode.onePage()) st.bind(13, r.comment);
}

} // namespace

void insertSiteRecord(core::Database& db, const core::ModeContext& mode, const SiteRecord& r) {
    std::string sql =
        "INSERT INTO " + checked(mode.siteTable) +
        " (LinkID, GenreID, SiteURL, SiteName, LinkRef, BannerURL, Sort, View, Checked, LinkText,"
        " Sinsei, SinseiDateTime";
    // The one-page table has no Comment column, so both the column list and the VALUES list end at
    // ?12 there.
    sql += mode.onePage() ? ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"
                          : ", Comment) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";
    auto st = db.prepare(sql);
    bindColumns(st, mode, r);
    st.run();
}

void updateSiteRecord(core::Database& db, const core::ModeContext& mode, const SiteRecord& r) {
    std::string sql =
        "UPDATE " + checked(mode.siteTable) +
        " SET GenreID = ?2, SiteURL = ?3, SiteName = ?4, LinkRef = ?5, BannerURL = ?6, Sort = ?7,"
        " View = ?8, Checked = ?9, LinkText = ?10, Sinsei = ?11, SinseiDateTime = ?12";
    // ?1 is used only in the WHERE clause; every other column is rewritten, so an empty genreId,
    // sort or date stores null.
    if (!mode.onePage()) sql += ", Comment = ?13";
    sql += " WHERE LinkID = ?1";
    auto st = db.prepare(sql);
    bindColumns(st, mode, r);
    st.run();
}

std::vector<UrlMatch> findSitesByUrl(core::Database& db, const core::ModeContext& mode,
                                     const std::string& url) {
    // SiteURL carries the JET collation, so "=" ignores letter case as the designed-for engine did.
    auto st = db.prepare("SELECT LinkID, GenreID, SiteName FROM " + checked(mode.siteTable) +
                         " WHERE SiteURL = ?1 ORDER BY LinkID");
    st.bind(1, url);
    std::vector<UrlMatch> out;
    // Rows come in LinkID order, and GenreID is read as text.
    while (st.step())
        out.push_back({static_cast<int>(st.integer(0)), st.text(1), st.text(2)});
    return out;
}

GenreNames loadGenreNames(core::Database& db, const core::ModeContext& mode, long long genreId) {
    // HtmlName is selected only outside one-page mode, and column 1 is read only in that case.
    const bool withHtml = !mode.onePage();
    auto st = db.prepare(std::string("SELECT GenreName") + (withHtml ? ", HtmlName" : "") + " FROM " +
                         checked(mode.genreTable) + " WHERE GenreID = ?1");
    st.bind(1, genreId);
    GenreNames g;
    // An unknown genreId leaves both names empty instead of failing.
    if (st.step()) {
        g.name = st.text(0);
        if (withHtml) g.htmlName = st.text(1);
    }
    return g;
}

} // namespace sites
