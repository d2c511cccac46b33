#pragma once
// The rows the page builders read: published genres and the visible sites of one genre, confirmed
// sites first, then by Sort.
#include "core/Database.h"

#include <string>
#include <vector>

namespace publish {

struct GenreRecord {
    int genreId = 0;
    std::string genreName;
    std::string htmlName; // multi-page only
    std::string fileName() const { return htmlName + ".html"; }
};

struct SiteRecord {
    int linkId = 0;
    std::string siteUrl;
    std::string siteName;
    std::string comment; // multi-page only
    std::string bannerUrl;
    std::string linkRef;
    bool checked = false; // a null value counts as not confirmed
};

// Multi-page: TGenreMaster rows with a non-empty HtmlName, by Sort.
std::vector<GenreRecord> publishedGenres(core::Database& db);
// One-page: TopGenreMaster rows above the special genres, by Sort.
std::vector<GenreRecord> publishedTopGenres(core::Database& db);

std::vector<SiteRecord> visibleSites(core::Database& db, int genreId);
std::vector<SiteRecord> visibleTopSites(core::Database& db, int genreId);
int countVisibleTopSites(core::Database& db, int genreId);

} // namespace publish
