/*
 * Builds the site list queries and turns their rows into grid rows, counters and search messages.
 * A SiteQuery pairs SQL text with positional parameters that prepareQuery binds in order. fillGrid
 * runs such a query and marks each row, and refreshRow rebuilds a single row by its LinkID.
 * countSites gives the totals that countText and rateText format. The search helpers look through
 * a named site table and word the message shown when the current collection has no match.
 */
#include "sites/SiteListing.h"

#include "core/Numeric.h"
#include "core/Pattern.h"

namespace sites {

using core::ModeContext;

std::vector<GenreEntry> loadGenres(core::Database& db, const ModeContext& mode) {
    std::vector<GenreEntry> out;
    auto st = db.prepare("SELECT GenreID, GenreName FROM " + mode.genreTable + " ORDER BY Sort");
    while (st.step()) out.push_back({st.integer(0), st.text(1)});
    return out;
}

std::optional<long long> genreIdOfEntry(const std::string& entry) {
    // The ID is the number after the first "_": "News_12" gives 12, while "News" and "News_x" give
    // nullopt. Genre names cannot hold "_", so the first one is the separator.
    size_t u = entry.find('_');
    if (u == std::string::npos) return std::nullopt;
    auto v = core::numericToInt32(entry.substr(u + 1));
    if (!v) return std::nullopt;
    return *v;
}

namespace {

// "SiteName contains t" as a literal, case-insensitive test on a bound value.
std::string nameCondition(SiteQuery& q, const std::string& column, const std::string& t) {
    // The value is appended first, so params.size() is its 1-based number. In genreQuery the genre
    // ID is ?1 and the name becomes ?2.
    q.params.emplace_back(t);
    return "jet_contains(" + column + ", ?" + std::to_string(q.params.size()) + ")";
}

} // namespace

// Columns are qualified because both tables have GenreID and Sort, and the two Sort columns get
// table-prefixed aliases. Comment is selected only in multi-page mode. Unless withSpecialGenres is
// set, genre IDs 1 and 2 are left out, with or without the name filter.
SiteQuery allSitesQuery(const ModeContext& mode, bool withSpecialGenres, const std::optional<std::string>& nameFilter) {
    const std::string& S = mode.siteTable;
    const std::string& G = mode.genreTable;
    SiteQuery q;
    q.sql = "SELECT " + S + ".LinkID, " + G + ".Sort AS " + G + "_Sort, " + S + ".GenreID, " + S + ".SiteName, " + S +
            ".SiteURL, " + S + ".BannerURL, " + S + ".LinkRef, ";
    if (!mode.onePage()) q.sql += S + ".Comment, ";
    q.sql += S + ".Sinsei, " + S + ".Checked, " + S + ".View, " + S + ".Sort AS " + S + "_Sort, " + S + ".LinkText, " + S +
             ".SinseiDateTime FROM " + G + " INNER JOIN " + S + " ON " + G + ".GenreID = " + S + ".GenreID ";
    if (nameFilter) {
        std::string cond = nameCondition(q, S + ".SiteName", *nameFilter);
        q.sql += withSpecialGenres ? "WHERE (" + cond + ") " : "WHERE ((" + S + ".GenreID > 2)) AND (" + cond + ") ";
    } else if (!withSpecialGenres) {
        q.sql += "WHERE (" + S + ".GenreID > 2) ";
    }
    q.sql += "ORDER BY " + G + ".Sort, " + S + ".Sinsei, " + S + ".Checked, " + S + ".View, " + S + ".Sort";
    return q;
}

SiteQuery mismatchQuery(const ModeContext& mode, const std::optional<std::string>& nameFilter) {
    SiteQuery q;
    // Checked = true with no link text, or Checked = false with a link text of one character or more.
    const std::string disagree = "(GenreID > 2) AND ((Checked = -1 AND LinkText = '') OR (Checked = 0 AND length(LinkText) >= 1))";
    q.sql = "SELECT * FROM " + mode.siteTable + " WHERE ";
    if (nameFilter)
        q.sql += "(" + disagree + ") AND (" + nameCondition(q, "SiteName", *nameFilter) + ") ";
    else
        q.sql += disagree + " ";
    // With flags of -1 and 0, Checked DESC lists rows with Checked 0 before those with -1.
    q.sql += "ORDER BY Checked DESC, Sinsei, View, Sort";
    return q;
}

SiteQuery genreQuery(const ModeContext& mode, long long genreId, const std::optional<std::string>& nameFilter) {
    SiteQuery q;
    // The genre ID is bound first as ?1, so an added name filter takes ?2.
    q.params.emplace_back(genreId);
    q.sql = "SELECT * FROM " + mode.siteTable + " WHERE (GenreID = ?1)";
    if (nameFilter) q.sql += " AND (" + nameCondition(q, "SiteName", *nameFilter) + ")";
    q.sql += " ORDER BY Sinsei, Checked, View, Sort";
    return q;
}

core::Statement prepareQuery(core::Database& db, const SiteQuery& query) {
    core::Statement st = db.prepare(query.sql);
    // Each parameter is bound at position i + 1 according to the type its variant holds.
    for (size_t i = 0; i < query.params.size(); ++i) {
        int index = static_cast<int>(i) + 1;
        if (auto* n = std::get_if<long long>(&query.params[i]))
            st.bind(index, *n);
        else
            st.bind(index, std::get<std::string>(query.params[i]));
    }
    return st;
}

int requestLevel(long days, int interval) {
    // The level counts whole intervals passed, capped at 4. With interval 7, an age of 10 days
    // gives 1 and 30 days gives 4. With interval 0, any age of 0 or more is level 4.
    for (int level = 0; level < 4; ++level)
        if (days < static_cast<long>(interval) * (level + 1)) return level;
    return 4;
}

std::string requestAgeNote(long days, const std::string& iso) {
    // fillGrid recognises this note by its "日経過" and "申請日時" wording, so the wording has to stay
    // matched to that pattern.
    return "　　" + std::to_string(days) + "日経過　申請日時：" + core::displayDateTime(iso);
}

namespace {

const char* mark(long long v) { return v ? "○" : "×"; }

// Columns are looked up by name once per statement, so SELECT * and the joined column list both
// work.
struct Columns {
    int linkId, siteName, siteUrl, linkRef, sinsei, checked, view, linkText, sinseiDate;
    explicit Columns(const core::Statement& st)
        : linkId(st.columnIndex("LinkID")), siteName(st.columnIndex("SiteName")), siteUrl(st.columnIndex("SiteURL")),
          linkRef(st.columnIndex("LinkRef")), sinsei(st.columnIndex("Sinsei")), checked(st.columnIndex("Checked")),
          view(st.columnIndex("View")), linkText(st.columnIndex("LinkText")),
          sinseiDate(st.columnIndex("SinseiDateTime")) {}
};

// Only ' ' counts as blank, and an empty string is blank too.
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

} // namespace

GridFill fillGrid(core::Database& db, const SiteQuery& query, int interval, const std::string& todayIso) {
    GridFill fill;
    auto st = prepareQuery(db, query);
    const Columns c(st);
    while (st.step()) {
        GridRow r;
        r.linkId = st.integer(c.linkId);
        r.siteName = st.text(c.siteName);
        if (!st.isNull(c.sinsei)) {
            bool applied = st.integer(c.sinsei) != 0;
            r.sinsei = mark(applied);
            if (applied) ++fill.applied;
            // An age note goes only to a requested row whose Checked is 0 and whose request date
            // daysSince can read. The note sits in linkText until a stored link text replaces it.
            if (applied && !st.isNull(c.checked) && st.integer(c.checked) == 0 && !st.isNull(c.sinseiDate)) {
                std::string when = st.text(c.sinseiDate);
                if (auto d = core::daysSince(when, todayIso)) {
                    r.linkText = requestAgeNote(*d, when);
                    r.requestLevel = requestLevel(*d, interval);
                }
            }
        }
        if (!st.isNull(c.checked)) {
            bool confirmed = st.integer(c.checked) != 0;
            r.checked = mark(confirmed);
            if (confirmed) ++fill.confirmed;
        }
        if (!st.isNull(c.view)) r.view = mark(st.integer(c.view) != 0);
        r.siteUrl = st.text(c.siteUrl);
        r.linkRef = st.text(c.linkRef);
        if (!st.isNull(c.linkText)) {
            std::string lt = st.text(c.linkText);
            // A stored link text of spaces only leaves linkText as it was, either the age note or
            // empty.
            if (!blank(lt)) r.linkText = lt;
        }
        // Rows without a link reference get no mark. Cyan means confirmed with no link text.
        // Yellow means unconfirmed with a real link text. The age-note pattern keeps a pending
        // request from being marked yellow.
        if (!r.linkRef.empty()) {
            if (r.linkText.empty() && r.checked == "○")
                r.checkMark = GridRow::Mark::Cyan;
            else if (!r.linkText.empty() && !core::patternMatch(r.linkText, "*日経過*申請日時*") && r.checked == "×")
                r.checkMark = GridRow::Mark::Yellow;
        }
        fill.rows.push_back(std::move(r));
    }
    return fill;
}

std::optional<GridRow> refreshRow(core::Database& db, const ModeContext& mode, long long linkId) {
    auto st = db.prepare("SELECT * FROM " + mode.siteTable + " WHERE LinkID = ?1");
    st.bind(1, linkId);
    if (!st.step()) return std::nullopt;
    const Columns c(st);
    // Unlike fillGrid, a NULL flag shows "×" here. linkText is the stored text as it is, with no
    // age note, mark or level.
    auto flag = [&](int col) { return std::string(mark(!st.isNull(col) && st.integer(col) != 0)); };
    GridRow r;
    r.linkId = linkId;
    r.siteName = st.text(c.siteName);
    r.view = flag(c.view);
    r.sinsei = flag(c.sinsei);
    r.checked = flag(c.checked);
    r.siteUrl = st.text(c.siteUrl);
    r.linkRef = st.text(c.linkRef);
    r.linkText = st.text(c.linkText);
    return r;
}

Counters countSites(core::Database& db, const ModeContext& mode) {
    const std::string& S = mode.siteTable;
    Counters c;
    c.total = db.scalar("SELECT count(*) FROM " + S);
    // valid counts GenreID above 1, while the listings hide IDs up to 2. Flags count as set only
    // at -1.
    c.valid = db.scalar("SELECT count(*) FROM " + S + " WHERE GenreID > 1");
    c.applied = db.scalar("SELECT count(*) FROM " + S + " WHERE Sinsei = -1");
    c.confirmed = db.scalar("SELECT count(*) FROM " + S + " WHERE Checked = -1");
    return c;
}

std::string countText(long long n) { return std::to_string(n) + "件"; }

std::string rateText(long long numerator, long long denominator) {
    // A zero denominator gives "0.00%". For example, 3 of 8 gives "37.50%".
    double rate = denominator == 0 ? 0.0 : double(numerator) / double(denominator) * 100.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f%%", rate);
    return buf;
}

std::vector<FoundSite> searchSites(core::Database& db, const std::string& siteTable, bool byUrl, const std::string& text) {
    std::vector<FoundSite> out;
    auto st = db.prepare("SELECT LinkID, GenreID, SiteName, SiteURL FROM " + siteTable + " WHERE jet_contains(" +
                         std::string(byUrl ? "SiteURL" : "SiteName") + ", ?1)");
    st.bind(1, text);
    while (st.step()) out.push_back({st.integer(0), st.integer(1), st.text(2), st.text(3), st.isNull(1)});
    return out;
}

std::string otherSiteTable(const ModeContext& mode) { return mode.onePage() ? "TSiteMaster" : "TopSiteMaster"; }
std::string otherCollectionName(const ModeContext& mode) {
    return mode.onePage() ? "複数ページ型リンク集" : "１ページ型リンク集";
}

// The message has three cases: nothing found, one match described by name, URL and genre, or a
// count of several matches.
MessageText notFoundMessage(const ModeContext& mode, const std::vector<FoundSite>& found) {
    const std::string other = otherCollectionName(mode);
    if (found.empty())
        return {"見つかりませんでした。", "検索文字列に一致するサイトは見つかりませんでした。\n"
                                         "URLを指定している場合は、１階層上のURLなどを試してみてください。\n\n" +
                                             other + "にも該当のサイトは見つかりません。"};
    if (found.size() == 1) {
        const FoundSite& f = found.front();
        return {other + "で見つかりました。", "お探しのサイトは、現在のリンク集から見つかりませんでした。\n\n" + other +
                                                 "で、１件該当するサイトがあります。\n\nサイト名：" + f.siteName +
                                                 "\nサイトURL：" + f.siteUrl + "\nジャンルID：" +
                                                 (f.genreNull ? std::string() : std::to_string(f.genreId))};
    }
    return {other + "で見つかりました。", "お探しのサイトは、現在のリンク集から見つかりませんでした。\n\n" + other + "で、" +
                                             std::to_string(found.size()) + "件該当するサイトがあります。"};
}

std::string upOneLevel(const std::string& text) {
    if (text.find('/') == std::string::npos || text == "/") return text;
    size_t cut = text.size() >= 2 ? text.rfind('/', text.size() - 2) : std::string::npos;
    if (cut == std::string::npos) return {};
    return text.substr(0, cut + 1);
}

} // namespace sites
