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

// Where the password is kept, when no keyring answers and the user asked for it: not encrypted,
// so it is created readable and writable by the user alone (mode 0600) and not read when others
// may read it.
constexpr const char* kFtpPasswordFile = "ftp_password.txt";

struct PasswordFile {
    std::optional<std::string> password; // nullopt when there is none or it was refused
    std::string refusal;                  // why a file that is there was not read, for the user
};
PasswordFile readPasswordFile(const std::string& path);
// Replaces the file as a whole; the new one is the user's alone from the moment it exists.
bool writePasswordFile(const std::string& path, const std::string& password);

// The stored password: the session's copy, else the keyring's; a clear-text Password in
// FTP_Section of iniPath is moved out of the file first.
std::string loadFtpPassword(const std::string& folder, const std::string& iniPath);
// Keeps the password for the session and in the keyring; a clear-text Password of iniPath or the
// password file is removed once the keyring holds it. Without a keyring, keepInFile puts it into the
// password file (in place of a clear-text Password of iniPath), and without keepInFile the file
// goes and a clear-text Password of iniPath is written with the new value.
// False when the password file could not be written (the session still has the password).
bool saveFtpPassword(const std::string& folder, const std::string& iniPath, const std::string& password,
                     bool keepInFile = false);

// The password a new program start would find, read without moving it: the clear-text one of the
// settings first, else the password file's, else the keyring's; nullopt when none holds one.
std::optional<std::string> storedFtpPassword(const std::string& folder, const std::string& iniPath);

// Whether the last keyring call found a keyring service.
bool ftpKeyringAvailable();

// Whether the program folder has a password file (the user chose to keep the password there).
bool ftpPasswordFileKept(const std::string& folder);
// Why the password file was not read by the last load or look-up; empty when it was or is not there.
std::string ftpPasswordFileRefusal();

// The note for the server panel when no keyring could be reached, once per session: empty when a
// keyring is there, the note was given already, or the password file is kept.
std::string takeFtpKeyringNotice(const std::string& folder, const std::string& iniPath);

// Forgets the session's copy, whether a keyring was found and whether that was said.
void resetFtpPasswordSession();

} // namespace keyring
