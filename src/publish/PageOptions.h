#pragma once
// The page-composition choices of both upload windows as plain values: what the builders read,
// what the windows show, what data.ini keeps.
#include <string>
#include <string_view>

namespace publish {

constexpr const char* kCreatePageSection = "CreatePage_Section";
constexpr const char* kCreateTopPageSection = "CreateTopPage_Section";

extern const char* const kDefaultSiteViewOrig;
extern const char* const kDefaultSougoMikakuninText;
constexpr const char* kDefaultSelColor = "#FF0000";
constexpr const char* kDefaultBannerW = "88";
constexpr const char* kDefaultBannerH = "31";

// Multi-page link collection (frmUpLoad).
struct MultiPageOptions {
    int view = 0;     // 0 one column, 1 two columns
    int siteView = 0; // built-in site pattern 0..4, 5 the user's own; -1 none chosen
    std::string siteViewOrig = kDefaultSiteViewOrig;
    int genreView = 1; // 0 side by side, 1 one per line, 2 the user's own; -1 none chosen
    std::string genreViewOrig;
    std::string selColor = kDefaultSelColor;
    std::string bannerW = kDefaultBannerW;
    std::string bannerH = kDefaultBannerH;
    bool sougoMikakunin = false;
    std::string sougoMikakuninText = kDefaultSougoMikakuninText;
    bool defaultBanner = false;
    bool imgHeWiMax = false;
};

// One-page link collection (frmUpLoadTop). The per-genre modes and templates are read from the
// settings file when a block is rendered, as the window writes them when they are chosen.
struct OnePageOptions {
    std::string bannerW = kDefaultBannerW;
    std::string bannerH = kDefaultBannerH;
    bool defaultBanner = false;
    bool imgHeWiMax = false;
    std::string siteNameMaxLength = "15";
    int siteNameMaxTail = 0; // 0 "...", 1 "・・・"
};

MultiPageOptions loadMultiPageOptions(const std::string& iniPath);
// Removes line breaks from the free texts first (the caller shows the cleaned texts).
void saveMultiPageOptions(const std::string& iniPath, MultiPageOptions& o);

OnePageOptions loadOnePageOptions(const std::string& iniPath);
void saveOnePageOptions(const std::string& iniPath, const OnePageOptions& o);

// Per-genre output mode of the one-page collection: 0..4, or -1 when none (or a bad value) is stored.
int storedGenreMode(const std::string& iniPath, int genreId);
std::string storedGenreOriginal(const std::string& iniPath, int genreId);
void storeGenreMode(const std::string& iniPath, int genreId, int mode);
// Line breaks removed and trimmed before storing.
void storeGenreOriginal(const std::string& iniPath, int genreId, std::string_view text);

std::string removeLineBreaks(std::string_view text);

} // namespace publish
