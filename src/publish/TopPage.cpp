/*
 * Builds the one-page link collection: each genre's [[...]] template is expanded over its visible
 * sites, and the result replaces the genre's placeholder in BasePage_top.html. Expander reads a
 * lower-cased copy of the template to find tags and copies bytes from the original. All loops of
 * one block share one SiteCursor, so nested loops consume sites from the same position. All blocks
 * of a page share one CreditFlag, so only the page's first site entry is the maker's.
 */
#include "publish/TopPage.h"

#include "core/Maker.h"
#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "publish/ImageSize.h"

namespace publish {

// Indexed by the stored output mode. Mode 0 writes the names one after another. Modes 1 to 3 write
// tables of five cells per row showing banners, names, or both.
const char* const kBlockTemplates[4] = {
    "[[Loop=>NoData]]<Font Color=\"#009966\">■</Font><a href=\"[[SiteURL]]\" "
    "target=\"_blank\">[[SiteName]]</a>"
    "[[/Loop]]",
    "<TABLE width=\"100%\" cellpadding=\"5\"><TBODY>[[Loop=>NoData]]　<TR>[[Loop=>5]]<TD align=\"center\"><a "
    "href=\"[[SiteURL]]\" "
    "target=\"_blank\">[[SiteBanner]]</a></TD>[[LoopNoData]]<TD>&nbsp;</TD>[[/LoopNoData]]    "
    "[[/Loop]]　</TR>[[/Loop]]</TBODY></TABLE>",
    "<TABLE width=\"100%\" cellpadding=\"3\" style=\"font-size : "
    "10px;\"><TBODY>[[Loop=>NoData]]　<TR>[[Loop=>5]]<TD>"
    "<a href=\"[[SiteURL]]\" "
    "target=\"_blank\">[[SiteName]]</a></TD>[[LoopNoData]]<TD>&nbsp;</TD>[[/LoopNoData]]    "
    "[[/Loop]]　</TR>[[/Loop]]</TBODY></TABLE>",
    "<TABLE width=\"100%\" cellpadding=\"5\" style=\"font-size : "
    "10px;\"><TBODY>[[Loop=>NoData]]　<TR>[[Loop=>5]]"
    "<TD align=\"center\"><a href=\"[[SiteURL]]\" target=\"_blank\">[[SiteBanner]]<BR>[[SiteName]]</a></TD>"
    "[[LoopNoData]]<TD>&nbsp;</TD>[[/LoopNoData]]    [[/Loop]]　</TR>[[/Loop]]</TBODY></TABLE>",
};

const char* const kOriginalFallback =
    "<TABLE width=\"100%\" cellpadding=\"5\" style=\"font-size : "
    "10px;\"><TBODY>[[Loop=>NoData]]　<TR>[[Loop=>5]]<TD>"
    "<a href=\"[[SiteURL]]\" "
    "target=\"_blank\">[[SiteName]]</a></TD>[[LoopNoData]]<TD>&nbsp;</TD>[[/LoopNoData]]    "
    "[[/Loop]]　</TR>[[/Loop]]</TBODY></TABLE>";

const char* const kOriginalBoxDefault =
    "<TABLE border=\"1\" width=\"100%\" cellpadding=\"5\" style=\"font-size : "
    "10px;\"><TBODY>[[Loop=>NoData]]　<TR>"
    "[[Loop=>5]]<TD><a href=\"[[SiteURL]]\" "
    "target=\"_blank\">[[SiteBanner]]</a></TD>[[LoopNoData]]<TD>&nbsp;</TD>"
    "[[/LoopNoData]]    [[/Loop]]　</TR>[[/Loop]]</TBODY></TABLE>";

namespace {

constexpr std::string_view kCreditName = "zuvodedide";
// Every error the expander writes is wrapped in kErr and kErrEnd, so it shows as small red text
// inside the block.
const std::string kErr = "<Font size=\"-1\" color=\"#FF0000\">Error:";
const std::string kErrEnd = "</Font>";

const SiteRecord& creditRecord() {
    // Only the name is set, so the credit entry's [[SiteName]] goes through the same shortening as
    // any site name.
    static const SiteRecord r = [] {
        SiteRecord s;
        s.siteName = std::string(kCreditName);
        return s;
    }();
    return r;
}

bool isLowerAlpha(char c) {
    return c >= 'a' && c <= 'z';
}
bool isNameChar(char c) {
    return isLowerAlpha(c) || (c >= '0' && c <= '9') || c == '=' || c == '>';
}

// ^[a-z][a-z0-9=>]*$
bool isOpenName(std::string_view t) {
    if (t.empty() || !isLowerAlpha(t[0])) return false;
    for (char c : t.substr(1))
        if (!isNameChar(c)) return false;
    return true;
}

// ^/[a-z0-9=>]*$
bool isCloseName(std::string_view t) {
    if (t.empty() || t[0] != '/') return false;
    for (char c : t.substr(1))
        if (!isNameChar(c)) return false;
    return true;
}

bool holdsTag(std::string_view text) {
    // True when some "[[" has a "]]" after it; a body without one is appended verbatim instead of
    // being expanded.
    size_t open = text.find("[[");
    return open != std::string_view::npos && text.find("]]", open + 2) != std::string_view::npos;
}

size_t countIn(std::string_view text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// A counted loop's N: a whole number with an optional sign; any number of digits, since only
// whether it exceeds 50 matters.
std::optional<long long> loopCount(std::string_view text) {
    std::string t = core::trimSpaces(text);
    size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    if (i == t.size()) return std::nullopt;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        // Digits after the value reaches 1000 are read but no longer added, so a long count cannot
        // overflow: "123456" gives 1234, still above the cap of 50.
        if (v < 1000) v = v * 10 + (t[i] - '0');
    }
    return neg ? -v : v;
}

// The longest prefix that ends on a UTF-8 character boundary and has at most max bytes.
size_t utf8Cut(const std::string& s, size_t max) {
    if (s.size() <= max) return s.size();
    size_t n = max;
    // Steps back from byte max over continuation bytes (10xxxxxx). A three-byte character starting
    // at 4, cut at max = 5, leaves 4 bytes.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

// Bytes findClosingTag reads from the opener at p on: every closer up to the match (or to the end
// of the text), and the text between them once for each kind of opener it counts.
size_t closingSearch(size_t textSize, size_t closing, size_t p) {
    // closing + 16 reaches past the closer, which is at most 15 bytes. Example: textSize 100,
    // closing 40 and p 10 give end 56 and 3 * 46 = 138 bytes.
    const size_t end = closing == std::string_view::npos ? textSize : std::min(textSize, closing + 16);
    return 3 * (end - std::min(end, p));
}

// Holds the state of one template's expansion: the caller's credit flag, cursor, writer, limits
// and output, plus its own counters. Once a limit records an error, every operation returns early,
// and finish writes that error once.
class Expander {
  public:
    Expander(CreditFlag& credit, SiteCursor& records, const TopFieldWriter& fields,
             const ExpandLimits& limits, std::string& out)
        : m_credit(credit), m_records(records), m_fields(fields), m_limits(limits), m_out(out) {}

    void expand(std::string_view text, std::string_view lower, int depth);

    // After a limit was hit: the block as written so far, cut to the output limit, and the error.
    void finish() {
        if (m_abortError.empty()) return;
        // The append that crossed the limit is kept until here, so the output is cut back at a
        // character boundary before the error is added.
        m_out.resize(utf8Cut(m_out, m_limits.maxOutput));
        m_out += m_abortError;
    }

    ExpandStats stats() const { return {m_steps, m_work}; }

  private:
    bool step() {
        if (++m_steps > m_limits.maxSteps)
            abort(kErr + "処理が多すぎるため、ここで打ち切りました。" + kErrEnd);
        return m_abortError.empty();
    }
    // Counts bytes read or written; false once the block has done more than it may.
    bool work(size_t bytes) {
        m_work += bytes;
        if (m_work <= m_limits.maxWork) return true;
        abort(kErr + "処理が多すぎるため、ここで打ち切りました。" + kErrEnd);
        return false;
    }
    void append(std::string_view s) {
        work(s.size());
        m_out.append(s);
        if (m_out.size() > m_limits.maxOutput)
            abort(kErr + "出力が大きすぎるため、ここで打ち切りました。" + kErrEnd);
    }
    void abort(std::string error) {
        if (m_abortError.empty()) m_abortError = std::move(error);
    }
    bool aborted() const { return !m_abortError.empty(); }

    // Clears the pending credit once the maker's address stands in the output from `from` on.
    bool creditWritten(size_t from, size_t& searched) {
        const std::string_view addr = core::makerSite();
        if (addr.empty()) return true; // no address to wait for: the entry has been written once
        // The search restarts addr.size() - 1 bytes before the previous search ended, so an
        // address split across two repetitions is still found. Example: a 20-byte address and
        // searched = 100 give start = 81.
        size_t start = std::max(from, searched >= addr.size() ? searched - addr.size() + 1 : 0);
        searched = m_out.size();
        work(m_out.size() - std::min(start, m_out.size()));
        return m_out.find(addr, start) != std::string::npos;
    }

    void field(std::string_view tag) {
        // With no site left the credit is not written either, so the credit entry needs a genre
        // with at least one remaining site.
        if (!m_records.remains()) return; // no site left: the tag writes nothing
        const SiteRecord& s = m_records.current();
        // Tags arrive lower-cased, so any letter case works, and the final branch is "sitebanner".
        // A pending credit replaces the current site in all three fields and leaves the cursor
        // where it is.
        if (tag == "siteurl")
            append(m_credit.pending ? core::makerSite() : s.siteUrl);
        else if (tag == "sitename")
            append(m_fields.siteName(m_credit.pending ? creditRecord() : s));
        else
            append(m_credit.pending ? "<small>" + std::string(kCreditName) + "</small>"
                                    : m_fields.siteBanner(s));
    }

    bool countedLoop(std::string_view count, std::string_view body, std::string_view bodyLower,
                     size_t headStart, int depth);
    void recordLoop(std::string_view body, std::string_view bodyLower, size_t headStart, int depth);

    CreditFlag& m_credit;
    SiteCursor& m_records;
    const TopFieldWriter& m_fields;
    const ExpandLimits& m_limits;
    std::string& m_out;
    size_t m_steps = 0;
    size_t m_work = 0;
    std::string m_abortError;
};

void Expander::expand(std::string_view text, std::string_view lower, int depth) {
    if (aborted()) return;
    // Loops and filler blocks recurse with depth + 1, so maxDepth bounds the recursion.
    if (depth > m_limits.maxDepth) {
        abort(kErr + "Loopの入れ子が深すぎます。（" + std::to_string(m_limits.maxDepth) + "段まで）" +
              kErrEnd);
        return;
    }
    size_t pos = 0;
    while (!aborted()) {
        const size_t open = text.find("[[", pos);
        const size_t close = open == std::string_view::npos ? open : text.find("]]", open + 2);
        if (!work((close == std::string_view::npos ? text.size() : close + 2) - pos)) return;
        if (close == std::string_view::npos) {
            append(text.substr(pos));
            return;
        }
        if (!step()) return;
        // headStart is taken before the literal text in front of the tag. A failing loop therefore
        // removes that text along with its own output, and a loop's credit search starts there.
        const size_t headStart = m_out.size();
        append(text.substr(pos, open - pos));
        // ASCII lowering changes no byte count, so positions found in lower address the same bytes
        // in text.
        const std::string_view tag = lower.substr(open + 2, close - open - 2);
        const std::string_view written = text.substr(open, close + 2 - open);
        const size_t after = close + 2;

        if (tag == "siteurl" || tag == "sitename" || tag == "sitebanner") {
            field(tag);
            pos = after;
        } else if (tag.starts_with("loop=>")) {
            // findClosingTag sees the text from the opener on and returns a position relative to
            // open; close - open is the opener's "]]" in that view.
            const size_t closing = findClosingTag(lower.substr(open), "loop", close - open);
            if (!work(closingSearch(lower.size() - open, closing, close - open))) return;
            if (closing == std::string_view::npos) {
                m_out.resize(headStart);
                append(kErr + "閉じタグが見つかりません。[[/Loop]]" + kErrEnd);
                return;
            }
            const size_t end = open + closing;
            const std::string_view body = text.substr(after, end - after),
                                   bodyLower = lower.substr(after, end - after);
            // NoData (any case) repeats the body until the sites run out. Any other count goes to
            // countedLoop without "[[Loop=>" and "]]", so "[[Loop=>5]]" passes "5".
            if (tag == "loop=>nodata") {
                recordLoop(body, bodyLower, headStart, depth + 1);
            } else if (!countedLoop(written.substr(8, written.size() - 10), body, bodyLower, headStart,
                                    depth + 1)) {
                m_out.resize(headStart);
                append(kErr + "Loopの回数指定が不正です。[[Loop=>" +
                       std::string(written.substr(8, written.size() - 10)) + "]]" + kErrEnd);
                return;
            }
            pos = end + std::string_view("[[/loop]]").size();
        } else if (tag == "loopnodata") {
            const size_t closing = findClosingTag(lower.substr(open), "loopnodata", close - open);
            if (!work(closingSearch(lower.size() - open, closing, close - open))) return;
            if (closing == std::string_view::npos) {
                m_out.resize(headStart);
                append(kErr + "閉じタグが見つかりません。[[/LoopNoData]]" + kErrEnd);
                return;
            }
            const size_t end = open + closing;
            // A filler block met here is expanded once, in place.
            expand(text.substr(after, end - after), lower.substr(after, end - after), depth + 1);
            pos = end + std::string_view("[[/loopnodata]]").size();
        } else {
            // "[[Foo]]" is reported as unknown because tags are read lower-cased. A tag such as
            // "[[ a ]]", holding a space, fits neither pattern and is copied as written.
            if (isOpenName(tag))
                append(kErr + "不明なタグ " + std::string(written) + kErrEnd);
            else if (isCloseName(tag))
                append(kErr + "閉じタグ " + std::string(written) + " に対する開きタグがありません。" +
                       kErrEnd);
            else
                append(written);
            pos = after;
        }
    }
}

// Writes the body reps times, moving the shared cursor between repetitions but not after the last
// one; that move is left to the enclosing loop. It returns false only for a count that is not a
// whole number, so an abort's own error ends the block.
bool Expander::countedLoop(std::string_view count, std::string_view bodyIn, std::string_view bodyLowerIn,
                           size_t headStart, int depth) {
    // The body is copied, searched for its filler block, cut, lowered and searched for a tag.
    if (!work(6 * bodyIn.size())) return true;
    std::string body(bodyIn), bodyLower(bodyLowerIn), filler;
    // The first [[LoopNoData]] block, up to the first closer after it, is the filler. It is
    // expanded once at the current cursor, its output is kept and taken back out of m_out, and
    // every copy of its text is removed from the body.
    const size_t o = bodyLower.find("[[loopnodata]]");
    const size_t c = o == std::string::npos ? o : bodyLower.find("[[/loopnodata]]", o);
    if (c != std::string::npos) {
        const size_t len = c + std::string_view("[[/loopnodata]]").size() - o;
        const std::string block = body.substr(o, len);
        const size_t mark = m_out.size();
        expand(block, bodyLower.substr(o, len), depth);
        filler = m_out.substr(mark);
        m_out.resize(mark);
        if (aborted()) return true;
        body = replaceAll(body, block, "");
        bodyLower = core::toLowerAscii(body);
    }
    auto n = loopCount(count);
    if (!n) return false;
    // Counts above 50 are capped; zero or negative counts write nothing.
    const long long reps = std::min<long long>(*n, 50);
    const bool hasTag = holdsTag(body);
    size_t searched = headStart;
    // With count 5, three sites left and no pending credit: sites 0, 1 and 2 are written, moving
    // the cursor after each, then two fillers, leaving the cursor at 3. With the credit pending,
    // the first repetition writes the maker. Once its address is found, the next repetition writes
    // site 0, since the cursor has not moved.
    for (long long i = 1; i <= reps; ++i) {
        if (!step()) return true;
        if (!hasTag)
            append(body);
        else if (!m_records.remains())
            append(filler);
        else
            expand(body, bodyLower, depth);
        if (aborted()) return true;
        if (m_credit.pending) {
            if (creditWritten(headStart, searched)) m_credit.pending = false;
        } else if (i < reps && m_records.remains()) {
            ++m_records.pos;
        }
    }
    return true;
}

// Runs the body at least once, even for a genre with no sites. Each repetition moves the cursor
// one site further. After a counted loop of 5, twelve sites give rows 0-4, 5-9, and 10-11 followed
// by three fillers.
void Expander::recordLoop(std::string_view body, std::string_view bodyLower, size_t headStart, int depth) {
    if (!work(body.size())) return;
    const bool hasTag = holdsTag(body);
    size_t searched = headStart;
    do {
        if (!step()) return;
        if (hasTag)
            expand(body, bodyLower, depth);
        else
            append(body);
        if (aborted()) return;
        if (m_credit.pending) {
            // A body that cannot write the maker's address would repeat the credit entry for ever:
            // the entry then ends after one repetition, and the first site follows it.
            if (creditWritten(headStart, searched) || m_records.remains()) m_credit.pending = false;
        } else if (m_records.remains()) {
            ++m_records.pos;
        }
    } while (m_records.remains());
}

} // namespace

// For each closer in turn, adds the same-kind openers met since the last one; the closer that
// brings the closers seen to openers + 1 is the match. In
// "[[loop=>5]]A[[loop=>2]]B[[/loop]]C[[/loop]]" with p = 9, one opener lies before the first
// closer, so the second closer is returned.
size_t findClosingTag(std::string_view lower, std::string_view kind, size_t p) {
    const std::string closer = "[[/" + std::string(kind) + "]]";
    const std::string opener = "[[" + std::string(kind);
    const bool isLoop = kind == "loop";
    if (p + 2 > lower.size()) return std::string_view::npos;
    size_t counted = p + 2, openers = 0, seen = 0;
    for (size_t r = lower.find(closer, p); r != std::string_view::npos; r = lower.find(closer, r + 1)) {
        ++seen;
        if (r > counted) {
            std::string_view between = lower.substr(counted, r - counted);
            openers += countIn(between, opener);
            // The opener "[[loop" also matches "[[loopnodata", so those are subtracted;
            // "[[/loop]]" never matches inside "[[/loopnodata]]".
            if (isLoop) openers -= countIn(between, "[[loopnodata");
            counted = r;
        }
        if (seen == openers + 1) return r;
    }
    return std::string_view::npos;
}

std::string expandTemplate(CreditFlag& credit, SiteCursor& records, std::string_view text,
                           const TopFieldWriter& fields, const ExpandLimits& limits, ExpandStats* stats) {
    std::string out;
    const std::string lower = core::toLowerAscii(text);
    Expander e(credit, records, fields, limits, out);
    e.expand(text, lower, 0);
    e.finish();
    if (stats) *stats = e.stats();
    return out;
}

std::string shortenSiteName(std::string_view name, int limit, std::string_view tail) {
    if (limit < 0) limit = 0;
    // cp932Size counts Shift_JIS bytes, so limit 15 keeps 15 full-width or 30 half-width
    // characters. A 31-byte name becomes its first 15 characters plus the tail. With limit 0, any
    // non-empty name becomes the tail alone.
    if (core::cp932Size(name) <= 2 * static_cast<size_t>(limit)) return std::string(name);
    std::u32string chars = core::toU32(name);
    if (chars.size() > static_cast<size_t>(limit)) chars.resize(static_cast<size_t>(limit));
    return core::fromU32(chars) + std::string(tail);
}

TopPageBuilder::TopPageBuilder(core::Database& db, std::string folder, std::string iniPath,
                               std::string bannerFolderName, OnePageOptions options, UpdateStamp stamp,
                               ExpandLimits limits)
    : m_db(db), m_folder(std::move(folder)), m_ini(std::move(iniPath)),
      m_bannerFolderName(std::move(bannerFolderName)), m_opt(std::move(options)), m_stamp(std::move(stamp)),
      m_limits(limits), m_genres(publishedTopGenres(db)) {
    // A length that is not a whole number falls back to 15; the tail is full-width dots only for
    // option value 1.
    m_nameLimit = wholeNumber(m_opt.siteNameMaxLength).value_or(15);
    m_tail = m_opt.siteNameMaxTail == 1 ? "・・・" : "...";
    // Only a text of exactly "0" turns sizing off. "00" or an empty text still sets the flag: it
    // is rejected when fitting, or written as typed otherwise.
    m_sizeFlag = core::trimSpaces(m_opt.bannerW) != "0" && core::trimSpaces(m_opt.bannerH) != "0";
}

std::string TopPageBuilder::siteName(const SiteRecord& s) const {
    return shortenSiteName(s.siteName, m_nameLimit, m_tail);
}

std::string TopPageBuilder::makeTopBannerTag(const SiteRecord& s) const {
    // An address starting with "http" is used as the source as it stands, with no size attributes
    // and no file check.
    if (s.bannerUrl.starts_with("http"))
        return "<img src=\"" + s.bannerUrl + "\" alt=\"" + s.siteName + "\">";
    const std::string folder = core::inFolder(m_folder, m_bannerFolderName) + "/";
    std::string file = s.bannerUrl;
    // A site without a banner takes the first of timg_default.jpg, .gif or .png found in the
    // banner folder; with none found, the text NoImage is written.
    if (file.empty() && m_opt.defaultBanner)
        for (const char* ext : {".jpg", ".gif", ".png"})
            if (file.empty() && core::fileExists(folder + "timg_default" + ext))
                file = std::string("timg_default") + ext;
    if (file.empty()) return "NoImage";

    const std::string head =
        "<img src=\"" + m_bannerFolderName + "/" + file + "\" alt=\"" + s.siteName + "\"";
    if (!m_sizeFlag || !core::fileExists(folder + file)) return head + ">";
    const std::string w = core::trimSpaces(m_opt.bannerW), h = core::trimSpaces(m_opt.bannerH);
    if (m_opt.imgHeWiMax) {
        // As in the multi-page builder: a box that is not a pair of positive whole numbers ("00",
        // "-1"), or a banner without a readable size, leaves the banner its own size.
        auto bw = wholeNumber(w), bh = wholeNumber(h);
        ImageSize size = getImageSize(folder + file);
        if (!bw || !bh || *bw <= 0 || *bh <= 0 || size.kind == ImageSize::None) return head + ">";
        auto [fw, fh] = fitBanner(*bw, *bh, size.width, size.height);
        return head + " width=\"" + std::to_string(fw) + "\" height=\"" + std::to_string(fh) + "\">";
    }
    return head + " width=\"" + w + "\" height=\"" + h + "\">";
}

std::string TopPageBuilder::renderGenreBlock(CreditFlag& credit, int genreId) {
    // Stored modes below 0 count as 0; mode 4 reads the genre's own template from the ini file.
    int mode = storedGenreMode(m_ini, genreId);
    if (mode < 0) mode = 0;
    std::string tmpl;
    if (mode == 4) {
        tmpl = storedGenreOriginal(m_ini, genreId);
        if (tmpl.empty()) tmpl = kOriginalFallback;
    } else {
        tmpl = kBlockTemplates[mode];
    }
    // CR LF and full-width spaces are removed from every template, including a user's own, before
    // expansion.
    tmpl = replaceAll(replaceAll(tmpl, "\r\n", ""), "　", "");
    const auto sites = visibleTopSites(m_db, genreId);
    // The cursor is new for each block, so every genre starts from its first site, while the
    // credit flag carries over from block to block.
    SiteCursor cursor{&sites, 0};
    std::string block = expandTemplate(credit, cursor, tmpl, *this, m_limits);
    // A template that writes the maker's address outside any loop also ends the pending credit, so
    // the next block does not repeat it.
    if (credit.pending && block.find(core::makerSite()) != std::string::npos) credit.pending = false;
    return block;
}

TopPageResult TopPageBuilder::buildTopPage() {
    const std::string basePath = core::inFolder(m_folder, "BasePage_top.html");
    if (!core::fileExists(basePath))
        return {{},
                BuildMessage{"プレビューできません。", "ベースファイルがセットされていません。\n"
                                                       "先にベースファイルの作成・読込みを行ってください。"}};
    if (m_genres.empty())
        return {{},
                BuildMessage{"プレビューできません。",
                             "出力データが見つかりません。ジャンルを１つ以上作成してください。"}};
    std::string text = readBaseFile(basePath).value_or(std::string());

    // A base file with no body tag, or one never closed by '>', gives an empty page with no
    // message.
    const size_t body = findNoCase(text, "<body");
    if (body == std::string::npos) return {};
    const size_t bodyEnd = text.find('>', body);
    if (bodyEnd == std::string::npos) return {};
    size_t end = findNoCase(text, "</body>");
    if (end == std::string::npos) end = text.size();

    CreditFlag credit;
    const GenreRecord* lead = nullptr;
    // Only genres with more than five visible sites may lead. Each match moves end back to its
    // placeholder, so the lead is the qualifying genre whose placeholder comes first in the body.
    for (const auto& g : m_genres) {
        size_t at = text.find("[++Genre_" + std::to_string(g.genreId) + "++]");
        if (at != std::string::npos && at > bodyEnd && at < end &&
            countVisibleTopSites(m_db, g.genreId) > 5) {
            lead = &g;
            end = at;
        }
    }
    // Name placeholders are replaced for every genre. A block is rendered only when its
    // placeholder is present, since rendering may use up the pending credit; each occurrence of
    // the placeholder gets the same block.
    auto place = [&](const GenreRecord& g, bool onlyWhenPresent) {
        const std::string id = std::to_string(g.genreId);
        text = replaceAll(text, "[++GenreName_" + id + "++]", g.genreName);
        const std::string tag = "[++Genre_" + id + "++]";
        if (onlyWhenPresent && text.find(tag) == std::string::npos) return;
        text = replaceAll(text, tag, renderGenreBlock(credit, g.genreId));
    };
    // The lead block is rendered first so the credit entry lands in it; the other genres follow in
    // Sort order.
    if (lead) place(*lead, false);
    for (const auto& g : m_genres)
        if (&g != lead) place(g, true);
    return {applyStamp(text, m_stamp), std::nullopt};
}

} // namespace publish
