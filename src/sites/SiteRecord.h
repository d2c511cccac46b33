#pragma once
// One row of the current mode's site table as the site editor reads and writes it, and the few
// queries the editor needs. Every value is bound; only the mode context's table names are spliced.
#include "core/Database.h"
#include "core/ModeContext.h"
#include "sites/SiteListing.h"

#include <optional>
#include <string>
#include <vector>

namespace sites {

struct SiteRecord {
    int linkId = 0;
    std::optional<long long> genreId;
    std::string siteName;
    std::string siteUrl;
    std::string linkRef;
    std::string bannerUrl;
    std::string comment; // multi-page link collection only; never read or written in the other
    std::optional<long long> sort;
    bool view = false; // a null Yes/No value reads as false
    bool sinsei = false;
    bool checked = false;
    std::string linkText;
    std::optional<std::string> sinseiDateTime; // ISO text; nullopt when the column holds no value
};

std::optional<SiteRecord> loadSiteRecord(core::Database& db, const core::ModeContext& mode, int linkId);
bool siteRecordExists(core::Database& db, const core::ModeContext& mode, int linkId);
void insertSiteRecord(core::Database& db, const core::ModeContext& mode, const SiteRecord& r);
// Rewrites every column of the row whose LinkID is r.linkId.
void updateSiteRecord(core::Database& db, const core::ModeContext& mode, const SiteRecord& r);

// A stored site whose address equals a given one.
struct UrlMatch {
    int linkId = 0;
    std::string genreId; // as stored; empty for null
    std::string siteName;
};
// The sites whose SiteURL equals url by the table's text comparison (letter case ignored); the
// URL is bound, so quotes and the wildcard characters of a Like pattern have no meaning.
std::vector<UrlMatch> findSitesByUrl(core::Database& db, const core::ModeContext& mode,
                                     const std::string& url);

// GenreName and HtmlName of a genre (HtmlName exists only in the multi-page link collection);
// empty texts when the genre or a value is missing.
struct GenreNames {
    std::string name;
    std::string htmlName;
};
GenreNames loadGenreNames(core::Database& db, const core::ModeContext& mode, long long genreId);

} // namespace sites
