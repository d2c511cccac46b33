#pragma once
// The FTP password of both upload windows and of korvane-cli upload. It is kept in the desktop
// keyring under one entry per program folder; a password an older settings file holds in clear
// text is moved there and removed from the file only once the keyring holds it. Without a reachable
// keyring it stays in the file (and is kept up to date there), and a password that was not in the
// file is kept in memory for the running session. The keyring is reached through D-Bus: a
// QCoreApplication must exist.
#include <optional>
#include <string>

namespace keyring {

// The stored password: the session's copy, else the keyring's; a clear-text Password in
// FTP_Section of iniPath is moved out of the file first.
std::string loadFtpPassword(const std::string& folder, const std::string& iniPath);
// Keeps the password for the session and in the keyring; a clear-text Password of iniPath is
// removed once the keyring holds it, else written there with the new value.
void saveFtpPassword(const std::string& folder, const std::string& iniPath, const std::string& password);

// The password a new program start would find, read without moving it: the clear-text one of the
// file first, else the keyring's; nullopt when neither holds one.
std::optional<std::string> storedFtpPassword(const std::string& folder, const std::string& iniPath);

// Whether the last keyring call found a keyring service.
bool ftpKeyringAvailable();

// The note for the server panel when no keyring could be reached, once per session: empty when a
// keyring is there or the note was given already.
std::string takeFtpKeyringNotice(const std::string& iniPath);

// Forgets the session's copy, whether a keyring was found and whether that was said.
void resetFtpPasswordSession();

} // namespace keyring
