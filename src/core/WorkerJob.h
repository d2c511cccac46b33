#pragma once
// The job protocol between the coordinator and the worker Korvane.dll: the command-line fields
// "[ key;value ]" in, the result file data/~retftpchk<LinkID>.txt out, and beside it the facts
// file data/~retinfo<LinkID>.txt.
#include <optional>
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

// What the worker found out besides the link text, written to data/~retinfo<LinkID>.txt before the
// result file is renamed into place.
struct LinkFacts {
    int httpStatus = 0;           // of the final answer; 0 when none came
    std::string finalUrl;         // after redirects; empty when none came
    int redirects = 0;
    std::vector<std::string> rel; // rel tokens of the reported link (the first search's hit), lower case
    bool noindex = false;         // robots meta tag or X-Robots-Tag with noindex (any bot-named variant too)
    bool nofollow = false;        // the same with nofollow (page level)
    enum class Robots { Unknown, Allowed, Disallowed } robotsTxt = Robots::Unknown; // Unknown: not fetched in time
    // The robots.txt group that decided: the search engine's own name ("googlebot"), "*" for the
    // groups for all agents, empty when none did (no answer, no file, or no group for either).
    std::string robotsGroup;
    // The page was past the parse's budget and its links were read by a scan of its tags: a link
    // not found may still be there.
    bool rough = false;
    // The link text exactly, in UTF-8: the result file's CP932 has no room for every character
    // (an emoji becomes "?"). Line breaks are spaces, as in the result file.
    std::string linkText;
    bool operator==(const LinkFacts&) const = default;
};
std::string factsFileName(std::string_view linkId);   // "data/~retinfo<id>.txt"
// UTF-8 lines "key value" after a line naming the format and its version, ended by "end".
std::string factsFileBytes(const LinkFacts& f);
std::optional<LinkFacts> parseFactsFile(std::string_view bytes); // nullopt for a broken file, never a crash
bool linkIsNofollow(const LinkFacts& f);              // rel has nofollow, sponsored or ugc
// The link text to store for an answer: the facts' exact text when the result file's text is its
// CP932 form, else the result file's text (facts of an older worker, or of another answer).
std::string answerLinkText(std::string_view resultText, const std::optional<LinkFacts>& facts);

// Each host's robots.txt is read once per check run; the answers wait in data/ under this prefix
// ("data/~robots<hash of the origin>.txt") until the coordinator clears them.
inline constexpr std::string_view kRobotsCachePrefix = "~robots";
std::string robotsCacheFileName(std::string_view origin);
// Removes every answer kept so far (and their unfinished temporary files) from folder's data/.
void removeRobotsCache(const std::string& folder);
// Removes from folder's data/ every work file of earlier checks: page, result and facts files, the
// robots.txt answers, and the unfinished temporary files of all of them, which a worker or a
// program killed in the middle of writing leaves under names no later job looks for.
void removeCheckWorkFiles(const std::string& folder);

// Own site names of LCSiteNames.txt: every line not blank after trimming, trimmed.
std::vector<std::string> readOwnSiteNames(const std::string& path);

} // namespace core
