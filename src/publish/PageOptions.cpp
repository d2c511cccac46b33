/*
 * Loads and saves the page-composition settings of the multi-page and one-page collections in the
 * settings file, under CreatePage_Section and CreateTopPage_Section. On loading, each missing or
 * invalid value falls back to a default: numeric choices must match a pattern of allowed digits,
 * and free texts and sizes take a built-in default when empty. Saving strips line breaks from the
 * free texts so each stays on one line. The one-page collection's per-genre mode and template are
 * read and written one genre at a time, under keys built from the genre id.
 */
#include "publish/PageOptions.h"

#include "core/IniFile.h"
#include "core/Pattern.h"
#include "core/TextCodec.h"

namespace publish {

const char* const kDefaultSiteViewOrig =
    "<a href=\"[++SiteURL++]\" target=\"_blank\">[++SiteName++]</a><br>[++SiteName++]<br>[++SiteURL++]<br>"
    "[++SiteComment++]<br>[++SiteBanner++]<hr>";
const char* const kDefaultSougoMikakuninText =
    "<br><br><font size=\"-1\" color=\"#FF0000\">ここから↓相互未確認</font><br><br><br>";

namespace {

// An empty stored value counts as missing, so a setting cleared by the user comes back as the
// default.
std::string orDefault(std::string v, const char* def) {
    return v.empty() ? std::string(def) : v;
}

// When the stored text matches the pattern, its first character's digit is the choice, so "3"
// against "[012345]" gives 3; any other text gives def.
int choice(const std::string& v, const char* pattern, int def) {
    return core::patternMatch(v, pattern) ? v[0] - '0' : def;
}

const char* flag(bool b) {
    return b ? "1" : "0";
}

} // namespace

std::string removeLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n') out.push_back(c);
    return out;
}

MultiPageOptions loadMultiPageOptions(const std::string& ini) {
    const char* s = kCreatePageSection;
    MultiPageOptions o;
    o.view = choice(core::readSetting(ini, s, "View", 10), "[01]", o.view);
    o.siteView = choice(core::readSetting(ini, s, "SiteView", 10), "[012345]", o.siteView);
    o.siteViewOrig = orDefault(core::readSetting(ini, s, "SiteView_Orig", 4096), kDefaultSiteViewOrig);
    o.genreView = choice(core::readSetting(ini, s, "GenreView", 10), "[012]", o.genreView);
    // Unlike SiteView_Orig, the user's own genre pattern has no default and stays empty when
    // unset.
    o.genreViewOrig = core::readSetting(ini, s, "GenreView_Orig", 4096);
    o.selColor = orDefault(core::readSetting(ini, s, "GenreView_SelColor", 15), kDefaultSelColor);
    o.bannerW = orDefault(core::readSetting(ini, s, "GenreView_BannerW", 15), kDefaultBannerW);
    o.bannerH = orDefault(core::readSetting(ini, s, "GenreView_BannerH", 15), kDefaultBannerH);
    o.sougoMikakunin = core::settingFlag(core::readSetting(ini, s, "SougoKakuninText", 5));
    o.sougoMikakuninText =
        orDefault(core::readSetting(ini, s, "SougoMikakuninText", 4096), kDefaultSougoMikakuninText);
    o.defaultBanner = core::settingFlag(core::readSetting(ini, s, "DefaultBanner", 5));
    o.imgHeWiMax = core::settingFlag(core::readSetting(ini, s, "ImgHeWiMax", 5));
    return o;
}

void saveMultiPageOptions(const std::string& ini, MultiPageOptions& o) {
    const char* s = kCreatePageSection;
    // The free texts are cleaned in place so the caller can show what was stored; the 相互未確認 text
    // loses its line breaks but keeps its surrounding spaces.
    o.siteViewOrig = core::trimSpaces(removeLineBreaks(o.siteViewOrig));
    o.genreViewOrig = core::trimSpaces(removeLineBreaks(o.genreViewOrig));
    o.sougoMikakuninText = removeLineBreaks(o.sougoMikakuninText);
    // A choice of -1 (none chosen) writes nothing, which leaves the earlier stored value in place.
    if (o.view >= 0) core::writeSetting(ini, s, "View", std::to_string(o.view));
    if (o.siteView >= 0) core::writeSetting(ini, s, "SiteView", std::to_string(o.siteView));
    core::writeSetting(ini, s, "SiteView_Orig", o.siteViewOrig);
    if (o.genreView >= 0) core::writeSetting(ini, s, "GenreView", std::to_string(o.genreView));
    core::writeSetting(ini, s, "GenreView_Orig", o.genreViewOrig);
    // Trimming here leaves o unchanged; only the stored copy loses its spaces.
    core::writeSetting(ini, s, "GenreView_SelColor", core::trimSpaces(o.selColor));
    core::writeSetting(ini, s, "GenreView_BannerW", core::trimSpaces(o.bannerW));
    core::writeSetting(ini, s, "GenreView_BannerH", core::trimSpaces(o.bannerH));
    core::writeSetting(ini, s, "SougoKakuninText", flag(o.sougoMikakunin));
    core::writeSetting(ini, s, "SougoMikakuninText", o.sougoMikakuninText);
    core::writeSetting(ini, s, "DefaultBanner", flag(o.defaultBanner));
    core::writeSetting(ini, s, "ImgHeWiMax", flag(o.imgHeWiMax));
}

OnePageOptions loadOnePageOptions(const std::string& ini) {
    const char* s = kCreateTopPageSection;
    OnePageOptions o;
    o.bannerW = orDefault(core::readSetting(ini, s, "GenreView_BannerW", 15), kDefaultBannerW);
    o.bannerH = orDefault(core::readSetting(ini, s, "GenreView_BannerH", 15), kDefaultBannerH);
    o.defaultBanner = core::settingFlag(core::readSetting(ini, s, "DefaultBanner", 5));
    o.imgHeWiMax = core::settingFlag(core::readSetting(ini, s, "ImgHeWiMax", 5));
    o.siteNameMaxLength = orDefault(core::readSetting(ini, s, "SiteNameMaxLength", 5), "15");
    o.siteNameMaxTail = choice(core::readSetting(ini, s, "SiteNameMaxTail", 5), "[01]", 0);
    return o;
}

void saveOnePageOptions(const std::string& ini, const OnePageOptions& o) {
    const char* s = kCreateTopPageSection;
    core::writeSetting(ini, s, "GenreView_BannerW", core::trimSpaces(o.bannerW));
    core::writeSetting(ini, s, "GenreView_BannerH", core::trimSpaces(o.bannerH));
    core::writeSetting(ini, s, "DefaultBanner", flag(o.defaultBanner));
    core::writeSetting(ini, s, "ImgHeWiMax", flag(o.imgHeWiMax));
    core::writeSetting(ini, s, "SiteNameMaxLength", o.siteNameMaxLength);
    // Any tail value other than 1 is stored as 0, which matches the "[01]" check on loading.
    core::writeSetting(ini, s, "SiteNameMaxTail", std::to_string(o.siteNameMaxTail == 1 ? 1 : 0));
}

int storedGenreMode(const std::string& ini, int genreId) {
    return choice(core::readSetting(ini, kCreateTopPageSection, "Genre" + std::to_string(genreId), 10),
                  "[0-4]", -1);
}

std::string storedGenreOriginal(const std::string& ini, int genreId) {
    return core::readSetting(ini, kCreateTopPageSection, "GenreOriginal" + std::to_string(genreId), 8192);
}

void storeGenreMode(const std::string& ini, int genreId, int mode) {
    core::writeSetting(ini, kCreateTopPageSection, "Genre" + std::to_string(genreId), std::to_string(mode));
}

void storeGenreOriginal(const std::string& ini, int genreId, std::string_view text) {
    core::writeSetting(ini, kCreateTopPageSection, "GenreOriginal" + std::to_string(genreId),
                       core::trimSpaces(removeLineBreaks(text)));
}

} // namespace publish
