/*
 * Builds and reads the messages exchanged with a link-check worker: the bracketed command line
 * (workerCommandLine and parseWorkerJob), the CP932 tagged result file (resultFileBytes and
 * resultLinkText), and a keyed facts file that opens with a header line and closes with "end"
 * (factsFileBytes and parseFactsFile). Each file's name under data/ is built from the link ID that
 * parseWorkerJob normalises. answerLinkText uses the facts file to recover link text that the
 * CP932 result file had to replace. The rest names robots cache files by hash and removes a
 * check's work files from data/.
 */
#include "core/WorkerJob.h"

#include "core/Numeric.h"
#include "core/Pattern.h"
#include "core/TagValue.h"
#include "core/TextCodec.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>

namespace core {

// Finds "[ key;" and the first " ]" after it, then trims blanks and tabs: "[ LinkID; 12 ][..."
// gives "12". A value containing " ]" is cut short there.
std::string workerField(std::string_view commandLine, std::string_view key) {
    const std::string open = "[ " + std::string(key) + ";";
    size_t b = commandLine.find(open);
    if (b == std::string_view::npos) return {};
    b += open.size();
    size_t e = commandLine.find(" ]", b);
    if (e == std::string_view::npos) return {};
    std::string_view v = commandLine.substr(b, e - b);
    size_t s = v.find_first_not_of(" \t");
    if (s == std::string_view::npos) return {};
    size_t t = v.find_last_not_of(" \t");
    return std::string(v.substr(s, t - s + 1));
}

// Produces the shape workerField reads; ID 12 gives "[ LinkID;12 ][ ValueURL;<url> ][
// SearchURL;<url> ]". The values are inserted as given.
std::string workerCommandLine(long long linkId, std::string_view valueUrl, std::string_view searchUrl) {
    return "[ LinkID;" + std::to_string(linkId) + " ][ ValueURL;" + std::string(valueUrl) + " ][ SearchURL;" +
           std::string(searchUrl) + " ]";
}

WorkerJob parseWorkerJob(std::string_view commandLine) {
    WorkerJob job;
    job.linkId = workerField(commandLine, "LinkID");
    job.valueUrl = workerField(commandLine, "ValueURL");
    job.searchUrl = workerField(commandLine, "SearchURL");
    bool numeric = isNumeric(job.linkId);
    // The ID names files: anything but a plain decimal number could point outside data/.
    if (numeric) {
        auto v = numericToInt32(job.linkId);
        numeric = v.has_value();
        // The ID is printed back with std::to_string, so the file names built from it hold only
        // digits and perhaps a leading '-'.
        if (numeric) job.linkId = std::to_string(*v);
    }
    // An ID that does not convert becomes "0", and the job is then never valid.
    if (!numeric) job.linkId = "0";
    // Both URLs must also match "http*" under patternMatch.
    job.valid = numeric && patternMatch(job.valueUrl, "http*") && patternMatch(job.searchUrl, "http*");
    return job;
}

// Relative paths under data/, formed from the normalised ID.
std::string resultFileName(std::string_view linkId) { return "data/~retftpchk" + std::string(linkId) + ".txt"; }
std::string pageFileName(std::string_view linkId) { return "data/~ftpchk" + std::string(linkId) + ".html"; }

namespace {

// The link text is one line: a line break inside it would split the tag across lines.
std::string oneLineText(std::string_view linkText) {
    // Replaces CR and LF with blanks one for one, so the length stays the same.
    std::string text(linkText);
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

} // namespace

// Two tagged lines ending in CR LF, in CP932; a character CP932 lacks becomes '?'.
std::string resultFileBytes(std::string_view linkId, std::string_view linkText) {
    return toCp932("[+LinkID+]" + std::string(linkId) + "[+/LinkID+]\r\n[+RefferText+]" + oneLineText(linkText) +
                   "[+/RefferText+]\r\n");
}

std::string resultLinkText(std::string_view decoded) {
    std::string joined;
    // Lines are joined without a separator, so a tag that was split across lines is still found.
    for (const auto& line : splitLines(decoded)) joined += line;
    return tagValue(joined, "RefferText");
}

namespace {

// The first line of a facts file must equal this exactly.
constexpr std::string_view kFactsHeader = "korvane-link-facts 1";

std::string_view robotsWord(LinkFacts::Robots r) {
    switch (r) {
    case LinkFacts::Robots::Allowed: return "allowed";
    case LinkFacts::Robots::Disallowed: return "disallowed";
    default: return "unknown";
    }
}

// A line break inside a value would end its line early.
std::string oneLine(std::string_view v) {
    // CR and LF become %0D and %0A; parseFactsFile keeps those escapes as written.
    std::string out;
    for (char c : v) {
        if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    return out;
}

// Digits only, so a sign or a blank is refused; from_chars catches overflow and max sets the
// limit. With max 999, "404" gives 404, while "1000" and "-1" give nullopt.
std::optional<int> number(std::string_view v, int max) {
    int n = 0;
    if (v.empty() || v.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || end != v.data() + v.size() || n > max) return std::nullopt;
    return n;
}

// Only the exact texts "0" and "1" are accepted.
std::optional<bool> flag(std::string_view v) {
    if (v == "0") return false;
    if (v == "1") return true;
    return std::nullopt;
}

} // namespace

std::string factsFileName(std::string_view linkId) { return "data/~retinfo" + std::string(linkId) + ".txt"; }

std::string factsFileBytes(const LinkFacts& f) {
    std::string rel;
    // Empty tokens are left out, so the joined list never contains a doubled space.
    for (const auto& token : f.rel) {
        if (token.empty()) continue;
        if (!rel.empty()) rel += ' ';
        rel += oneLine(token);
    }
    std::string out(kFactsHeader);
    out += "\nstatus " + std::to_string(f.httpStatus);
    out += "\nfinal-url " + oneLine(f.finalUrl);
    out += "\nredirects " + std::to_string(f.redirects);
    out += "\nrel " + rel;
    out += std::string("\nnoindex ") + (f.noindex ? "1" : "0");
    out += std::string("\nnofollow ") + (f.nofollow ? "1" : "0");
    out += "\nrobots-txt " + std::string(robotsWord(f.robotsTxt));
    out += "\nrobots-group " + oneLine(f.robotsGroup);
    out += std::string("\nrough ") + (f.rough ? "1" : "0");
    out += "\nlink-text " + oneLineText(f.linkText);
    // The "end" line tells the reader that the file was written to the end.
    out += "\nend\n";
    return out;
}

std::optional<LinkFacts> parseFactsFile(std::string_view bytes) {
    std::vector<std::string_view> lines;
    for (size_t b = 0; b < bytes.size();) {
        size_t e = bytes.find('\n', b);
        if (e == std::string_view::npos) e = bytes.size();
        std::string_view line = bytes.substr(b, e - b);
        // One trailing CR is removed from each line, so a file with CR LF line ends reads the
        // same.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        b = e + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    // Without its last line the file was cut short.
    if (lines.size() < 2 || lines.front() != kFactsHeader || lines.back() != "end") return std::nullopt;
    std::map<std::string_view, std::string_view> values;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const size_t blank = line.find(' ');
        const std::string_view key = line.substr(0, blank);
        const std::string_view value = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        // The key runs up to the first blank; a line with no blank has an empty value. A line with
        // an empty key, or a key seen twice, rejects the whole file.
        if (key.empty() || !values.emplace(key, value).second) return std::nullopt;
    }
    // These keys are required; rough, link-text and robots-group are optional.
    for (const char* key : {"status", "final-url", "redirects", "rel", "noindex", "nofollow", "robots-txt"})
        if (!values.count(key)) return std::nullopt;
    LinkFacts f;
    // Each key is known to be present here, so operator[] inserts nothing. A status above 999 or
    // more than 1000000 redirects rejects the file.
    const auto status = number(values["status"], 999);
    const auto redirects = number(values["redirects"], 1000000);
    const auto noindex = flag(values["noindex"]);
    const auto nofollow = flag(values["nofollow"]);
    if (!status || !redirects || !noindex || !nofollow) return std::nullopt;
    f.httpStatus = *status;
    f.redirects = *redirects;
    f.noindex = *noindex;
    f.nofollow = *nofollow;
    f.finalUrl = std::string(values["final-url"]);
    // Facts of a worker from before these keys: read roughly never, the text in the result alone.
    if (values.count("rough")) {
        const auto rough = flag(values["rough"]);
        if (!rough) return std::nullopt;
        f.rough = *rough;
    }
    if (values.count("link-text")) f.linkText = oneLineText(values["link-text"]); // a stray CR reads as written
    const std::string_view robots = values["robots-txt"];
    // The value must be one of the three words robotsWord writes; anything else rejects the file.
    if (robots == "allowed") f.robotsTxt = LinkFacts::Robots::Allowed;
    else if (robots == "disallowed") f.robotsTxt = LinkFacts::Robots::Disallowed;
    else if (robots != "unknown") return std::nullopt;
    // Facts of a worker from before the key: no group known.
    if (values.count("robots-group")) f.robotsGroup = std::string(values["robots-group"]);
    const std::string_view rel = values["rel"];
    // Splits at single blanks and skips the empty pieces: "nofollow  ugc" gives ["nofollow",
    // "ugc"].
    for (size_t b = 0; b < rel.size();) {
        size_t e = rel.find(' ', b);
        if (e == std::string_view::npos) e = rel.size();
        if (e > b) f.rel.emplace_back(rel.substr(b, e - b));
        b = e + 1;
    }
    return f;
}

bool linkIsNofollow(const LinkFacts& f) {
    // Tokens are compared exactly, so their case matters.
    for (const auto& token : f.rel)
        if (token == "nofollow" || token == "sponsored" || token == "ugc") return true;
    return false;
}

std::string answerLinkText(std::string_view resultText, const std::optional<LinkFacts>& facts) {
    // The facts' text is run through the same CP932 result encoding; if that reproduces
    // resultText, the facts' UTF-8 text is returned, with the characters the result file had
    // turned into '?' intact.
    if (facts && !facts->linkText.empty() &&
        resultLinkText(fromCp932(resultFileBytes("0", facts->linkText))) == resultText)
        return oneLineText(facts->linkText);
    return std::string(resultText);
}

// 64-bit FNV-1a over the origin's bytes, printed as 16 zero-padded hex digits after the prefix.
std::string robotsCacheFileName(std::string_view origin) {
    // FNV-1a: a short, stable name; the file repeats the origin, so a collision is only a miss.
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : origin) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char hex[17];
    // hex has room for 16 digits and the terminator.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return "data/" + std::string(kRobotsCachePrefix) + hex + ".txt";
}

namespace {

// Removes the files of folder's data/ whose names the test picks.
template <typename Pick> void removeWorkFiles(const std::string& folder, Pick pick) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> picked;
    // The error_code form means a missing data/ removes nothing and throws nothing; paths are
    // collected before any removal, and removal errors are ignored.
    for (fs::directory_iterator it(fs::path(folder) / "data", ec), end; !ec && it != end; it.increment(ec))
        if (pick(it->path().filename().string())) picked.push_back(it->path());
    for (const fs::path& p : picked) {
        std::error_code ignored;
        fs::remove(p, ignored);
    }
}

bool startsWith(const std::string& name, std::string_view prefix) { return name.rfind(prefix, 0) == 0; }

} // namespace

void removeRobotsCache(const std::string& folder) {
    removeWorkFiles(folder, [](const std::string& name) { return startsWith(name, kRobotsCachePrefix); });
}

void removeCheckWorkFiles(const std::string& folder) {
    removeWorkFiles(folder, [](const std::string& name) {
        // "~ftpchk<LinkID>.html": the web import's own page file "~ftpchk.html" is not a check's.
        const bool pageFile = startsWith(name, "~ftpchk") && name.size() > 7 &&
                              (std::isdigit(static_cast<unsigned char>(name[7])) || name[7] == '-');
        return pageFile || startsWith(name, "~retftpchk") || startsWith(name, "~retinfo") ||
               startsWith(name, kRobotsCachePrefix);
    });
}

// A file that is missing or unreadable gives an empty list. Each line is trimmed of blanks, blank
// lines are skipped, and duplicates are kept.
std::vector<std::string> readOwnSiteNames(const std::string& path) {
    std::vector<std::string> names;
    auto text = readTextFile(path);
    if (!text) return names;
    for (const auto& line : splitLines(*text)) {
        std::string t = trimSpaces(line);
        if (!t.empty()) names.push_back(t);
    }
    return names;
}

} // namespace core
