#pragma once
// The banner tools of the site editor and of the check browser's site panel: the banner file of a
// site, choosing a file, downloading one, deleting them, and the preview page.
#include "core/ModeContext.h"

#include <optional>
#include <string>

namespace sites {

// "img12.gif" in the multi-page collection, "timg12.gif" in the one-page one.
std::string bannerFileName(const core::ModeContext& mode, const std::string& siteId, const std::string& ext);

// The extension of a chosen file: its lower-cased name from the last dot, ".jpeg" as ".jpg";
// nullopt when the name has no dot.
std::optional<std::string> chosenBannerExtension(const std::string& fileName);

// The extension of a download URL as written (".jpeg" exactly becomes ".jpg"); nullopt unless the
// lower-cased URL matches http*.jpg / .jpeg / .gif / .png / .bmp.
std::optional<std::string> downloadBannerExtension(const std::string& url);

// Copies the chosen file into the banner folder as the site's banner and then removes the site's
// files in the other two web formats (in any letter case). Returns the stored file name, or nullopt
// when the copy failed; the folder is then as it was.
std::optional<std::string> storeChosenBanner(const std::string& bannerFolder, const core::ModeContext& mode,
                                             const std::string& siteId, const std::string& chosenPath);

// Copies a downloaded file into the banner folder as the site's banner with the extension; the
// site's other banner files stay. Returns the stored file name, or nullopt when the copy failed;
// an older banner of that name is then as it was.
std::optional<std::string> storeDownloadedBanner(const std::string& bannerFolder,
                                                 const core::ModeContext& mode, const std::string& siteId,
                                                 const std::string& ext, const std::string& downloadPath);

// Removes the site's banner files (.gif, .jpg, .png, .bmp, in any letter case); missing files are
// no error.
void deleteBannerFiles(const std::string& bannerFolder, const core::ModeContext& mode, const std::string& siteId);

// The preview page data/tbanner.html for an image source, and the source of a banner value.
std::string bannerPreviewPage(const std::string& imageSource);
std::string bannerPreviewSource(const std::string& bannerValue, const std::string& bannerFolderName);

// Message texts.
constexpr const char* kDownloadUrlError =
    "URLが正しく入力されていません。\n'http'で始まり、'.jpg','.jpeg','.gif','.png','.bmp'のいずれかで終わるURLのみ指定できます。";

} // namespace sites
