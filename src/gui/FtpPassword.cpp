#include "gui/FtpPassword.h"

#include "gui/App.h"
#include "keyring/FtpPassword.h"

namespace gui {

std::string loadFtpPassword(const std::string& iniPath) {
    return keyring::loadFtpPassword(app().folder, iniPath);
}

void saveFtpPassword(const std::string& iniPath, const std::string& password) {
    keyring::saveFtpPassword(app().folder, iniPath, password);
}

std::string takeFtpKeyringNotice(const std::string& iniPath) {
    return keyring::takeFtpKeyringNotice(iniPath);
}

bool ftpKeyringAvailable() {
    return keyring::ftpKeyringAvailable();
}

void resetFtpPasswordSession() {
    keyring::resetFtpPasswordSession();
}

} // namespace gui
