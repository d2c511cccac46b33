#include "keyring/FtpPassword.h"

#include "core/IniFile.h"
#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "publish/UploadRun.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace keyring {
namespace {

constexpr const char* kService = "コルヴェイン";

std::optional<std::string> g_session;
// Cleared after the first keyring call that found no keyring service, so later calls do not wait.
bool g_keyringUsable = true;
bool g_noticeGiven = false;
std::string g_fileRefusal;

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

std::string passwordFilePath(const std::string& folder) {
    return core::inFolder(folder, kFtpPasswordFile);
}

std::optional<std::string> readAndNote(const std::string& folder) {
    PasswordFile f = readPasswordFile(passwordFilePath(folder));
    g_fileRefusal = f.refusal;
    return f.password;
}

} // namespace

PasswordFile readPasswordFile(const std::string& path) {
    PasswordFile out;
    auto refuse = [&](const std::string& why) {
        out.refusal = "FTPパスワードの保存ファイルを読み込みませんでした。" + why + "\n" + path;
        return out;
    };
    // Not followed through a link: the file must be the one in the program folder itself.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return out;
        if (errno == ELOOP) return refuse("ファイルではなくシンボリックリンクです。");
        if (errno == EACCES) return refuse("このユーザーには読む権限がありません。");
        return refuse(std::string("（") + std::strerror(errno) + "）");
    }
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return refuse(std::string("（") + std::strerror(errno) + "）");
    if (!S_ISREG(st.st_mode)) return refuse("通常のファイルではありません。");
    if (st.st_uid != ::geteuid()) return refuse("このユーザーのファイルではありません。");
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        return refuse("このユーザー以外も読み書きできる設定になっています。"
                      "パスワードが他の人に読まれたおそれがあります。"
                      "パスワードを入力し直して保存するか、chmod 600 で読めるのをこのユーザーだけにしてください。");
    std::string bytes;
    char buf[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refuse(std::string("（") + std::strerror(errno) + "）");
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
        if (bytes.size() > 4096) return refuse("パスワードのファイルとしては大きすぎます。");
    }
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r'))
        bytes.pop_back();
    if (!bytes.empty()) out.password = bytes;
    return out;
}

bool writePasswordFile(const std::string& path, const std::string& password) {
    // What a killed write left behind holds a password too.
    core::removeUnfinishedWrites(path);
    // mkstemp creates the file with mode 0600, so the password is never readable by others, not
    // even before the rename; the name is the one removeUnfinishedWrites knows.
    std::string tmp = path + ".~XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    const std::string bytes = password + "\n";
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

std::string loadFtpPassword(const std::string& folder, const std::string& iniPath) {
    const std::string clear = passwordInFile(iniPath);
    if (!clear.empty()) {
        g_session = clear;
        // Out of the file only once the keyring holds it: a refused or missing keyring would lose it.
        if (keyringWrite(folder, clear)) core::writeSetting(iniPath, publish::kFtpSection, "Password", "");
        return clear;
    }
    if (g_session) return *g_session;
    if (auto kept = readAndNote(folder)) {
        g_session = *kept;
        // Into a keyring that answers now, as the clear-text one: the file is only the fallback.
        if (keyringWrite(folder, *kept)) core::removeFile(passwordFilePath(folder));
        return *kept;
    }
    if (auto stored = keyringRead(folder)) {
        g_session = *stored;
        return *stored;
    }
    return {};
}

bool saveFtpPassword(const std::string& folder, const std::string& iniPath, const std::string& password,
                     bool keepInFile) {
    const bool inFile = !passwordInFile(iniPath).empty();
    const std::string kept = passwordFilePath(folder);
    const bool fileThere = core::fileExists(kept) || !g_fileRefusal.empty();
    if (g_session && *g_session == password && !inFile && !keepInFile && !fileThere) return true;
    g_session = password;
    if (keyringWrite(folder, password)) {
        if (inFile) core::writeSetting(iniPath, publish::kFtpSection, "Password", "");
        // A refused file was never read: only a password the keyring now holds replaces it.
        if (fileThere && (g_fileRefusal.empty() || !password.empty())) {
            core::removeFile(kept);
            g_fileRefusal.clear();
        }
        return true;
    }
    if (!keepInFile) {
        // Asked for no longer: the password goes with the file, not only out of sight.
        if (fileThere) core::removeFile(kept);
        g_fileRefusal.clear();
        // Still where it was, and not stale there: the next start reads the file first.
        if (inFile) core::writeSetting(iniPath, publish::kFtpSection, "Password", password);
        return true;
    }
    if (password.empty()) {
        // A refused file stays for its owner to mend; an emptied box takes a kept password away.
        if (g_fileRefusal.empty()) core::removeFile(kept);
    } else if (readPasswordFile(kept).password != password) {
        // The session keeps it and so does a clear-text Password of the settings.
        if (!writePasswordFile(kept, password)) return false;
        g_fileRefusal.clear();
    }
    // The file readable by the user alone takes the place of the settings' clear text.
    if (inFile) core::writeSetting(iniPath, publish::kFtpSection, "Password", "");
    return true;
}

std::optional<std::string> storedFtpPassword(const std::string& folder, const std::string& iniPath) {
    const std::string clear = passwordInFile(iniPath);
    if (!clear.empty()) return clear;
    if (auto kept = readAndNote(folder)) return kept;
    return keyringRead(folder);
}

bool ftpPasswordFileKept(const std::string& folder) {
    return core::fileExists(passwordFilePath(folder)) || !g_fileRefusal.empty();
}

std::string ftpPasswordFileRefusal() {
    return g_fileRefusal;
}

std::string takeFtpKeyringNotice(const std::string& folder, const std::string& iniPath) {
    if (g_keyringUsable || g_noticeGiven) return {};
    g_noticeGiven = true;
    // A kept file is told beside the choice that keeps it.
    if (ftpPasswordFileKept(folder)) return {};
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
    g_fileRefusal.clear();
}

} // namespace keyring
