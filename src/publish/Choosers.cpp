/*
 * Carries out what the base-file and default-banner choosers do with a picked file. Each installer
 * first asks std::filesystem::equivalent whether the pick already is the target, so a file is
 * never read and rewritten onto itself; otherwise it copies the bytes with core::writeFileAtomic.
 * existingDefaultBanner looks for a stem with the same three extensions, in the same order, that
 * installDefaultBanner clears. isShortWholeNumber checks the numeric boxes.
 */
#include "publish/Choosers.h"

#include "core/Numeric.h"
#include "core/ProgramFolder.h"
#include "core/TextCodec.h"

#include <filesystem>

namespace publish {

bool installBaseFile(const std::string& chosen, const std::string& basePath) {
    std::error_code ec;
    // With an error_code, equivalent reports false instead of throwing when either path is
    // missing, so a first install with no base file yet goes on to the copy.
    if (std::filesystem::equivalent(chosen, basePath, ec)) return true;
    auto bytes = core::readFileBytes(chosen);
    return bytes && core::writeFileAtomic(basePath, *bytes);
}

std::optional<std::string> installDefaultBanner(const std::string& bannerFolder, const std::string& chosen,
                                                std::string_view stem) {
    const size_t slash = chosen.find_last_of("/\\");
    const std::string title = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
    const size_t dot = title.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    std::string ext = core::toLowerAscii(title.substr(dot));
    // Both ".JPEG" and ".jpeg" become ".jpg", the extension existingDefaultBanner tries first.
    if (ext == ".jpeg") ext = ".jpg";

    core::makeDir(bannerFolder);
    const std::string base = core::inFolder(bannerFolder, std::string(stem));
    // Only a .jpg, .gif or .png pick removes its siblings; a pick with another extension is copied
    // as stem plus that extension and removes none.
    if (ext == ".jpg" || ext == ".gif" || ext == ".png")
        for (const char* other : {".jpg", ".gif", ".png"})
            if (ext != other) core::removeFile(base + other);
    const std::string target = base + ext;
    std::error_code ec;
    if (!std::filesystem::equivalent(chosen, target, ec)) {
        auto bytes = core::readFileBytes(chosen);
        if (bytes) core::writeFileAtomic(target, *bytes);
    }
    return target;
}

std::string existingDefaultBanner(const std::string& bannerFolder, std::string_view stem) {
    for (const char* ext : {".jpg", ".gif", ".png"}) {
        std::string p = core::inFolder(bannerFolder, std::string(stem) + ext);
        if (core::fileExists(p)) return p;
    }
    return {};
}

bool isShortWholeNumber(std::string_view text) {
    // A "." is refused before conversion, so "12.0" fails whatever numericToInt32 makes of it. The
    // range check then keeps -32768 to 32767, so "40000" fails too.
    if (text.find('.') != std::string_view::npos) return false;
    auto v = core::numericToInt32(text);
    return v && *v >= -32768 && *v <= 32767;
}

} // namespace publish
