#pragma once
// The FTP password of both upload windows. It never goes into data.ini: it is kept in the desktop
// keyring, and where no keyring service runs, only in memory for the running session. A password
// an older settings file holds in clear text is taken over once and removed from the file.
#include <string>

namespace gui {

// The stored password: the session's copy, else the keyring's; a clear-text Password in
// FTP_Section of iniPath is moved out of the file first.
std::string loadFtpPassword(const std::string& iniPath);
// Keeps the password for the session and, when a keyring is there, in the keyring.
void saveFtpPassword(const std::string& password);

// Whether the last keyring call found a keyring service.
bool ftpKeyringAvailable();

// For tests: forgets the session's copy and whether a keyring was found.
void resetFtpPasswordSession();

} // namespace gui
