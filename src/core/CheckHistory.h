#pragma once
// A history of every link check of a site, in both collections: what it found, how the grid
// showed it, and what the worker found out about the link (its rel, the page's robots rules, the
// answer's status and redirects). Kept in link.mdb beside the collections' tables, up to
// kHistoryPerSite rows per site; the tables of the collections are not touched by it.
#include "core/Database.h"

#include <optional>
#include <string>
#include <vector>

namespace core {

inline constexpr const char* kCheckHistoryTable = "TCheckHistory";
inline constexpr int kHistoryPerSite = 100;

struct CheckRecord {
    enum class Robots { Unknown = 0, Allowed = 1, Disallowed = 2 };

    long long linkId = 0;
    int mode = 0;              // 0 the multi-page collection, 1 the one-page collection
    std::string checkedAt;     // local time "YYYY-MM-DD HH:MM:SS"
    long long runId = 0;       // the batch check it belongs to (its start, ms since the epoch); 0 for one site
    std::string source;        // "batch", "probe", "browser"
    std::string checkedUrl;    // the link-back page asked for
    std::string result;        // the link text as stored; empty when none was found
    std::string colour;        // the 確認 cell after the check: "", "cyan" or "yellow"
    // What the worker found out; absent (hasFacts false) for checks that do not learn it.
    bool hasFacts = false;
    int httpStatus = 0;
    std::string finalUrl;
    int redirects = 0;
    std::string rel;           // the link's rel tokens, space separated, lower case
    bool noindex = false;
    bool nofollow = false;     // page level (robots meta tag or header)
    Robots robotsTxt = Robots::Unknown;
    bool rough = false;        // the page was past the parse's budget: its links were read by a scan
    std::string robotsGroup;   // the robots.txt group that decided: "googlebot", "*", or empty for none
};

// Part of the start-up's schema check: adds the table (and its index) to a database without it,
// and the columns of later versions to a table without them, keeping its rows.
void createCheckHistory(Database& db);

// Stores a check and drops the site's oldest rows beyond kHistoryPerSite. Runs inside the
// caller's transaction when there is one.
void addCheckRecord(Database& db, const CheckRecord& r);

// The site's checks, newest first.
std::vector<CheckRecord> siteHistory(Database& db, int mode, long long linkId);
// The site's last check, if it was ever checked.
std::optional<CheckRecord> latestCheck(Database& db, int mode, long long linkId);
// The latest check of every site of a collection that has one, by LinkID.
std::vector<CheckRecord> latestChecks(Database& db, int mode);

struct CheckRun {
    long long runId = 0;
    std::string startedAt; // the earliest check of the run
    int checked = 0;
    int found = 0;         // sites whose check found a link text
    // Per cent of the checked sites whose link was found.
    double share() const { return checked ? 100.0 * found / checked : 0.0; }
};
// The collection's batch checks, oldest first.
std::vector<CheckRun> checkRuns(Database& db, int mode);
// One label per run for the history chart, "M/D H:MM" of its start: runs of one day are told
// apart by their time, and runs that started in the same minute by a count after it (a chart
// axis shows repeated names as one).
std::vector<std::string> runLabels(const std::vector<CheckRun>& runs);
// Sites found by the run before the last and not found by the last one: the partners that
// dropped their link, as far as the two runs both checked them, with the text found before.
struct LostLink {
    long long linkId = 0;
    std::string linkText;
    bool rough = false; // the last run read the page roughly: the link may still be there
    bool operator==(const LostLink&) const = default;
};
std::vector<LostLink> linksLostInLastRun(Database& db, int mode);

// What about a found link is worth a webmaster's attention, in Japanese: no-follow rel values, a
// noindex page, a page robots.txt shuts out, a redirect to another host. Empty when nothing is
// (or when the check found no link). A page read roughly is said whether a link was found or not.
std::vector<std::string> linkConcerns(const CheckRecord& r);
inline constexpr const char* kRoughReadNote = "ページが大きすぎるか複雑すぎるため、簡易な読み取りで調べました";
// The result as a history list shows it: the link text, or why none is shown.
std::string resultCaption(const CheckRecord& r);

} // namespace core
