#pragma once
// The job protocol between the coordinator and the worker Korvane.dll: the command-line fields
// "[ key;value ]" in, the result file data/~retftpchk<LinkID>.txt out.
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The value of "[ key;...", up to the next " ]", trimmed; empty when absent or unclosed.
std::string workerField(std::string_view commandLine, std::string_view key);

// The field text the coordinator passes as one argument.
std::string workerCommandLine(long long linkId, std::string_view valueUrl, std::string_view searchUrl);

struct WorkerJob {
    std::string linkId; // "0" when the field was not numeric
    std::string valueUrl;
    std::string searchUrl;
    bool valid = false;
};

// Reads and validates the fields: valid when LinkID is numeric and both URLs match "http*".
WorkerJob parseWorkerJob(std::string_view commandLine);

std::string resultFileName(std::string_view linkId);   // "data/~retftpchk<id>.txt"
std::string pageFileName(std::string_view linkId);     // "data/~ftpchk<id>.html"
// The two CR LF lines of a result file, in CP932.
std::string resultFileBytes(std::string_view linkId, std::string_view linkText);
// The link text of a result file's content (already decoded): its lines joined, the tag read.
std::string resultLinkText(std::string_view decoded);

// Own site names of LCSiteNames.txt: every line not blank after trimming, trimmed.
std::vector<std::string> readOwnSiteNames(const std::string& path);

} // namespace core
