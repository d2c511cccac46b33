#include "core/WorkerJob.h"

#include "core/Numeric.h"
#include "core/Pattern.h"
#include "core/TagValue.h"
#include "core/TextCodec.h"

namespace core {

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
        if (numeric) job.linkId = std::to_string(*v);
    }
    if (!numeric) job.linkId = "0";
    job.valid = numeric && patternMatch(job.valueUrl, "http*") && patternMatch(job.searchUrl, "http*");
    return job;
}

std::string resultFileName(std::string_view linkId) { return "data/~retftpchk" + std::string(linkId) + ".txt"; }
std::string pageFileName(std::string_view linkId) { return "data/~ftpchk" + std::string(linkId) + ".html"; }

std::string resultFileBytes(std::string_view linkId, std::string_view linkText) {
    // The link text is one line: a line break inside it would split the tag across lines.
    std::string text(linkText);
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return toCp932("[+LinkID+]" + std::string(linkId) + "[+/LinkID+]\r\n[+RefferText+]" + text +
                   "[+/RefferText+]\r\n");
}

std::string resultLinkText(std::string_view decoded) {
    std::string joined;
    for (const auto& line : splitLines(decoded)) joined += line;
    return tagValue(joined, "RefferText");
}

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
