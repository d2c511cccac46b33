/*
 * Converts between the program's UTF-8 strings and CP932 bytes through iconv, splits and
 * normalises line ends, decodes and encodes UTF-8 code points, and reads and writes whole files.
 * Iconv wraps one converter descriptor, and its run loop hands each bad input sequence to a
 * replacement supplied by the caller: toCp932 fills it with '?' and fromCp932 with U+FFFD. A file
 * write goes to a temporary name beside the target and is then renamed into place, and
 * removeUnfinishedWrites deletes leftovers of exactly that name shape. readTextFile and
 * writeTextFile add CP932 and CR LF on top of the byte readers and writers.
 */
#include "core/TextCodec.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <iconv.h>
#include <unistd.h>
#include <vector>

namespace core {
namespace {

// Owns one iconv descriptor; copying is deleted so that only one destructor ever closes it.
class Iconv {
public:
    // iconv_open signals failure with (iconv_t)-1, which ok() tests and the destructor skips.
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts; on an unconvertible or invalid input sequence calls onBad(in, left) which must
    // append a replacement to out and return how many input bytes to skip.
    template <typename OnBad> std::string run(std::string_view input, OnBad onBad) {
        std::string out;
        out.reserve(input.size() * 2 + 16);
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        char buf[4096];
        // Resets the shift state, so a run never starts in the state an earlier run left behind.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0) {
            char* o = buf;
            size_t oLeft = sizeof buf;
            size_t r = iconv(m_cd, &in, &inLeft, &o, &oLeft);
            // iconv advances in and o even when it fails, so the bytes converted before an error
            // are kept.
            out.append(buf, o - buf);
            if (r == static_cast<size_t>(-1)) {
                // E2BIG only means buf is full; the loop goes round again with an empty buffer and
                // the same input position.
                if (errno == E2BIG) continue;
                size_t skip = onBad(out, std::string_view(in, inLeft));
                // A skip of zero would loop forever, and one past the end would overrun, so both
                // drop the rest of the input instead.
                if (skip == 0 || skip > inLeft) skip = inLeft;
                in += skip;
                inLeft -= skip;
            }
        }
        char* o = buf;
        size_t oLeft = sizeof buf;
        // A call with no input flushes any closing shift sequence the converter still holds.
        iconv(m_cd, nullptr, nullptr, &o, &oLeft);
        out.append(buf, o - buf);
        return out;
    }

private:
    iconv_t m_cd;
};

// Length of a UTF-8 sequence from its lead byte; a continuation byte or an invalid lead counts as
// 1.
size_t utf8Length(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}

// Decodes one code point; returns its byte length (1 for an invalid byte, cp = U+FFFD).
size_t decodeOne(std::string_view s, size_t i, char32_t& cp) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = utf8Length(c);
    // A sequence cut off by the end of the text is taken as one bad byte.
    if (n == 1 || i + n > s.size()) {
        cp = c < 0x80 ? c : 0xFFFD;
        return 1;
    }
    // Keeps the payload bits of the lead byte; for "é" (C3 A9), n = 2 and the mask is 0x1F, so v =
    // 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    char32_t v = c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        // Only the lead byte is consumed, so the byte that broke the sequence is decoded afresh
        // next time.
        if ((d & 0xC0) != 0x80) {
            cp = 0xFFFD;
            return 1;
        }
        v = (v << 6) | (d & 0x3F);
    }
    cp = v;
    return n;
}

} // namespace

std::string toCp932(std::string_view utf8) {
    Iconv cv("CP932", "UTF-8");
    if (!cv.ok()) return std::string(utf8);
    return cv.run(utf8, [](std::string& out, std::string_view rest) {
        out.push_back('?');
        // Skips the whole UTF-8 character, so a three-byte character CP932 lacks gives one '?',
        // not three.
        return utf8Length(static_cast<unsigned char>(rest[0]));
    });
}

std::string fromCp932(std::string_view cp932) {
    Iconv cv("UTF-8", "CP932");
    if (!cv.ok()) return std::string(cp932);
    return cv.run(cp932, [](std::string& out, std::string_view) {
        // Each undecodable byte gives its own replacement character, so a bad byte is never
        // silently dropped.
        out += "\xEF\xBF\xBD";
        return size_t{1};
    });
}

size_t cp932Size(std::string_view utf8) { return toCp932(utf8).size(); }

std::string cutToCp932Bytes(std::string_view utf8, size_t maxBytes) {
    if (utf8.size() <= maxBytes) return std::string(utf8); // CP932 never takes more bytes than UTF-8
    size_t used = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp;
        size_t n = decodeOne(utf8, i, cp);
        // ASCII counts as 1 without a conversion; any other character is converted alone, and one
        // CP932 cannot hold counts 1 as its '?'. With maxBytes 5, "aあいう" takes 1+2+2 bytes for
        // "aあい", and う would make 7, so the result is the 7 UTF-8 bytes of "aあい".
        size_t w = cp < 0x80 ? 1 : toCp932(utf8.substr(i, n)).size();
        if (used + w > maxBytes) break;
        used += w;
        i += n;
    }
    return std::string(utf8.substr(0, i));
}

// "a\r\nb\n" gives ["a", "b"], and "a\n\nb" gives ["a", "", "b"].
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // A CR followed by LF counts as one break.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // Text after the last break is a line of its own.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

// A lone CR also becomes CR LF: "a\rb\nc\r\n" gives "a\r\nb\r\nc\r\n".
std::string toCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::string> readFileBytes(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string data;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    // ferror tells a read error apart from the end of the file, since fread returns 0 for both.
    bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) return std::nullopt;
    return data;
}

bool writeFileAtomic(const std::string& path, std::string_view bytes) {
    // A name no one gives a file of their own, so that what a kill leaves can be told and removed.
    std::string tmp = path + ".~XXXXXX";
    // mkstemp replaces the six X's in place and creates the file exclusively, in path's own
    // folder, so the rename stays within one directory.
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    // A file that is replaced keeps the permissions its owner gave it (a private data.ini stays private).
    struct stat old {};
    mode_t mode = 0644;
    // Only a regular file's permission bits are carried over; otherwise the new file gets 0644
    // rather than mkstemp's own mode.
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
    ::fchmod(fd, mode);
    const char* p = bytes.data();
    size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
        // write may store only part of the buffer, so the loop continues from where it stopped,
        // and EINTR is retried.
        ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    // A failing close counts as a failed write, because errors can surface there.
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    // On any failure the temporary file goes and the old file stays as it was.
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

void removeUnfinishedWrites(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path p(path);
    const std::string name = p.filename().string();
    std::error_code ec;
    // Collects matches first and unlinks them afterwards, so the folder is not changed while it is
    // being iterated.
    std::vector<fs::path> unfinished;
    for (fs::directory_iterator it(p.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string other = it->path().filename().string();
        // ".~" plus six characters adds 8: for "data.ini" (8) only 16-character names such as
        // "data.ini.~a1B2c3" qualify.
        if (other.size() != name.size() + 8 || other.compare(0, name.size() + 2, name + ".~") != 0) continue;
        if (std::all_of(other.begin() + static_cast<long>(name.size()) + 2, other.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            unfinished.push_back(it->path());
    }
    for (const fs::path& f : unfinished) ::unlink(f.c_str());
}

std::optional<std::string> readTextFile(const std::string& path) {
    auto bytes = readFileBytes(path);
    if (!bytes) return std::nullopt;
    // The line ends are left as they are; only the encoding changes.
    return fromCp932(*bytes);
}

bool writeTextFile(const std::string& path, std::string_view utf8) {
    // Line ends are converted before the encoding; CR and LF are the same single bytes in UTF-8
    // and in CP932.
    return writeFileAtomic(path, toCp932(toCrLf(utf8)));
}

// Only U+0020 is trimmed (tabs stay), and text made only of blanks becomes empty.
std::string trimSpaces(std::string_view s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

// Only A to Z change, so bytes of UTF-8 multi-byte characters pass through untouched.
std::string toLowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::u32string toU32(std::string_view utf8) {
    std::u32string out;
    // Each code point takes at least one byte, so the byte count is an upper bound.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp;
        i += decodeOne(utf8, i, cp);
        out.push_back(cp);
    }
    return out;
}

// Encodes each value by its range: U+3042 (0x3042) falls under 0x10000 and gives E3 81 82.
std::string fromU32(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace core
