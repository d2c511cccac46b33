/*
 * Each function forwards to the keyring function of the same name, passing app().folder as the
 * program folder where the keyring call takes one, so the upload windows never handle that folder
 * themselves.
 */
#include "gui/FtpPassword.h"

#include "gui/App.h"
#include "keyring/FtpPassword.h"

namespace gui {

std::string loadFtpPassword(const std::string& iniPath) {
    return keyring::loadFtpPassword(app().folder, iniPath);
}

bool saveFtpPassword(const std::string& iniPath, const std::string& password, bool keepInFile) {
    return keyring::saveFtpPassword(app().folder, iniPath, password, keepInFile);
}

std::string takeFtpKeyringNotice(const std::string& iniPath) {
    return keyring::takeFtpKeyringNotice(app().folder, iniPath);
}

bool ftpPasswordFileKept() {
    return keyring::ftpPasswordFileKept(app().folder);
}

std::string ftpPasswordFileRefusal() {
    return keyring::ftpPasswordFileRefusal();
}

bool ftpKeyringAvailable() {
    return keyring::ftpKeyringAvailable();
}

void resetFtpPasswordSession() {
    keyring::resetFtpPasswordSession();
}

} // namespace gui
