#pragma once
// The FTP password of both upload windows, kept for the program folder the program runs on (see
// keyring/FtpPassword.h for where it is kept).
#include <string>

namespace gui {

// The stored password: the session's copy, else the keyring's; a clear-text Password in
// FTP_Section of iniPath is moved out of the file first.
std::string loadFtpPassword(const std::string& iniPath);
// Keeps the password for the session and in the keyring; a clear-text Password of iniPath is
// removed once the keyring holds it, else written there with the new value. Without a keyring,
// keepInFile keeps it in the program folder's password file. False when that file could not be
// written.
bool saveFtpPassword(const std::string& iniPath, const std::string& password, bool keepInFile);

// Whether the last keyring call found a keyring service.
bool ftpKeyringAvailable();

// Whether the program folder has a password file, and why it was not read when it was refused.
bool ftpPasswordFileKept();
std::string ftpPasswordFileRefusal();

// The note for the server panel when no keyring could be reached, once per session: empty when a
// keyring is there or the note was given already.
std::string takeFtpKeyringNotice(const std::string& iniPath);

// For tests: forgets the session's copy, whether a keyring was found and whether that was said.
void resetFtpPasswordSession();

} // namespace gui
