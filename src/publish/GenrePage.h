#pragma once
// The multi-page link collection: one page per published genre, made from BasePage.html.
#include "core/Database.h"
#include "publish/PageOptions.h"
#include "publish/PageText.h"
#include "publish/Records.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace publish {

// Built-in site patterns 0..4; the letter case of the HTML is part of the output.
extern const char* const kSitePatterns[5];
// Built-in genre patterns 0..1.
extern const char* const kGenrePatterns[2];

class GenrePageBuilder {
  public:
    // folder: program folder with trailing "/"; bannerFolderName: Environment_Section's name.
    GenrePageBuilder(core::Database& db, std::string folder, std::string bannerFolderName,
                     MultiPageOptions options, UpdateStamp stamp);

    // makeGenreList may replace an invalid selected-genre colour: the window shows it afterwards.
    const MultiPageOptions& options() const { return m_opt; }
    const std::vector<GenreRecord>& genres() const { return m_genres; }

    std::string makeSitePattern() const;
    std::string makeGenrePattern() const;
    std::string makeGenreList(int genreId, const std::string& pattern);
    std::string makeSiteList(int genreId, const std::string& pattern);
    std::pair<std::string, std::string> makeSiteListPair(int genreId, const std::string& pattern);
    std::string makeBannerTag(const SiteRecord& site) const;
    std::string buildGenrePage(const std::string& base, int genreId, const std::string& genreName,
                               const std::string& fileName);

  private:
    struct Parts {
        std::string header, footer, body;
    };
    static Parts splitPattern(const std::string& pattern);
    // The name on disk of a banner file in the banner folder, whatever its letter case; empty when
    // there is none.
    std::string bannerOnDisk(const std::string& folder, const std::string& lowerName) const;
    // One site's text; confirmed is the flag of the list's confirmed part, cleared at the separator.
    void appendSite(std::string& out, const std::string& body, const SiteRecord& s, int order,
                    bool& confirmed) const;

    core::Database& m_db;
    std::string m_folder;
    std::string m_bannerFolderName;
    MultiPageOptions m_opt;
    UpdateStamp m_stamp;
    std::vector<GenreRecord> m_genres;
    // The two built patterns of one run.
    std::string m_sitePattern, m_genrePattern;
    // The banner folder's files of one run: lower-cased name -> name on disk.
    mutable std::optional<std::unordered_map<std::string, std::string>> m_bannerFiles;
};

} // namespace publish
