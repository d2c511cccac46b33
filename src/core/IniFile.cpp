#include "core/IniFile.h"

#include "core/TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace core {
namespace {

constexpr size_t kMaxValueBytes = 4095;

std::string_view trimBlank(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
               return low(x) == low(y);
           });
}

// "[name]" (blanks around allowed) -> name; otherwise false. The name ends at the line's last "]":
// sections named by files ("banner[1].gif") hold brackets of their own.
bool sectionName(std::string_view line, std::string_view& name) {
    line = trimBlank(line);
    if (line.size() < 2 || line.front() != '[') return false;
    size_t close = line.rfind(']');
    if (close == std::string_view::npos) return false;
    name = trimBlank(line.substr(1, close - 1));
    return true;
}

bool keyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = trimBlank(line.substr(0, eq));
    if (key.empty()) return false;
    value = line.substr(eq + 1);
    return true;
}

// Lines of the file in its own CP932 bytes; names are compared in CP932 too (ASCII case folding).
std::vector<std::string> fileLines(const std::string& file) {
    auto bytes = readFileBytes(file);
    if (!bytes) return {};
    return splitLines(*bytes);
}

} // namespace

std::string readSetting(const std::string& file, std::string_view section, std::string_view key, int size) {
    if (size <= 1) return {};
    // Names in the file are read trimmed, so the names asked for are compared trimmed too: a file
    // "a.gif " in the upload log is found again.
    const std::string sec(trimBlank(toCp932(section)));
    const std::string k(trimBlank(toCp932(key)));
    bool inSection = false;
    for (const auto& line : fileLines(file)) {
        std::string_view name, lk, value;
        if (sectionName(line, name)) {
            inSection = equalNoCase(name, sec);
            continue;
        }
        if (!inSection || !keyLine(line, lk, value) || !equalNoCase(lk, k)) continue;
        std::string utf8 = fromCp932(trimBlank(value));
        size_t limit = std::min<size_t>(static_cast<size_t>(size) - 1, kMaxValueBytes);
        return std::string(trimBlank(cutToCp932Bytes(utf8, limit)));
    }
    return {};
}

namespace {

// Replacing the file through a temporary one only needs the folder to be writable; the file's own
// mode is what says whether the user lets it be changed. A file without any write bit stays as it
// is even for the superuser, as a read-only file does elsewhere.
bool mayReplace(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode)) return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    // As the process itself would open it: its effective user and rights, not the real ones.
    return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

} // namespace

bool writeSetting(const std::string& file, std::string_view section, std::string_view key,
                  std::string_view value) {
    if (!mayReplace(file)) return false;
    const std::string sec(trimBlank(toCp932(section)));
    const std::string k(trimBlank(toCp932(key)));
    std::string v = toCp932(value);
    // A value is one line: a line break in it would make a second, unrelated key line.
    std::replace(v.begin(), v.end(), '\r', ' ');
    std::replace(v.begin(), v.end(), '\n', ' ');
    std::vector<std::string> lines;
    if (auto bytes = readFileBytes(file)) {
        lines = splitLines(*bytes);
    } else {
        // Only a missing file may be started afresh: rewriting one that exists but could not be
        // read would replace every other setting with this single key.
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0 || errno != ENOENT) return false;
    }

    const std::string newLine = k + "=" + v;
    bool inSection = false;
    long sectionEnd = -1; // index after the last key/content line of the matching section
    bool sectionFound = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name, lk, lv;
        if (sectionName(lines[i], name)) {
            if (inSection) break;
            inSection = equalNoCase(name, sec);
            if (inSection) {
                sectionFound = true;
                sectionEnd = static_cast<long>(i) + 1;
            }
            continue;
        }
        if (!inSection) continue;
        if (keyLine(lines[i], lk, lv) && equalNoCase(lk, k)) {
            lines[i] = std::string(lk) + "=" + v; // the key keeps its place and its spelling
            sectionEnd = -2;
            break;
        }
        if (!trimBlank(lines[i]).empty()) sectionEnd = static_cast<long>(i) + 1;
    }
    if (sectionEnd >= 0 && sectionFound) {
        lines.insert(lines.begin() + sectionEnd, newLine);
    } else if (!sectionFound) {
        lines.push_back("[" + sec + "]");
        lines.push_back(newLine);
    }
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return writeFileAtomic(file, out);
}

} // namespace core
