#pragma once
// The start-up steps of the mode-selection window, without the window: what they create, check
// and read, and which message ends the program when a step fails.
#include "core/ProgramSettings.h"

#include <optional>
#include <string>

namespace core {

struct StartupMessage {
    std::string title;
    std::string text; // lines separated by "\n"
};

struct StartupResult {
    enum class Outcome { Ok, AnotherInstance, Failed } outcome = Outcome::Ok;
    StartupMessage error; // set when Failed: shown as an error box, then the program ends
    std::string lockHolder; // for AnotherInstance: who holds the folder (see acquireInstanceLock)
    ProgramSettings settings;
};

// Runs the steps in order on the program folder (trailing "/"). The instance lock is taken once
// per process, so a second run in the same process finds only itself.
StartupResult runStartup(const std::string& folder);

// The box of a main program that finds korvane-cli working on its folder.
StartupMessage commandRunningMessage();

// Makes a missing program folder (the user folder of an installed program on its first start)
// with the folders and files a program folder holds; a message when it cannot be made.
std::optional<StartupMessage> prepareProgramFolder(const std::string& folder);

// The worker program the batch check starts: the one installed beside the running program, else
// the program folder's own copy.
std::string workerProgram(const std::string& folder);

// The two database steps of the start-up, also run by the command-line tool before it reads the
// database: the template copied to link.mdb when that is missing, then the schema check.
std::optional<StartupMessage> copyTemplateDatabase(const std::string& folder);
std::optional<StartupMessage> checkSiteDatabase(const std::string& folder);

// Filler written over data/backup.dat so that it never holds a generated page.
std::string backupDatFiller();

} // namespace core
