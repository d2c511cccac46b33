#include "sites/BannerTools.h"

#include "core/Pattern.h"
#include "core/ProgramFolder.h"
#include "core/TextCodec.h"

#include <filesystem>
#include <initializer_list>
#include <vector>

namespace fs = std::filesystem;

namespace sites {
namespace {

// Removes the site's banner files in these formats (lower-case extensions), whatever the case of
// the extension on disk: a download keeps the extension as its address wrote it. Other files of
// the folder, whatever their name, stay.
void removeBannerFormats(const std::string& bannerFolder, const core::ModeContext& mode,
                         const std::string& siteId, std::initializer_list<const char*> formats) {
    const std::string base = bannerFileName(mode, siteId, "");
    std::error_code ec;
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(bannerFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0) continue;
        const std::string ext = core::toLowerAscii(name.substr(base.size()));
        for (const char* f : formats)
            if (ext == f) doomed.push_back(it->path());
    }
    for (const fs::path& p : doomed)
        fs::remove(p, ec);
}

// The new file is written beside the target and renamed over it: a copy that fails part way (a
// full disk, an unreadable source) leaves the old banner whole.
bool copyReplacing(const fs::path& from, const fs::path& to) {
    fs::path part = to;
    part += ".part";
    std::error_code ec;
    fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(part, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return false;
    }
    return true;
}

} // namespace

std::string bannerFileName(const core::ModeContext& mode, const std::string& siteId, const std::string& ext) {
    return (mode.onePage() ? "timg" : "img") + core::trimSpaces(siteId) + ext;
}

std::optional<std::string> chosenBannerExtension(const std::string& fileName) {
    const std::string lower = core::toLowerAscii(fileName);
    const size_t dot = lower.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    std::string ext = lower.substr(dot);
    return ext == ".jpeg" ? std::string(".jpg") : ext;
}

std::optional<std::string> downloadBannerExtension(const std::string& url) {
    const std::string lower = core::toLowerAscii(url);
    bool ok = false;
    for (const char* p : {"http*.jpg", "http*.jpeg", "http*.gif", "http*.png", "http*.bmp"})
        ok = ok || core::patternMatch(lower, p);
    if (!ok) return std::nullopt;
    std::string ext = url.substr(url.rfind('.'));
    return ext == ".jpeg" ? std::string(".jpg") : ext;
}

std::optional<std::string> storeChosenBanner(const std::string& bannerFolder, const core::ModeContext& mode,
                                             const std::string& siteId, const std::string& chosenPath) {
    const auto ext = chosenBannerExtension(fs::path(chosenPath).filename().string());
    if (!ext) return std::nullopt;
    std::error_code ec;
    fs::create_directories(bannerFolder, ec);
    const std::string name = bannerFileName(mode, siteId, *ext);
    const fs::path target = fs::path(bannerFolder) / name;
    if (!fs::equivalent(chosenPath, target, ec) && !copyReplacing(chosenPath, target)) return std::nullopt;
    // Only once the new banner is in place: until then the old ones are all the site has.
    const std::pair<const char*, std::pair<const char*, const char*>> others[] = {
        {".jpg", {".gif", ".png"}}, {".gif", {".jpg", ".png"}}, {".png", {".jpg", ".gif"}}};
    for (const auto& [e, pair] : others)
        if (*ext == e) removeBannerFormats(bannerFolder, mode, siteId, {pair.first, pair.second});
    return name;
}

std::optional<std::string> storeDownloadedBanner(const std::string& bannerFolder,
                                                 const core::ModeContext& mode, const std::string& siteId,
                                                 const std::string& ext, const std::string& downloadPath) {
    std::error_code ec;
    fs::create_directories(bannerFolder, ec);
    const std::string name = bannerFileName(mode, siteId, ext);
    if (!copyReplacing(downloadPath, fs::path(bannerFolder) / name)) return std::nullopt;
    return name;
}

void deleteBannerFiles(const std::string& bannerFolder, const core::ModeContext& mode, const std::string& siteId) {
    removeBannerFormats(bannerFolder, mode, siteId, {".gif", ".jpg", ".png", ".bmp"});
}

std::string bannerPreviewPage(const std::string& imageSource) {
    // The value may come from an exchange file: it must stay an attribute value, never markup.
    std::string src;
    for (char c : imageSource) {
        switch (c) {
        case '"': src += "&quot;"; break;
        case '<': src += "&lt;"; break;
        case '>': src += "&gt;"; break;
        case '&': src += "&amp;"; break;
        default: src += c;
        }
    }
    return "<HTML><BODY style=\"margin-top : 0px;margin-left : 0px;\"><img src=\"" + src + "\"></BODY></HTML>\n";
}

std::string bannerPreviewSource(const std::string& bannerValue, const std::string& bannerFolderName) {
    if (core::patternMatch(bannerValue, "http*")) return bannerValue;
    return "../" + bannerFolderName + "/" + bannerValue;
}

} // namespace sites
