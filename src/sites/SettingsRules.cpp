/*
 * Checks banner folder names and moves banner images between folders, and loads and saves the own
 * site names text. Every filesystem call here takes an error code. Failures therefore end up as a
 * false result or a quiet stop rather than an exception from those calls.
 */
#include "sites/SettingsRules.h"

#include "core/TextCodec.h"
#include "core/WorkerJob.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace sites {

bool isValidBannerFolderName(const std::string& name) {
    // The byte test rejects upper-case letters, "-", "." and every non-ASCII byte.
    if (name.empty() || name == "data" || name == "backup") return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

bool folderHasOrdinaryFile(const std::string& dir) {
    std::error_code ec;
    // An error opening or advancing the iterator ends the loop with false, which is also the
    // result for a missing folder.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) return true;
    return false;
}

bool isBannerImageName(const std::string& fileName) {
    std::string l = core::toLowerAscii(fileName);
    for (const char* ext : {".gif", ".jpg", ".png", ".bmp"})
        if (l.size() >= 4 && l.compare(l.size() - 4, 4, ext) == 0) return true;
    return false;
}

bool moveBannerImages(const std::string& oldDir, const std::string& newDir) {
    std::error_code ec;
    // If newDir cannot be made, every copy below fails and the result is false.
    fs::create_directory(newDir, ec);
    bool ok = true;
    // The image paths are collected before any file is moved, so removing files does not disturb
    // the running directory iteration.
    std::vector<fs::path> images;
    for (fs::directory_iterator it(oldDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (it->is_regular_file(e2) && isBannerImageName(it->path().filename().string())) images.push_back(it->path());
    }
    for (const auto& src : images) {
        std::error_code e;
        // An image of the same name in newDir is replaced. The source is removed only after its
        // copy succeeded.
        fs::copy_file(src, fs::path(newDir) / src.filename(), fs::copy_options::overwrite_existing, e);
        if (e) {
            ok = false;
            continue; // the original stays where it is
        }
        fs::remove(src, e);
        if (e) ok = false;
    }
    return ok;
}

void removeOldBannerFolder(const std::string& oldDir) {
    std::error_code ec;
    int files = 0;
    fs::path only;
    // Any subfolder ends the removal at once. Otherwise every entry is counted, and only a folder
    // with exactly one entry loses that entry and then itself.
    for (fs::directory_iterator it(oldDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (it->is_directory(e2)) return;
        ++files;
        only = it->path();
    }
    if (ec || files != 1) return;
    fs::remove(only, ec);
    if (!ec) fs::remove(oldDir, ec);
}

std::string loadOwnSiteNamesText(const std::string& path) {
    std::string text;
    // Names are joined with "\n" and no trailing break, so no names gives an empty text.
    for (const auto& name : core::readOwnSiteNames(path)) {
        if (!text.empty()) text += "\n";
        text += name;
    }
    return text;
}

void saveOwnSiteNamesText(const std::string& path, const std::string& boxText) {
    core::writeTextFile(path, boxText + "\n");
}

} // namespace sites
