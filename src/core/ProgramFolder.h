#pragma once
// All state lives in the program folder. Relative names the program uses ("data\\~ftpchk1.html")
// are turned into paths below it.
//
// Two ways to run share one rule. Portable: the executable's folder can be written (a build's
// dist/, a copy on a USB stick), so it is the program folder, as it always was. Installed: the
// programs sit in a system folder (…/lib/korvane) beside a shared-data folder (…/share/korvane)
// that holds the template database and the manual; each user's program folder is then
// $XDG_DATA_HOME/korvane. The installed layout is recognised even when the executable's folder
// could be written (root can write anywhere), so that no run ever writes under the system folders.
#include <string>
#include <string_view>

namespace core {

// The folder of the running executable, with a trailing "/".
std::string executableFolder();

struct ProgramFolderChoice {
    std::string folder; // trailing "/"
    bool portable = true;
};

// The rule above for a given executable folder (trailing "/"). The user folder is
// $XDG_DATA_HOME/korvane when that variable holds an absolute path, else $HOME/.local/share/korvane.
ProgramFolderChoice chooseProgramFolder(const std::string& exeFolder);
// The rule for this process: every program of the installation (main program, worker, reader,
// command-line tool) sits in one folder and inherits one environment, so all find the same folder.
ProgramFolderChoice programFolder();

// A file or folder the installation ships (initlink.mdb, Korvane.dll, Manual): the one in the
// program folder wins, then the one beside the executable, then the installed shared-data folder.
// Returns the first that exists, or the program folder's path when none does.
std::string shippedPath(const std::string& folder, std::string_view name);

// Creates a folder and its missing parents; false with errno set when that fails.
bool makeDirs(const std::string& path);

// folder (with trailing "/") + a relative name whose "\" separators become "/".
std::string inFolder(const std::string& folder, std::string_view relative);

bool fileExists(const std::string& path);
bool dirExists(const std::string& path);
// Creates one folder; an existing folder is no error. Returns false on any other failure.
bool makeDir(const std::string& path);
bool removeFile(const std::string& path); // a missing file counts as removed

// Takes the single-instance lock of the program folder for this process, which it names in the
// lock file as `holder` ("window" for the main program, "command" for korvane-cli), so that a
// program turned away can tell the user who works on the collection. The lock belongs to the
// process: taking it again in the same process succeeds, and the kernel releases it when the
// process dies, however it ends.
inline constexpr const char* kWindowHolder = "window";
inline constexpr const char* kCommandHolder = "command";
bool acquireInstanceLock(const std::string& folder, std::string_view holder = kWindowHolder);
// Who holds the lock of the folder, as written by acquireInstanceLock; empty when nobody named one.
std::string instanceLockHolder(const std::string& folder);

} // namespace core
