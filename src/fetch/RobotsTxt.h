#pragma once
// robots.txt as the search engine reads it: the groups naming Googlebot count, or, when the file has
// none, the groups for all agents ("User-agent: *"); the longest matching path decides, Allow wins a
// tie, and no matching rule allows.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fetch {

struct RobotsRule {
    bool allow = false;
    std::string pattern; // as written: "*" any run of characters, a final "$" the end of the path
    bool operator==(const RobotsRule&) const = default;
};
using RobotsRules = std::vector<RobotsRule>;

// The crawler behind both Google's and Yahoo! JAPAN's search, whose reading of a partner's robots.txt
// decides whether the link is seen.
inline constexpr std::string_view kSearchEngineAgent = "googlebot";

// The groups of a file that speak for one agent, merged.
struct RobotsGroup {
    std::string agent; // the agent's own name (lower case), "*", or empty when no group speaks for it
    RobotsRules rules; // in file order
    bool operator==(const RobotsGroup&) const = default;
};

// The Allow and Disallow lines of every group naming agent (compared without letter case, a name in
// the file counting up to its first blank or "/"), or, when none does, of every group naming "*".
// Anything else in the file (other agents, comments, unknown lines, garbage, a byte-order mark or the
// start of one) is skipped.
RobotsGroup parseRobotsTxt(std::string_view text, std::string_view agent = kSearchEngineAgent);

// Whether the rules let an agent fetch the address's path with its query ("/dir/p.html?x=1"). Paths
// and patterns compare as percent-encoded octets, so that raw UTF-8 and its escapes are the same and
// an escaped unreserved character ("%7E") is the character itself.
bool robotsAllow(const RobotsRules& rules, std::string_view pathAndQuery);

// "scheme://host:port" of an http or https address, scheme and host in lower case and the port
// always written; empty for anything else. robots.txt is answered per origin.
std::string robotsOrigin(std::string_view url);
// The path and query of an address, "/" when it has no path.
std::string robotsPath(std::string_view url);

// What a host said: its rules, or nothing in time.
struct RobotsAnswer {
    bool answered = false;
    RobotsRules rules; // none: everything allowed
    std::string group; // the group the rules come from (RobotsGroup::agent)
    bool operator==(const RobotsAnswer&) const = default;
};
// An answer kept for the rest of a check run, and read back: nullopt when the bytes are no answer
// for this origin (a broken file, or another origin's under the same name).
std::string robotsCacheBytes(std::string_view origin, const RobotsAnswer& answer);
std::optional<RobotsAnswer> parseRobotsCache(std::string_view bytes, std::string_view origin);

} // namespace fetch
