#include "fetch/RobotsTxt.h"

#include "core/TextCodec.h"

namespace fetch {
namespace {

std::string_view trim(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char upperHex(char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return (c | 0x20) - 'a' + 10;
}

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Paths and patterns compare as percent-encoded octets with upper-case escapes, so that a pattern
// written in UTF-8 matches the address that carries it encoded and the other way round. An escaped
// unreserved character is the character itself; an escaped reserved one ("%2F", "%2A") stays escaped,
// so it is neither a path separator nor a wildcard.
std::string normalised(std::string_view s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2])) {
            const auto decoded = static_cast<unsigned char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            if (isUnreserved(decoded)) {
                out += static_cast<char>(decoded);
            } else {
                out += '%';
                out += upperHex(s[i + 1]);
                out += upperHex(s[i + 2]);
            }
            i += 2;
        } else if (c >= 0x80 || c <= 0x20 || c == 0x7f) {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// "*" matches any run; the pattern matches a prefix of the path unless anchored by "$".
bool matches(std::string_view pattern, std::string_view path) {
    const bool anchored = !pattern.empty() && pattern.back() == '$';
    if (anchored) pattern.remove_suffix(1);
    size_t p = 0, s = 0, star = std::string_view::npos, mark = 0;
    for (;;) {
        if (p == pattern.size() && (!anchored || s == path.size())) return true;
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = s;
            continue;
        }
        if (p < pattern.size() && s < path.size() && pattern[p] == path[s]) {
            ++p;
            ++s;
            continue;
        }
        if (star == std::string_view::npos || mark >= path.size()) return false;
        p = star + 1;
        s = ++mark;
    }
}

} // namespace

namespace {

// The part of a User-agent value that names the agent: up to the first blank or "/", as in
// "Googlebot/2.1" or "Googlebot Images", in lower case.
std::string agentName(std::string_view value) {
    return core::toLowerAscii(value.substr(0, value.find_first_of(" \t/")));
}

// A line's key and value. Without a colon, a key and a single value with blanks between them are
// taken as written without it ("Disallow /"), a slip the search engine forgives too.
bool splitLine(std::string_view line, std::string& key, std::string_view& value) {
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        key = core::toLowerAscii(trim(line.substr(0, colon)));
        value = trim(line.substr(colon + 1));
        return true;
    }
    line = trim(line);
    const size_t gap = line.find_first_of(" \t");
    if (gap == std::string_view::npos) return false;
    value = trim(line.substr(gap));
    if (value.find_first_of(" \t") != std::string_view::npos) return false;
    key = core::toLowerAscii(line.substr(0, gap));
    // Other text without a colon is no record at all.
    return key == "user-agent" || key == "allow" || key == "disallow";
}

} // namespace

RobotsGroup parseRobotsTxt(std::string_view text, std::string_view agent) {
    // A byte-order mark, or what an editor or a transfer left of one, opens some files.
    for (const char c : std::string_view("\xEF\xBB\xBF")) {
        if (text.empty() || text.front() != c) break;
        text.remove_prefix(1);
    }
    const std::string wanted = core::toLowerAscii(agent);
    RobotsRules named, forAll;
    bool namedSeen = false, forAllSeen = false; // a group naming the agent, or "*", is in the file
    bool groupNamed = false, groupForAll = false; // the group being read names the agent, or "*"
    bool inGroupBody = false;                     // a rule has been read since its agent lines
    for (size_t b = 0; b < text.size();) {
        size_t e = text.find_first_of("\r\n", b);
        if (e == std::string_view::npos) e = text.size();
        std::string_view line = text.substr(b, e - b);
        b = e + 1;
        line = line.substr(0, line.find('#'));
        std::string key;
        std::string_view value;
        if (!splitLine(line, key, value)) continue;
        if (key == "user-agent" || key == "useragent" || key == "user agent") {
            if (inGroupBody) groupNamed = groupForAll = false; // agent lines after rules start the next group
            inGroupBody = false;
            const std::string name = agentName(value);
            if (name == "*") groupForAll = forAllSeen = true;
            else if (!wanted.empty() && name == wanted) groupNamed = namedSeen = true;
        } else if (key == "allow" || key == "disallow") {
            inGroupBody = true;
            // An empty Disallow forbids nothing; rules before any agent line belong to no group.
            if (value.empty()) continue;
            const RobotsRule rule{key == "allow", std::string(value)};
            if (groupNamed) named.push_back(rule);
            if (groupForAll) forAll.push_back(rule);
        } else if (key != "sitemap") {
            inGroupBody = true;
        }
    }
    // A group naming the agent replaces those for all, even when it has no rules at all.
    if (namedSeen) return {wanted, std::move(named)};
    if (forAllSeen) return {"*", std::move(forAll)};
    return {};
}

bool robotsAllow(const RobotsRules& rules, std::string_view pathAndQuery) {
    const std::string path = normalised(pathAndQuery);
    size_t best = 0;
    bool allowed = true;
    bool any = false;
    for (const auto& rule : rules) {
        const std::string pattern = normalised(rule.pattern);
        if (!matches(pattern, path)) continue;
        if (!any || pattern.size() > best) {
            best = pattern.size();
            allowed = rule.allow;
            any = true;
        } else if (pattern.size() == best && rule.allow) {
            allowed = true;
        }
    }
    return allowed;
}

std::string robotsOrigin(std::string_view url) {
    const size_t sep = url.find("://");
    if (sep == std::string_view::npos) return {};
    const std::string scheme = core::toLowerAscii(url.substr(0, sep));
    if (scheme != "http" && scheme != "https") return {};
    std::string_view authority = url.substr(sep + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority, port;
    const size_t close = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) return {};
    // A blank or a control character is in no host name, and a line break would break the answer
    // kept for the run under this origin.
    for (const unsigned char c : host)
        if (c <= 0x20 || c == 0x7f) return {};
    if (port.empty()) port = scheme == "https" ? "443" : "80";
    return scheme + "://" + core::toLowerAscii(host) + ":" + std::string(port);
}

std::string robotsPath(std::string_view url) {
    const size_t sep = url.find("://");
    std::string_view rest = sep == std::string_view::npos ? url : url.substr(sep + 3);
    const size_t pathStart = rest.find_first_of("/?#");
    rest = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
    rest = rest.substr(0, rest.find('#'));
    if (rest.empty() || rest.front() != '/') return "/" + std::string(rest);
    return std::string(rest);
}

namespace {
constexpr std::string_view kCacheHeader = "korvane-robots 2";
}

std::string robotsCacheBytes(std::string_view origin, const RobotsAnswer& answer) {
    std::string out(kCacheHeader);
    out += "\norigin " + std::string(origin);
    out += std::string("\nanswered ") + (answer.answered ? "1" : "0");
    out += "\ngroup " + answer.group;
    for (const auto& rule : answer.rules) out += (rule.allow ? "\nallow " : "\ndisallow ") + rule.pattern;
    out += "\nend\n";
    return out;
}

std::optional<RobotsAnswer> parseRobotsCache(std::string_view bytes, std::string_view origin) {
    std::vector<std::string_view> lines;
    for (size_t b = 0; b < bytes.size();) {
        size_t e = bytes.find('\n', b);
        if (e == std::string_view::npos) e = bytes.size();
        lines.push_back(bytes.substr(b, e - b));
        b = e + 1;
    }
    if (lines.size() < 5 || lines[0] != kCacheHeader || lines[1] != "origin " + std::string(origin) ||
        lines.back() != "end")
        return std::nullopt;
    RobotsAnswer answer;
    if (lines[2] == "answered 1") answer.answered = true;
    else if (lines[2] != "answered 0") return std::nullopt;
    if (lines[3].rfind("group ", 0) != 0) return std::nullopt;
    answer.group = std::string(lines[3].substr(6));
    for (size_t i = 4; i + 1 < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.rfind("allow ", 0) == 0) answer.rules.push_back({true, std::string(line.substr(6))});
        else if (line.rfind("disallow ", 0) == 0) answer.rules.push_back({false, std::string(line.substr(9))});
        else return std::nullopt;
    }
    return answer;
}

} // namespace fetch
