#pragma once
// robots.txt as the link check reads it: only the rules for all agents ("User-agent: *") count,
// the longest matching path decides, Allow wins a tie, and no matching rule allows.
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

// The Allow and Disallow lines of every group that names "*", in file order. Anything else in the
// file (other agents, comments, unknown lines, garbage) is skipped.
RobotsRules parseRobotsTxt(std::string_view text);

// Whether the rules let an agent fetch the address's path with its query ("/dir/p.html?x=1").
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
    bool operator==(const RobotsAnswer&) const = default;
};
// An answer kept for the rest of a check run, and read back: nullopt when the bytes are no answer
// for this origin (a broken file, or another origin's under the same name).
std::string robotsCacheBytes(std::string_view origin, const RobotsAnswer& answer);
std::optional<RobotsAnswer> parseRobotsCache(std::string_view bytes, std::string_view origin);

} // namespace fetch
