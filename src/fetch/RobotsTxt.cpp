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

// Paths and patterns compare as percent-encoded octets with upper-case escapes, so that a
// pattern written in UTF-8 matches the address that carries it encoded.
std::string normalised(std::string_view s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2])) {
            out += '%';
            out += upperHex(s[i + 1]);
            out += upperHex(s[i + 2]);
            i += 2;
        } else if (c >= 0x80 || c <= 0x20) {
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

RobotsRules parseRobotsTxt(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    RobotsRules rules;
    bool groupForAll = false;  // the group being read names "*"
    bool inGroupBody = false;  // a rule has been read since its agent lines
    for (size_t b = 0; b < text.size();) {
        size_t e = text.find_first_of("\r\n", b);
        if (e == std::string_view::npos) e = text.size();
        std::string_view line = text.substr(b, e - b);
        b = e + 1;
        line = line.substr(0, line.find('#'));
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string key = core::toLowerAscii(trim(line.substr(0, colon)));
        const std::string_view value = trim(line.substr(colon + 1));
        if (key == "user-agent" || key == "useragent" || key == "user agent") {
            if (inGroupBody) groupForAll = false; // agent lines after rules start the next group
            inGroupBody = false;
            if (value == "*") groupForAll = true;
        } else if (key == "allow" || key == "disallow") {
            inGroupBody = true;
            // An empty Disallow forbids nothing; rules before any agent line belong to no group.
            if (groupForAll && !value.empty()) rules.push_back({key == "allow", std::string(value)});
        } else if (key != "sitemap") {
            inGroupBody = true;
        }
    }
    return rules;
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
constexpr std::string_view kCacheHeader = "korvane-robots 1";
}

std::string robotsCacheBytes(std::string_view origin, const RobotsAnswer& answer) {
    std::string out(kCacheHeader);
    out += "\norigin " + std::string(origin);
    out += std::string("\nanswered ") + (answer.answered ? "1" : "0");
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
    if (lines.size() < 4 || lines[0] != kCacheHeader || lines[1] != "origin " + std::string(origin) ||
        lines.back() != "end")
        return std::nullopt;
    RobotsAnswer answer;
    if (lines[2] == "answered 1") answer.answered = true;
    else if (lines[2] != "answered 0") return std::nullopt;
    for (size_t i = 3; i + 1 < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.rfind("allow ", 0) == 0) answer.rules.push_back({true, std::string(line.substr(6))});
        else if (line.rfind("disallow ", 0) == 0) answer.rules.push_back({false, std::string(line.substr(9))});
        else return std::nullopt;
    }
    return answer;
}

} // namespace fetch
