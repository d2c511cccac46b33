#pragma once
// What the commands of korvane-cli share: the exit statuses, messages on standard error, and the
// program folder prepared as the main program's start-up prepares it.
#include "core/ProgramSettings.h"
#include "core/Startup.h"

#include <optional>
#include <string>

namespace cli {

// Exit statuses, as scripts and timers read them.
constexpr int kDone = 0;
constexpr int kFailed = 1;   // the job failed: nothing built, server unreachable, login refused
constexpr int kUsage = 2;    // wrong command line
constexpr int kInUse = 75;   // the program folder is in use (EX_TEMPFAIL: try again later)

void tell(const std::string& text);
void tell(const core::StartupMessage& m);
int usageError(const std::string& what);

// The help of every command, shown by --help and after a usage error.
std::string helpText();
extern const char* const kCheckHelp;
extern const char* const kUploadHelp;

struct Folder {
    std::string path;             // trailing "/"
    core::ProgramSettings settings; // Environment_Section of data.ini
};

// The program folder (portable or the user's) made ready: laid out, link.mdb from the template,
// the schema check run, the common settings read. nullopt after telling why not.
std::optional<Folder> prepareFolder();

// Takes the folder's single-instance lock for a command that changes the collection; kDone, or
// kInUse after telling who holds it.
int lockFolder(const std::string& folder);

// Commands that live in files of their own; argv[0] is the command's name.
int runCheck(int argc, char** argv);
int runUpload(int argc, char** argv);

} // namespace cli
