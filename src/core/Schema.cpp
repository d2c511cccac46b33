/*
 * Creates or upgrades the tables and views of both link-collection modes and hands out integer
 * IDs. runSchemaCheck creates each of its own objects only when missing. An ID goes one under the
 * smallest value when that is above 1, else one under the first value above a gap, else one above
 * the largest; nextFreeId queries this each time, while IdAllocator keeps the run from 1 and the
 * next break in memory and must be told of each ID used through taken.
 */
#include "core/Schema.h"

#include "core/CheckHistory.h"

#include <stdexcept>

namespace core {

// Cuts s to at most size UTF-16 units without splitting a character: a four-byte UTF-8 sequence
// counts two units, any other one, so "aé😀" with size 3 keeps "aé".
std::string fitColumn(std::string_view s, size_t size) {
    size_t units = 0, i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        if (i + n > s.size()) n = s.size() - i;
        const size_t w = n == 4 ? 2 : 1; // a surrogate pair in UTF-16
        if (units + w > size) break;
        units += w;
        i += n;
    }
    return std::string(s.substr(0, i));
}

namespace {

std::string siteTableSql(std::string_view name, bool withComment) {
    std::string sql = "CREATE TABLE " + std::string(name) +
                      " (LinkID INTEGER NOT NULL, GenreID INTEGER, SiteName TEXT COLLATE JET,"
                      " SiteURL TEXT COLLATE JET, BannerURL TEXT COLLATE JET, LinkRef TEXT COLLATE JET,";
    // TopSiteMaster is created without Comment, and TopGenreMaster below without HtmlName.
    if (withComment) sql += " Comment TEXT COLLATE JET,";
    sql += " Sort INTEGER, Sinsei INTEGER, Checked INTEGER, View INTEGER, LinkText TEXT COLLATE JET,"
           " SinseiDateTime DATETIME, CONSTRAINT LinkID PRIMARY KEY (LinkID))";
    return sql;
}

std::string genreTableSql(std::string_view name, bool withHtmlName) {
    std::string sql = "CREATE TABLE " + std::string(name) + " (GenreID INTEGER NOT NULL, GenreName TEXT COLLATE JET,";
    if (withHtmlName) sql += " HtmlName TEXT COLLATE JET,";
    sql += " Sort INTEGER, CONSTRAINT GenreID PRIMARY KEY (GenreID))";
    return sql;
}

std::string linkTextViewSql(std::string_view view, std::string_view table) {
    // Lists each non-empty LinkText with its count, the most used first, ties in text order.
    return "CREATE VIEW " + std::string(view) + " AS SELECT LinkText, Count(LinkText) AS cnt FROM " +
           std::string(table) + " GROUP BY LinkText HAVING (LinkText <> '') ORDER BY Count(LinkText) DESC, LinkText";
}

void addGenreIfMissing(Database& db, std::string_view table, int id, std::string_view name, int sort) {
    auto find = db.prepare("SELECT 1 FROM " + std::string(table) + " WHERE GenreID = ?1");
    find.bind(1, id);
    // A row with that ID, whatever its name or sort, is kept as it is.
    if (find.step()) return;
    auto ins = db.prepare("INSERT INTO " + std::string(table) + " (GenreID, GenreName, Sort) VALUES (?1, ?2, ?3)");
    ins.bind(1, id).bind(2, name).bind(3, sort).run();
}

// The first value above ?1 whose predecessor is missing; the ordered scan stops at the first one.
std::string firstBreakSql(const std::string& t, const std::string& c) {
    // With ?1 = 1 on the values 1, 2, 3, 7, 8 it yields 7, since 6 is missing.
    return "SELECT a." + c + " FROM " + t + " a WHERE a." + c + " > ?1 AND NOT EXISTS (SELECT 1 FROM " + t + " b WHERE b." +
           c + " = a." + c + " - 1) ORDER BY a." + c + " LIMIT 1";
}

} // namespace

void createMultiPageObjects(Database& db) {
    if (!db.hasTable("TGenreMaster")) {
        db.exec(genreTableSql("TGenreMaster", true));
        addGenreIfMissing(db, "TGenreMaster", kGenreRejected, "ダメサイト", 100002);
        addGenreIfMissing(db, "TGenreMaster", kGenreOnHold, "保留", 100001);
    }
    if (!db.hasTable("TSiteMaster")) db.exec(siteTableSql("TSiteMaster", true));
    if (!db.hasView("QLinkRefText")) db.exec(linkTextViewSql("QLinkRefText", "TSiteMaster"));
}

void runSchemaCheck(Database& db) {
    // A database from an older template may lack the multi-page objects entirely.
    createMultiPageObjects(db);
    if (!db.hasColumn("TSiteMaster", "SinseiDateTime"))
        db.exec("ALTER TABLE TSiteMaster ADD COLUMN SinseiDateTime DATETIME");
    // Zero-length values are always allowed in SQLite text columns: nothing to do for Comment.
    if (!db.hasTable("TopSiteMaster")) {
        db.exec(siteTableSql("TopSiteMaster", false));
        if (!db.hasView("QTopLinkRefText")) db.exec(linkTextViewSql("QTopLinkRefText", "TopSiteMaster"));
    }
    if (!db.hasTable("TopGenreMaster")) {
        db.exec(genreTableSql("TopGenreMaster", false));
        addGenreIfMissing(db, "TopGenreMaster", kGenreRejected, "ダメサイト", 100002);
        addGenreIfMissing(db, "TopGenreMaster", kGenreOnHold, "保留", 100001);
    }
    createCheckHistory(db);
}

int nextFreeId(Database& db, std::string_view table, std::string_view column) {
    // Both names are spliced into the SQL text, so anything isSqlIdentifier rejects throws.
    if (!isSqlIdentifier(table) || !isSqlIdentifier(column)) throw std::invalid_argument("bad identifier");
    const std::string t(table), c(column);
    auto first = db.prepare("SELECT MIN(" + c + "), MAX(" + c + ") FROM " + t);
    first.step();
    // MIN is NULL only when the table has no rows; the first ID is then 1.
    if (first.isNull(0)) return 1;
    long long lo = first.integer(0), hi = first.integer(1);
    // Values 5 and 6 give 4: the ID just below the smallest.
    if (lo != 1) return static_cast<int>(lo - 1);
    // The first value whose predecessor is missing breaks the run 1, 2, 3, ...
    auto gap = db.prepare(firstBreakSql(t, c));
    gap.bind(1, 1);
    // No break: 1, 2, 3 gives 4. With 1, 2, 3, 7, 8 the break is 7, so the next line gives 6.
    if (!gap.step()) return static_cast<int>(hi + 1);
    return static_cast<int>(gap.integer(0) - 1);
}

} // namespace core

namespace core {

IdAllocator::IdAllocator(Database& db, std::string_view table, std::string_view column)
    : m_db(&db), m_table(table), m_column(column) {
    if (!isSqlIdentifier(table) || !isSqlIdentifier(column)) throw std::invalid_argument("bad identifier");
    auto first = db.prepare("SELECT MIN(" + m_column + "), MAX(" + m_column + ") FROM " + m_table);
    first.step();
    if (first.isNull(0)) {
        m_runEnd = 0;
        return;
    }
    long long lo = first.integer(0), hi = first.integer(1);
    if (lo != 1) {
        m_runEnd = 0;
        // Values 5 and 6: no run, break 5, so peek gives 4.
        m_nextBreak = lo;
        return;
    }
    m_runEnd = hi;
    auto gap = db.prepare(firstBreakSql(m_table, m_column));
    gap.bind(1, 1);
    // With 1, 2, 3, 7, 8 the break is 7 and the run ends at the largest value below it, 3.
    if (gap.step()) {
        m_nextBreak = gap.integer(0);
        m_runEnd = 0; // found below
        auto end = db.prepare("SELECT MAX(" + m_column + ") FROM " + m_table + " WHERE " + m_column + " < ?1");
        end.bind(1, *m_nextBreak).step();
        m_runEnd = end.integer(0);
    }
}

int IdAllocator::peek() const {
    return static_cast<int>(m_nextBreak ? *m_nextBreak - 1 : m_runEnd + 1);
}

void IdAllocator::taken(int id) {
    if (id != peek()) { // something else changed the table: start again from the table
        *this = IdAllocator(*m_db, m_table, m_column);
        return;
    }
    // From 1, 2, 3, 7, 8, taking 6 moves the break to 6, and peek then gives 5.
    if (id != m_runEnd + 1) { // filled from the top of a gap: the gap shrinks from above
        m_nextBreak = id;
        return;
    }
    m_runEnd = id;
    // Example 1, 2, 3, 5, 6, 9: taking 4 joins 5, so the run is followed to the next break 9 and
    // ends at 6, and peek gives 8.
    if (m_nextBreak && *m_nextBreak == m_runEnd + 1) {
        // The run now reaches the values above the gap: follow them to their own break.
        auto gap = m_db->prepare(firstBreakSql(m_table, m_column));
        gap.bind(1, *m_nextBreak);
        if (gap.step()) {
            long long brk = gap.integer(0);
            auto end = m_db->prepare("SELECT MAX(" + m_column + ") FROM " + m_table + " WHERE " + m_column + " < ?1");
            end.bind(1, brk).step();
            m_runEnd = end.integer(0);
            m_nextBreak = brk;
        } else {
            // No break above: the run reaches the largest value and the next ID comes after it.
            m_runEnd = m_db->scalar("SELECT MAX(" + m_column + ") FROM " + m_table);
            m_nextBreak.reset();
        }
    }
}

} // namespace core
