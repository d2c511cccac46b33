#pragma once
// All state lives in the program folder: the folder of the running executable. Relative names
// the program uses ("data\\~ftpchk1.html") are turned into paths below it.
#include <string>
#include <string_view>

namespace core {

// The folder of the running executable, with a trailing "/".
std::string executableFolder();

// folder (with trailing "/") + a relative name whose "\" separators become "/".
std::string inFolder(const std::string& folder, std::string_view relative);

bool fileExists(const std::string& path);
bool dirExists(const std::string& path);
// Creates one folder; an existing folder is no error. Returns false on any other failure.
bool makeDir(const std::string& path);
bool removeFile(const std::string& path); // a missing file counts as removed

// Takes the single-instance lock of the program folder. The lock belongs to the process: taking it
// again in the same process succeeds, and the kernel releases it when the process dies.
bool acquireInstanceLock(const std::string& folder);

} // namespace core
