#include "gui/FtpPassword.h"

#include "core/IniFile.h"
#include "gui/App.h"
#include "publish/UploadRun.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>

#include <optional>

namespace gui {
namespace {

constexpr const char* kService = "コルヴェイン";

std::optional<std::string> g_session;
// Cleared after the first keyring call that found no keyring service, so later calls do not wait.
bool g_keyringUsable = true;

// One password entry per program folder: two installations keep their own servers.
QString entryKey() {
    return "FTP_Section/Password " + qs(app().folder);
}

bool finish(QKeychain::Job& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false); // never a clear-text file in place of the keyring
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    const auto e = job.error();
    if (e == QKeychain::NoBackendAvailable || e == QKeychain::NotImplemented || e == QKeychain::OtherError ||
        e == QKeychain::AccessDenied || e == QKeychain::AccessDeniedByUser)
        g_keyringUsable = false;
    return e == QKeychain::NoError;
}

std::optional<std::string> keyringRead() {
    if (!g_keyringUsable) return std::nullopt;
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(entryKey());
    if (!finish(job)) return std::nullopt;
    return ss(job.textData());
}

void keyringWrite(const std::string& password) {
    if (!g_keyringUsable) return;
    QKeychain::WritePasswordJob job(kService);
    job.setKey(entryKey());
    job.setTextData(qs(password));
    finish(job);
}

} // namespace

std::string loadFtpPassword(const std::string& iniPath) {
    const std::string clear = core::readSetting(iniPath, publish::kFtpSection, "Password", 4096);
    if (!clear.empty()) {
        g_session = clear;
        keyringWrite(clear);
        core::writeSetting(iniPath, publish::kFtpSection, "Password", "");
        return clear;
    }
    if (g_session) return *g_session;
    if (auto stored = keyringRead()) {
        g_session = *stored;
        return *stored;
    }
    return {};
}

void saveFtpPassword(const std::string& password) {
    if (g_session && *g_session == password) return;
    g_session = password;
    keyringWrite(password);
}

bool ftpKeyringAvailable() {
    return g_keyringUsable;
}

void resetFtpPasswordSession() {
    g_session.reset();
    g_keyringUsable = true;
}

} // namespace gui
