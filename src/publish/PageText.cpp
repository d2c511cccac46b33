/*
 * Text and number helpers for composing pages. Page text gets its tokens filled by replaceAll and
 * applyStamp, and pageBytes turns the finished text into CR LF lines encoded as CP932. Update
 * stamps come from stampNow or stampFromIso, each holding a date string and a date-time string.
 * fitBanner scales a banner into the configured box while keeping its aspect ratio.
 */
#include "publish/PageText.h"

#include "core/TextCodec.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace publish {

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty pattern would match everywhere, so the text comes back unchanged. Matches are
    // replaced left to right without overlap: replacing "aa" with "b" in "aaa" gives "ba".
    if (from.empty()) return std::string(text);
    std::string out;
    size_t pos = 0;
    size_t hit = text.find(from);
    if (hit == std::string_view::npos) return std::string(text);
    out.reserve(text.size());
    while (hit != std::string_view::npos) {
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
        hit = text.find(from, pos);
    }
    out.append(text.substr(pos));
    return out;
}

std::string escapeAngles(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out.push_back(c);
    }
    return out;
}

std::optional<std::string> readBaseFile(const std::string& path) {
    auto text = core::readTextFile(path);
    if (!text) return std::nullopt;
    std::string out;
    out.reserve(text->size());
    bool first = true;
    // Lines are rejoined with CR LF and nothing follows the last one; pageBytes adds the final
    // line break.
    for (const auto& line : core::splitLines(*text)) {
        if (!first) out += "\r\n";
        out += line;
        first = false;
    }
    return out;
}

std::string pageBytes(std::string_view page) {
    // Texts from the program's multi-line boxes (comments, the 相互未確認 text, the original
    // pattern) break their lines with a bare LF; the page's lines end in CR LF throughout.
    std::string text;
    text.reserve(page.size() + page.size() / 32 + 2);
    for (size_t i = 0; i < page.size(); ++i) {
        // A CR is inserted only before an LF that lacks one, so "a LF b CR LF" becomes "a CR LF b
        // CR LF" and existing pairs are not doubled.
        if (page[i] == '\n' && (i == 0 || page[i - 1] != '\r')) text += '\r';
        text += page[i];
    }
    text += "\r\n";
    return core::toCp932(text);
}

namespace {

UpdateStamp stampOf(int y, int mo, int d, int h, int mi, int s) {
    char date[32], time[32];
    // The date has no leading zeros, and the time pads only minutes and seconds, e.g. 9:05:07.
    std::snprintf(date, sizeof date, "%d/%d/%d", y, mo, d);
    std::snprintf(time, sizeof time, "%d:%02d:%02d", h, mi, s);
    return {date, std::string(date) + " " + time};
}

} // namespace

UpdateStamp stampNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return stampOf(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::optional<UpdateStamp> stampFromIso(std::string_view iso) {
    int y, mo, d, h, mi, s;
    char tail;
    std::string z(iso);
    // A matched %c would make seven fields, so requiring six rejects trailing text; with the
    // length fixed at 19, the separator checks below hold each field to its full width.
    if (z.size() != 19 ||
        std::sscanf(z.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
        return std::nullopt;
    if (z[4] != '-' || z[7] != '-' || z[10] != ' ' || z[13] != ':' || z[16] != ':') return std::nullopt;
    // February allows 29 here; the leap test below rejects the 29th in other years.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > days[mo - 1] || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap) return std::nullopt;
    return stampOf(y, mo, d, h, mi, s);
}

std::string applyStamp(std::string_view text, const UpdateStamp& stamp) {
    return replaceAll(replaceAll(text, "[++UpdateDate++]", stamp.date), "[++UpdateDateTime++]",
                      stamp.dateTime);
}

namespace {

// num / den rounded to the nearest whole number, halves to the even neighbour; den > 0.
int64_t divHalfEven(int64_t num, int64_t den) {
    bool neg = num < 0;
    // Negating num + 1 before adding 1 keeps the most negative int64 from overflowing. Halves
    // round to the even side: 5/2 gives 2 and 7/2 gives 4.
    uint64_t n = neg ? uint64_t(-(num + 1)) + 1 : uint64_t(num);
    uint64_t q = n / uint64_t(den), r = n % uint64_t(den);
    uint64_t twice = r * 2;
    if (twice > uint64_t(den) || (twice == uint64_t(den) && (q & 1))) ++q;
    return neg ? -int64_t(q) : int64_t(q);
}

} // namespace

std::pair<int, int> fitBanner(int boxW, int boxH, int imgW, int imgH) {
    // An image without area has no aspect ratio to keep: it fills the box.
    if (imgW <= 0 || imgH <= 0) return {boxW, boxH};
    int64_t W = boxW, H = boxH, w = imgW, h = imgH;
    int64_t outW, outH;
    // A landscape image is fitted to the box width first, otherwise to its height, and the other
    // side is used when that one overflows. For an 88x31 box and a 200x100 image, width 88 gives
    // height 44, which is over 31, so height 31 gives width 62.
    if (h < w) {
        outW = W;
        outH = divHalfEven(W * h, w);
        if (outH > H) {
            outH = H;
            outW = divHalfEven(H * w, h);
        }
    } else {
        outH = H;
        outW = divHalfEven(H * w, h);
        if (outW > W) {
            outW = W;
            outH = divHalfEven(W * h, w);
        }
    }
    return {static_cast<int>(outW), static_cast<int>(outH)};
}

std::optional<int> wholeNumber(std::string_view text) {
    std::string t = core::trimSpaces(text);
    size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    if (i == t.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        v = v * 10 + (t[i] - '0');
        // Stopping at INT32_MAX + 1 keeps the loop from overflowing and lets "-2147483648"
        // through, while "2147483648" fails the range check below. Empty text or a sign alone
        // gives nullopt.
        if (v > int64_t(INT32_MAX) + 1) return std::nullopt;
    }
    if (neg) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
    return static_cast<int>(v);
}

size_t findNoCase(std::string_view text, std::string_view needle, size_t from) {
    // Only ASCII letters are folded, so other bytes must match exactly; an empty needle is found
    // at from when from lies within the text.
    auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
    if (needle.size() > text.size()) return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && low(text[i + k]) == low(needle[k]))
            ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

} // namespace publish
