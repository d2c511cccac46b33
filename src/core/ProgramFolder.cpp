/*
 * Finds the program folder and shipped files from the executable's path as /proc/self/exe gives
 * it, and builds paths by joining folders that end in a slash to relative names through inFolder.
 * The single-instance lock is an flock on .korvane.lock whose descriptor stays open in a static
 * map, so the kernel keeps the lock until the process ends.
 */
#include "core/ProgramFolder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

std::string executableFolder() {
    char buf[PATH_MAX];
    // readlink adds no terminating null; its count sizes the string, and a failed or empty read
    // gives "./".
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string p(buf, static_cast<size_t>(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "./" : p.substr(0, slash + 1);
}

namespace {

std::string withSlash(std::string p) {
    if (p.empty() || p.back() != '/') p += '/';
    return p;
}

// <exe>/../../share/korvane/: /usr/lib/korvane/ → /usr/share/korvane/.
std::string sharedDataFolder(const std::string& exeFolder) {
    // lexically_normal folds the ".." parts as text, without looking at the file system; withSlash
    // adds the closing slash.
    return withSlash(std::filesystem::path(exeFolder + "../../share/korvane").lexically_normal().string());
}

bool installedLayout(const std::string& exeFolder) {
    // A template database beside the executable marks a portable copy, even when the shared folder
    // holds one too.
    return !fileExists(exeFolder + "initlink.mdb") && fileExists(sharedDataFolder(exeFolder) + "initlink.mdb");
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

ProgramFolderChoice chooseProgramFolder(const std::string& exeFolder) {
    const std::string exe = withSlash(exeFolder);
    // A folder removed under a running program (a worker finishing after its folder was deleted)
    // stays its folder: what it would write is lost there rather than landing in another folder.
    if (!dirExists(exe)) return {exe, true};
    if (::access(exe.c_str(), W_OK) == 0 && !installedLayout(exe)) return {exe, true};
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored; with HOME unset or empty, "//.local/share" normalises
    // to "/.local/share".
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && home[0] ? home : "/") + "/.local/share";
    }
    return {withSlash(std::filesystem::path(base + "/korvane").lexically_normal().string()), false};
}

ProgramFolderChoice programFolder() { return chooseProgramFolder(executableFolder()); }

std::string shippedPath(const std::string& folder, std::string_view name) {
    const std::string exe = executableFolder();
    // stat of any kind of entry counts here, so folders such as Manual are found as well as files.
    for (const std::string& base : {withSlash(folder), exe, sharedDataFolder(exe)}) {
        const std::string p = inFolder(base, name);
        if (exists(p)) return p;
    }
    return inFolder(folder, name);
}

bool makeDirs(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (!ec) return true;
    errno = ec.value();
    return false;
}

std::string inFolder(const std::string& folder, std::string_view relative) {
    std::string rel(relative);
    for (char& c : rel)
        if (c == '\\') c = '/';
    if (folder.empty() || folder.back() == '/') return folder + rel;
    return folder + "/" + rel;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool dirExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeDir(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    // mkdir also reports EEXIST for a plain file of that name, which is still a failure.
    return errno == EEXIST && dirExists(path);
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool acquireInstanceLock(const std::string& folder, std::string_view holder) {
    static std::map<std::string, int> held; // by folder, each open for the life of the process
    // Returning before a second open matters: flock on a second descriptor of the same file would
    // be refused by this process's own lock.
    if (held.count(folder)) return true;
    std::string path = inFolder(folder, ".korvane.lock");
    int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (f < 0) return true; // cannot tell: a folder we cannot write is reported by the start-up itself
    if (::flock(f, LOCK_EX | LOCK_NB) != 0) {
        ::close(f);
        return false;
    }
    // The name is only a hint for the others' messages; failing to write it changes nothing.
    if (::ftruncate(f, 0) == 0) {
        const std::string line = std::string(holder) + "\n";
        [[maybe_unused]] ssize_t n = ::pwrite(f, line.data(), line.size(), 0);
    }
    held[folder] = f;
    return true;
}

std::string instanceLockHolder(const std::string& folder) {
    const int f = ::open(inFolder(folder, ".korvane.lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (f < 0) return {};
    char buf[64];
    // At most 64 bytes are read; the name ends at the first line break or where the read stopped.
    const ssize_t n = ::read(f, buf, sizeof buf);
    ::close(f);
    std::string text(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return text.substr(0, text.find('\n'));
}

} // namespace core
