#include "fetch/Charset.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <cerrno>

namespace fetch {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The value after "charset=" in s (quotes and surrounding blanks removed).
std::string charsetParameter(std::string_view s) {
    const std::string l = lower(s);
    size_t p = l.find("charset");
    while (p != std::string::npos) {
        size_t i = p + 7;
        while (i < s.size() && isSpace(s[i])) ++i;
        if (i < s.size() && s[i] == '=') {
            ++i;
            while (i < s.size() && isSpace(s[i])) ++i;
            char quote = 0;
            if (i < s.size() && (s[i] == '"' || s[i] == '\'')) quote = s[i++];
            size_t e = i;
            while (e < s.size() && (quote ? s[e] != quote : !isSpace(s[e]) && s[e] != ';' && s[e] != '"' && s[e] != '\''))
                ++e;
            return std::string(s.substr(i, e - i));
        }
        p = l.find("charset", p + 7);
    }
    return {};
}

bool iconvKnows(const std::string& name) {
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

} // namespace

std::string charsetFromContentType(std::string_view contentType) { return charsetParameter(contentType); }

std::string charsetFromMeta(std::string_view bytes) {
    // Declarations sit in the head; long comment blocks before them are common on old pages.
    const std::string l = lower(bytes.substr(0, 16 * 1024));
    size_t p = l.find("<meta");
    while (p != std::string::npos) {
        size_t end = l.find('>', p);
        if (end == std::string::npos) break;
        std::string_view tag = std::string_view(l).substr(p, end - p);
        // <meta charset=...> or an http-equiv content with a charset parameter.
        std::string cs = charsetParameter(tag);
        if (!cs.empty()) return cs;
        p = l.find("<meta", end);
    }
    return {};
}

std::string iconvName(std::string_view charset) {
    std::string c = lower(charset);
    while (!c.empty() && isSpace(c.back())) c.pop_back();
    if (c.empty()) return {};
    if (c == "shift_jis" || c == "shift-jis" || c == "sjis" || c == "x-sjis" || c == "ms_kanji" || c == "csshiftjis" ||
        c == "windows-31j" || c == "cp932" || c == "ms932" || c == "x-ms-cp932")
        return "CP932";
    if (c == "euc-jp" || c == "x-euc-jp" || c == "eucjp" || c == "cseucpkdfmtjapanese" || c == "euc-jp-ms")
        return iconvKnows("EUC-JP-MS") ? "EUC-JP-MS" : "EUC-JP";
    if (c == "iso-2022-jp" || c == "csiso2022jp" || c == "jis") return "ISO-2022-JP-2";
    if (c == "utf-8" || c == "utf8" || c == "unicode-1-1-utf-8") return "UTF-8";
    if (c == "ascii" || c == "us-ascii" || c == "iso-8859-1" || c == "latin1") return "WINDOWS-1252";
    if (c == "utf-16" || c == "unicode") return "UTF-16LE";
    std::string upper = c;
    for (char& ch : upper)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return iconvKnows(upper) ? upper : std::string();
}

std::string choosePageCharset(std::string_view bytes, std::string_view contentType) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return "UTF-8";
    if (bytes.substr(0, 2) == "\xFF\xFE") return "UTF-16LE";
    if (bytes.substr(0, 2) == "\xFE\xFF") return "UTF-16BE";
    if (std::string n = iconvName(charsetFromContentType(contentType)); !n.empty()) return n;
    if (std::string n = iconvName(charsetFromMeta(bytes)); !n.empty()) {
        // A page that says UTF-16 in ASCII-compatible bytes cannot be UTF-16.
        if (n.rfind("UTF-16", 0) != 0) return n;
    }
    if (uchardet_t ud = uchardet_new()) {
        // Detection needs only a sample; a few hundred kB settle it.
        const size_t sample = std::min<size_t>(bytes.size(), 512 * 1024);
        std::string detected;
        if (uchardet_handle_data(ud, bytes.data(), sample) == 0) {
            uchardet_data_end(ud);
            if (const char* cs = uchardet_get_charset(ud)) detected = cs;
        }
        uchardet_delete(ud);
        if (std::string n = iconvName(detected); !n.empty()) {
            // uchardet calls plain ASCII "ASCII"; such a page decodes the same in any Japanese code page.
            return lower(detected) == "ascii" ? "CP932" : n;
        }
    }
    return "CP932";
}

std::string decodeToUtf8(std::string_view bytes, const std::string& charset) {
    std::string out;
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
    // Room for the worst case (a one-byte katakana becomes three): reserved pages that are never
    // written cost no memory, while growing would copy the whole text.
    out.reserve(bytes.size() * 3 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char buf[16384];
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, o - buf);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // An invalid or cut-off sequence: mark it and go on with the next byte.
            out += "\xEF\xBF\xBD";
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* o = buf;
    size_t oLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buf, o - buf);
    iconv_close(cd);
    if (out.compare(0, 3, "\xEF\xBB\xBF") == 0) out.erase(0, 3); // the byte order mark is no text
    return out;
}

} // namespace fetch
