/*
 * Helpers shared by the korvane-cli commands: messages on standard error, usage errors that print
 * the help again, preparation of the program folder, and its single-instance lock.
 */
#include "cli/CliCommon.h"

#include "core/ProgramFolder.h"

#include <cstdio>

namespace cli {

void tell(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

void tell(const core::StartupMessage& m) { tell(m.title + "\n" + m.text); }

int usageError(const std::string& what) {
    std::fprintf(stderr, "%s\n\n%s", what.c_str(), helpText().c_str());
    return kUsage;
}

std::optional<Folder> prepareFolder() {
    Folder f;
    f.path = core::programFolder().folder;
    // The steps run in order; the first one that returns a message ends preparation, and the later
    // steps do not run.
    for (auto step : {core::prepareProgramFolder, core::copyTemplateDatabase, core::checkSiteDatabase}) {
        if (auto m = step(f.path)) {
            tell(*m);
            return std::nullopt;
        }
    }
    f.settings.folder = f.path;
    f.settings.iniPath = core::inFolder(f.path, "data.ini");
    f.settings.captureFolder = core::inFolder(f.path, "kr_sc/");
    core::loadEnvironmentSettings(f.settings);
    return f;
}

int lockFolder(const std::string& folder) {
    if (core::acquireInstanceLock(folder, core::kCommandHolder)) return kDone;
    // The holder is read only to choose the message; both cases return kInUse.
    if (core::instanceLockHolder(folder) == core::kCommandHolder)
        tell("別の korvane-cli がこのリンク集で実行中です。 / Another korvane-cli works on this collection.");
    else
        tell("コルヴェインが起動中です。");
    return kInUse;
}

} // namespace cli
