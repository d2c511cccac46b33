#include "keyring/FtpPassword.h"

#include "core/IniFile.h"
#include "publish/UploadRun.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>

namespace keyring {
namespace {

constexpr const char* kService = "コルヴェイン";

std::optional<std::string> g_session;
// Cleared after the first keyring call that found no keyring service, so later calls do not wait.
bool g_keyringUsable = true;
bool g_noticeGiven = false;

// One password entry per program folder: two installations keep their own servers.
QString entryKey(const std::string& folder) {
    return "FTP_Section/Password " + QString::fromStdString(folder);
}

bool finish(QKeychain::Job& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false); // never a clear-text file in place of the keyring
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // The keyring may ask the user to unlock it, in a window of its own; meanwhile clicks on our
    // windows wait, so none closes the window that asked or acts on it half built.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    const auto e = job.error();
    if (e == QKeychain::NoBackendAvailable || e == QKeychain::NotImplemented || e == QKeychain::OtherError ||
        e == QKeychain::AccessDenied || e == QKeychain::AccessDeniedByUser)
        g_keyringUsable = false;
    return e == QKeychain::NoError;
}

std::optional<std::string> keyringRead(const std::string& folder) {
    if (!g_keyringUsable) return std::nullopt;
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(entryKey(folder));
    if (!finish(job)) return std::nullopt;
    return job.textData().toStdString();
}

// True once the keyring holds the password.
bool keyringWrite(const std::string& folder, const std::string& password) {
    if (!g_keyringUsable) return false;
    QKeychain::WritePasswordJob job(kService);
    job.setKey(entryKey(folder));
    job.setTextData(QString::fromStdString(password));
    return finish(job);
}

std::string passwordInFile(const std::string& iniPath) {
    return core::readSetting(iniPath, publish::kFtpSection, "Password", 4096);
}

} // namespace

std::string loadFtpPassword(const std::string& folder, const std::string& iniPath) {
    const std::string clear = passwordInFile(iniPath);
    if (!clear.empty()) {
        g_session = clear;
        // Out of the file only once the keyring holds it: a refused or missing keyring would lose it.
        if (keyringWrite(folder, clear)) core::writeSetting(iniPath, publish::kFtpSection, "Password", "");
        return clear;
    }
    if (g_session) return *g_session;
    if (auto stored = keyringRead(folder)) {
        g_session = *stored;
        return *stored;
    }
    return {};
}

void saveFtpPassword(const std::string& folder, const std::string& iniPath, const std::string& password) {
    const bool inFile = !passwordInFile(iniPath).empty();
    if (g_session && *g_session == password && !inFile) return;
    g_session = password;
    if (keyringWrite(folder, password)) {
        if (inFile) core::writeSetting(iniPath, publish::kFtpSection, "Password", "");
    } else if (inFile) {
        // Still where it was, and not stale there: the next start reads the file first.
        core::writeSetting(iniPath, publish::kFtpSection, "Password", password);
    }
}

std::optional<std::string> storedFtpPassword(const std::string& folder, const std::string& iniPath) {
    const std::string clear = passwordInFile(iniPath);
    if (!clear.empty()) return clear;
    return keyringRead(folder);
}

std::string takeFtpKeyringNotice(const std::string& iniPath) {
    if (g_keyringUsable || g_noticeGiven) return {};
    g_noticeGiven = true;
    return passwordInFile(iniPath).empty()
               ? "キーリング（パスワードの保管場所）に接続できないため、"
                 "FTPパスワードはこのプログラムを終了するまでしか記憶されません。"
               : "キーリング（パスワードの保管場所）に接続できないため、"
                 "FTPパスワードはこれまでどおり data.ini に保存します。";
}

bool ftpKeyringAvailable() {
    return g_keyringUsable;
}

void resetFtpPasswordSession() {
    g_session.reset();
    g_keyringUsable = true;
    g_noticeGiven = false;
}

} // namespace keyring
