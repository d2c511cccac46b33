#pragma once
// The common settings read at start-up and held in memory until the settings dialog changes them.
#include <array>
#include <string>

namespace core {

constexpr const char* kEnvSection = "Environment_Section";
constexpr const char* kDefaultTitle = "コルヴェイン";
constexpr const char* kDefaultBannerFolder = "KRImages";
constexpr int kDefaultSinseiInterval = 7;
constexpr std::array<long, 5> kDefaultSinseiColors = {8454143, 11908607, 10197760, 16711680, 255};

struct ProgramSettings {
    std::string folder;        // program folder, trailing "/"
    std::string iniPath;       // folder + data.ini
    std::string captureFolder; // folder + kr_sc/
    int vorlick = 0;           // parallel checks minus one, 0..9
    std::string titleName = kDefaultTitle;
    std::string bannerFolderName = kDefaultBannerFolder;
    std::array<bool, 3> ftpInfo{};
    int sinseiInterval = kDefaultSinseiInterval;
    std::array<long, 5> sinseiColors = kDefaultSinseiColors;

    std::string bannerFolder() const { return folder + bannerFolderName + "/"; }
};

// Reads Environment_Section of iniPath with the bounds and defaults of each key.
void loadEnvironmentSettings(ProgramSettings& s);

} // namespace core
