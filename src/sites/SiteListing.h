#pragma once
// What the main window lists: the genre entries, the SQL of each listing, search and extraction,
// the grid rows with their marks and colours, the counters.
#include "core/Database.h"
#include "core/ModeContext.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sites {

struct GenreEntry {
    long long id = 0;
    std::string name;
    std::string text() const { return name + "_" + std::to_string(id); }
};

// Every genre of the current mode ordered by Sort (the special genres included).
std::vector<GenreEntry> loadGenres(core::Database& db, const core::ModeContext& mode);
// The genre ID of an entry text: the text after its first "_".
std::optional<long long> genreIdOfEntry(const std::string& entry);

// An SQL text with its bound values; user text never becomes part of the statement.
struct SiteQuery {
    std::string sql;
    std::vector<std::variant<long long, std::string>> params;
};

// Listings. nameFilter, when given, keeps only sites whose name contains it (extraction).
SiteQuery allSitesQuery(const core::ModeContext& mode, bool withSpecialGenres,
                        const std::optional<std::string>& nameFilter = std::nullopt);
SiteQuery mismatchQuery(const core::ModeContext& mode, const std::optional<std::string>& nameFilter = std::nullopt);
SiteQuery genreQuery(const core::ModeContext& mode, long long genreId,
                     const std::optional<std::string>& nameFilter = std::nullopt);

// One row of the site grid.
struct GridRow {
    enum class Mark { None, Cyan, Yellow };
    long long linkId = 0;
    std::string siteName, view, sinsei, checked, siteUrl, linkRef, linkText;
    int requestLevel = -1; // 0..4: the 申請 cell takes that request colour; -1 none
    Mark checkMark = Mark::None;
};

struct GridFill {
    std::vector<GridRow> rows;
    int applied = 0;
    int confirmed = 0;
};

// Runs the query and builds the rows: state marks, the request-age note and level (interval in
// days, todayIso "2006-01-01"), the disagreement marks.
GridFill fillGrid(core::Database& db, const SiteQuery& query, int interval, const std::string& todayIso);

// Request level of a request d days old with interval I: 0 when d < I, ... 4 from 4I on.
int requestLevel(long days, int interval);
std::string requestAgeNote(long days, const std::string& sinseiDateTimeIso);

// Columns 3..9 of a row as the row refresh rewrites them (marks without colours); nullopt when the
// site no longer exists.
std::optional<GridRow> refreshRow(core::Database& db, const core::ModeContext& mode, long long linkId);

struct Counters {
    long long total = 0, valid = 0, applied = 0, confirmed = 0;
};
Counters countSites(core::Database& db, const core::ModeContext& mode);
std::string countText(long long n);                          // "12件"
std::string rateText(long long numerator, long long denominator); // "12.50%", "0.00%" for 0

// Search by address or name, literal and case-insensitive. The sites of a table in natural order.
struct FoundSite {
    long long linkId = 0;
    long long genreId = 0;
    std::string siteName, siteUrl;
    bool genreNull = false;
};
std::vector<FoundSite> searchSites(core::Database& db, const std::string& siteTable, bool byUrl, const std::string& text);

// The other collection's table and its name in messages.
std::string otherSiteTable(const core::ModeContext& mode);
std::string otherCollectionName(const core::ModeContext& mode);

struct MessageText {
    std::string title, text;
};
// The box shown when the current collection has no match (found: the other collection's matches).
MessageText notFoundMessage(const core::ModeContext& mode, const std::vector<FoundSite>& found);

// "URLを１階層↑に".
std::string upOneLevel(const std::string& text);

// The SQL statement of a query, prepared with its values bound.
core::Statement prepareQuery(core::Database& db, const SiteQuery& query);

} // namespace sites
