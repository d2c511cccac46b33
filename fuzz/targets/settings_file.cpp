// data.ini as the program reads it at start and in its windows, and a setting written into it.
#include "FuzzTarget.h"

#include "core/IniFile.h"
#include "core/ProgramSettings.h"
#include "core/TextCodec.h"
#include "publish/PageOptions.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Names and values a window writes: printable, no bracket or "=" in a name, no line break.
bool plainName(std::string_view s) {
    if (s.empty() || s.size() > 64) return false;
    for (unsigned char c : s)
        if (c < 0x21 || c >= 0x7f || c == '[' || c == ']' || c == '=' || c == ';') return false;
    return true;
}
bool plainValue(std::string_view s) {
    if (s.size() > 256) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c >= 0x7f) return false;
    return true;
}

void run(std::string_view input) {
    const auto parts = fuzzing::splitParts(input, 4);
    const std::string ini = fuzzing::scratchFile("data.ini", parts[0]);

    core::ProgramSettings settings;
    settings.folder = fuzzing::scratchFolder();
    settings.iniPath = ini;
    core::loadEnvironmentSettings(settings);
    publish::loadMultiPageOptions(ini);
    publish::loadOnePageOptions(ini);
    publish::storedGenreMode(ini, 3);
    publish::storedGenreOriginal(ini, 3);

    // Whatever the file held before, a setting written is the setting read back, and every other
    // key of the file keeps its value.
    const std::string section(parts[1]), key(parts[2]), value(parts[3]);
    if (!plainName(section) || !plainName(key) || !plainValue(value)) return;
    const std::string other = core::readSetting(ini, "Environment_Section", "Vorlick", 256);
    const bool otherTouched = core::toLowerAscii(section) == "environment_section" && core::toLowerAscii(key) == "vorlick";
    core::writeSetting(ini, section, key, value);
    const std::string back = core::readSetting(ini, section, key, 4096);
    if (back != core::trimSpaces(value)) {
        std::fprintf(stderr, "[%s] %s=%s read back as %s\n", section.c_str(), key.c_str(), value.c_str(), back.c_str());
        std::abort();
    }
    if (!otherTouched && core::readSetting(ini, "Environment_Section", "Vorlick", 256) != other) {
        std::fprintf(stderr, "writing [%s] %s changed another key\n", section.c_str(), key.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzing::judge({20, 256 * 1024, 64}, data, size, run);
}
