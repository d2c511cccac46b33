/*
 * Reads the environment section of s.iniPath, which must be set first, key by key with its own
 * byte limit, keeping a default for anything missing or out of bounds.
 */
#include "core/ProgramSettings.h"

#include "core/IniFile.h"
#include "core/Numeric.h"

namespace core {

void loadEnvironmentSettings(ProgramSettings& s) {
    auto read = [&](const char* key, int size) { return readSetting(s.iniPath, kEnvSection, key, size); };

    auto v = numericToInt32(read("Vorlick", 10));
    // A value outside 1..9 or not numeric gives 0.
    s.vorlick = (v && *v >= 1 && *v <= 9) ? *v : 0;

    s.titleName = read("TitleName", 255);
    if (s.titleName.empty()) s.titleName = kDefaultTitle;
    s.bannerFolderName = read("BannerFolderName", 255);
    if (s.bannerFolderName.empty()) s.bannerFolderName = kDefaultBannerFolder;

    for (int i = 0; i < 3; ++i) s.ftpInfo[i] = settingFlag(read(("FTPInfo" + std::to_string(i)).c_str(), 5));

    auto iv = numericToInt32(read("SinseiColor_Interval", 255));
    s.sinseiInterval = (iv && *iv >= 1 && *iv <= 30) ? *iv : kDefaultSinseiInterval;

    for (int i = 0; i < 5; ++i) {
        auto c = numericToInt32(read(("SinseiColor_Color" + std::to_string(i)).c_str(), 255));
        // A color is any numeric value in 32-bit range, with no further bounds.
        s.sinseiColors[i] = c ? *c : kDefaultSinseiColors[i];
    }
}

} // namespace core
