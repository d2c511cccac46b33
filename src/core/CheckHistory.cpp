/*
 * Keeps a history of link checks per site in the TCheckHistory table and reads it back. Rows are
 * keyed by Mode and LinkID, ordered by the autoincrement ID, and each insert trims the site's rows
 * to kHistoryPerSite; RunID groups the rows of one run, and checkRuns leaves out RunID 0. The
 * readers give a site's history, the latest row per site, per-run counts and the sites that had a
 * result in the previous run but none in the latest; linkConcerns, resultCaption and runLabels
 * turn these into display texts. createCheckHistory must run before the others and upgrades an
 * older table in place.
 */
#include "core/CheckHistory.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <cctype>

namespace core {
namespace {

// This order is the index order readRecord reads and the ?1 to ?18 placeholders addCheckRecord
// binds; a new column must go to the same place in all three.
constexpr const char* kColumns =
    "LinkID, Mode, CheckedAt, RunID, Source, CheckedURL, Result, Colour, HasFacts, HttpStatus, FinalURL, Redirects,"
    " Rel, NoIndex, NoFollow, RobotsTxt, Rough, RobotsGroup";

CheckRecord readRecord(const Statement& q) {
    CheckRecord r;
    r.linkId = q.integer(0);
    r.mode = static_cast<int>(q.integer(1));
    r.checkedAt = q.text(2);
    r.runId = q.integer(3);
    r.source = q.text(4);
    r.checkedUrl = q.text(5);
    r.result = q.text(6);
    r.colour = q.text(7);
    r.hasFacts = q.integer(8) != 0;
    r.httpStatus = static_cast<int>(q.integer(9));
    r.finalUrl = q.text(10);
    r.redirects = static_cast<int>(q.integer(11));
    r.rel = q.text(12);
    r.noindex = q.integer(13) != 0;
    r.nofollow = q.integer(14) != 0;
    // The write side stores static_cast<int> of the enum, so 1 and 2 must stay the numbers of
    // Allowed and Disallowed; any other stored number reads as Unknown.
    const long long robots = q.integer(15);
    r.robotsTxt = robots == 1 ? CheckRecord::Robots::Allowed
                  : robots == 2 ? CheckRecord::Robots::Disallowed
                                : CheckRecord::Robots::Unknown;
    r.rough = q.integer(16) != 0;
    r.robotsGroup = q.text(17);
    return r;
}

// The lambda takes unsigned char so bytes above 127, as in UTF-8 text, reach tolower as valid
// values.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Gives an empty string when the URL does not parse or has no host; the host is lowercased so
// letter case alone never counts as another host.
std::string hostOf(const std::string& url) {
    UriUriA uri;
    const char* error = nullptr;
    if (uriParseSingleUriA(&uri, url.c_str(), &error) != URI_SUCCESS) return {};
    std::string host;
    if (uri.hostText.first && uri.hostText.afterLast) host.assign(uri.hostText.first, uri.hostText.afterLast);
    uriFreeUriMembersA(&uri);
    return lower(host);
}

// Exact match on space-separated words: "noopener nofollow" has "nofollow", "nofollowx" does not;
// double spaces yield empty words that match nothing.
bool hasToken(const std::string& tokens, std::string_view token) {
    size_t i = 0;
    while (i < tokens.size()) {
        const size_t end = std::min(tokens.find(' ', i), tokens.size());
        if (std::string_view(tokens).substr(i, end - i) == token) return true;
        i = end + 1;
    }
    return false;
}

} // namespace

// Adding only the missing columns makes a repeated call on an existing table change nothing; the
// indices are created only with a new table.
void createCheckHistory(Database& db) {
    if (db.hasTable(kCheckHistoryTable)) {
        // A table of an earlier version: its rows stay, the new column says "not known" for them.
        if (!db.hasColumn(kCheckHistoryTable, "Rough"))
            db.exec("ALTER TABLE TCheckHistory ADD COLUMN Rough INTEGER NOT NULL DEFAULT 0");
        if (!db.hasColumn(kCheckHistoryTable, "RobotsGroup"))
            db.exec("ALTER TABLE TCheckHistory ADD COLUMN RobotsGroup TEXT NOT NULL DEFAULT ''");
        return;
    }
    db.exec("CREATE TABLE TCheckHistory (ID INTEGER PRIMARY KEY AUTOINCREMENT, LinkID INTEGER NOT NULL,"
            " Mode INTEGER NOT NULL, CheckedAt DATETIME NOT NULL, RunID INTEGER NOT NULL DEFAULT 0,"
            " Source TEXT NOT NULL DEFAULT '', CheckedURL TEXT, Result TEXT, Colour TEXT NOT NULL DEFAULT '',"
            " HasFacts INTEGER NOT NULL DEFAULT 0, HttpStatus INTEGER, FinalURL TEXT, Redirects INTEGER,"
            " Rel TEXT, NoIndex INTEGER, NoFollow INTEGER, RobotsTxt INTEGER, Rough INTEGER NOT NULL DEFAULT 0,"
            " RobotsGroup TEXT NOT NULL DEFAULT '')");
    db.exec("CREATE INDEX TCheckHistorySite ON TCheckHistory (Mode, LinkID, ID)");
    db.exec("CREATE INDEX TCheckHistoryRun ON TCheckHistory (Mode, RunID)");
}

void addCheckRecord(Database& db, const CheckRecord& r) {
    auto ins = db.prepare(std::string("INSERT INTO TCheckHistory (") + kColumns +
                          ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)");
    ins.bind(1, r.linkId).bind(2, r.mode).bind(3, r.checkedAt).bind(4, r.runId).bind(5, r.source);
    ins.bind(6, r.checkedUrl).bind(7, r.result).bind(8, r.colour).bind(9, r.hasFacts ? 1 : 0);
    ins.bind(10, r.httpStatus).bind(11, r.finalUrl).bind(12, r.redirects).bind(13, r.rel);
    ins.bind(14, r.noindex ? 1 : 0).bind(15, r.nofollow ? 1 : 0).bind(16, static_cast<int>(r.robotsTxt));
    ins.bind(17, r.rough ? 1 : 0).bind(18, r.robotsGroup);
    ins.run();
    // The oldest rows beyond the limit go; the ID orders the rows as they were stored.
    auto trim = db.prepare("DELETE FROM TCheckHistory WHERE Mode = ?1 AND LinkID = ?2 AND ID <= (SELECT ID FROM"
                           " TCheckHistory WHERE Mode = ?1 AND LinkID = ?2 ORDER BY ID DESC LIMIT 1 OFFSET ?3)");
    trim.bind(1, r.mode).bind(2, r.linkId).bind(3, kHistoryPerSite).run();
}

std::vector<CheckRecord> siteHistory(Database& db, int mode, long long linkId) {
    auto q = db.prepare(std::string("SELECT ") + kColumns +
                        " FROM TCheckHistory WHERE Mode = ?1 AND LinkID = ?2 ORDER BY ID DESC");
    q.bind(1, mode).bind(2, linkId);
    std::vector<CheckRecord> out;
    while (q.step()) out.push_back(readRecord(q));
    return out;
}

std::optional<CheckRecord> latestCheck(Database& db, int mode, long long linkId) {
    auto q = db.prepare(std::string("SELECT ") + kColumns +
                        " FROM TCheckHistory WHERE Mode = ?1 AND LinkID = ?2 ORDER BY ID DESC LIMIT 1");
    q.bind(1, mode).bind(2, linkId);
    if (!q.step()) return std::nullopt;
    return readRecord(q);
}

std::vector<CheckRecord> latestChecks(Database& db, int mode) {
    auto q = db.prepare(std::string("SELECT ") + kColumns +
                        " FROM TCheckHistory WHERE ID IN (SELECT MAX(ID) FROM TCheckHistory WHERE Mode = ?1"
                        " GROUP BY LinkID) ORDER BY LinkID");
    q.bind(1, mode);
    std::vector<CheckRecord> out;
    while (q.step()) out.push_back(readRecord(q));
    return out;
}

// StartedAt is the smallest CheckedAt text of the run; the counts are distinct sites checked and
// distinct sites with a non-empty Result, ascending by RunID.
std::vector<CheckRun> checkRuns(Database& db, int mode) {
    auto q = db.prepare("SELECT RunID, MIN(CheckedAt), COUNT(DISTINCT LinkID),"
                        " COUNT(DISTINCT CASE WHEN Result <> '' THEN LinkID END) FROM TCheckHistory"
                        " WHERE Mode = ?1 AND RunID <> 0 GROUP BY RunID ORDER BY RunID");
    q.bind(1, mode);
    std::vector<CheckRun> out;
    while (q.step())
        out.push_back({q.integer(0), q.text(1), static_cast<int>(q.integer(2)), static_cast<int>(q.integer(3))});
    return out;
}

// Compares the two highest RunIDs: sites with a result in the earlier run and an empty one in the
// latest. The inner join drops sites missing from either run, and the flag is true when the latest
// check had facts from a rough read. Fewer than two runs gives an empty list.
std::vector<LostLink> linksLostInLastRun(Database& db, int mode) {
    const std::vector<CheckRun> runs = checkRuns(db, mode);
    if (runs.size() < 2) return {};
    // The latest row of each site within a run counts (a run checks a site once, but be sure).
    const std::string inRun = "SELECT LinkID, Result FROM TCheckHistory WHERE ID IN (SELECT MAX(ID) FROM TCheckHistory"
                              " WHERE Mode = ?1 AND RunID = ?2 GROUP BY LinkID)";
    auto q = db.prepare("SELECT b.LinkID, b.Result, a.HasFacts AND a.Rough FROM (" + inRun + ") b JOIN (" +
                        "SELECT LinkID, Result, HasFacts, Rough FROM TCheckHistory WHERE ID IN (SELECT MAX(ID) FROM"
                        " TCheckHistory WHERE Mode = ?1 AND RunID = ?3 GROUP BY LinkID)) a ON a.LinkID = b.LinkID"
                        " WHERE b.Result <> '' AND a.Result = '' ORDER BY b.LinkID");
    q.bind(1, mode).bind(2, runs[runs.size() - 2].runId).bind(3, runs.back().runId);
    std::vector<LostLink> out;
    while (q.step()) out.push_back({q.integer(0), q.text(1), q.integer(2) != 0});
    return out;
}

// Example: rel "nofollow ugc" gives one line naming "nofollow, ugc"; the other lines follow in the
// order page nofollow, noindex, robots.txt, redirect to another host.
std::vector<std::string> linkConcerns(const CheckRecord& r) {
    std::vector<std::string> out;
    // Said first, and also without a link: "not found" alone would claim more than the scan knows.
    if (r.hasFacts && r.rough) out.push_back(kRoughReadNote);
    if (!r.hasFacts || r.result.empty()) return out;
    std::vector<std::string> rel;
    for (const char* token : {"nofollow", "sponsored", "ugc"})
        if (hasToken(r.rel, token)) rel.push_back(token);
    if (!rel.empty()) {
        std::string joined;
        for (const auto& t : rel) joined += (joined.empty() ? "" : ", ") + t;
        out.push_back("リンクに rel=\"" + joined + "\" が付いています（検索エンジンには評価されません）");
    }
    if (r.nofollow) out.push_back("ページ全体が nofollow です（robots の指定）");
    if (r.noindex) out.push_back("ページが noindex です（検索エンジンに登録されません）");
    if (r.robotsTxt == CheckRecord::Robots::Disallowed) out.push_back("robots.txt がこのページへのアクセスを禁止しています");
    const std::string from = hostOf(r.checkedUrl), to = hostOf(r.finalUrl);
    // Only a move to a different host counts: a redirect from http to https on the same host, or a
    // URL that does not parse, gives no line.
    if (r.redirects > 0 && !from.empty() && !to.empty() && from != to)
        out.push_back("別のホストへ転送されています（" + to + "）");
    return out;
}

std::string resultCaption(const CheckRecord& r) {
    if (!r.result.empty()) return r.result;
    return r.hasFacts && r.rough ? "見つかりません（簡易な読み取り）" : "見つかりません";
}

// Labels that repeat get a count: two runs both shown as "12/1 9:05" become "12/1 9:05" and "12/1
// 9:05 (2)". Text not shaped as expected, with its space anywhere but index 10, is kept as
// displayDateTime gives it.
std::vector<std::string> runLabels(const std::vector<CheckRun>& runs) {
    std::vector<std::string> labels;
    std::map<std::string, int> seen;
    for (const CheckRun& run : runs) {
        // "2026/12/01 9:05:07" → "12/1 9:05"
        const std::string shown = displayDateTime(run.startedAt);
        std::string label = shown;
        const size_t space = shown.find(' ');
        if (shown.size() >= 10 && space == 10) {
            const int month = std::atoi(shown.substr(5, 2).c_str());
            const int day = std::atoi(shown.substr(8, 2).c_str());
            const std::string time = shown.substr(space + 1);
            // The seconds are cut at the last colon, "9:05:07" becoming "9:05"; without a colon,
            // rfind gives npos and the whole time stays.
            label = std::to_string(month) + "/" + std::to_string(day) + " " + time.substr(0, time.rfind(':'));
        }
        const int n = ++seen[label];
        if (n > 1) label += " (" + std::to_string(n) + ")";
        labels.push_back(label);
    }
    return labels;
}

} // namespace core
