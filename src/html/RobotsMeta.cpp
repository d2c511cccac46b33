/*
 * Reads noindex and nofollow from robots meta contents or header values, and splits rel attributes
 * into tokens. readRobotsDirectives cuts a value at commas, reads past "name:" prefixes and hands
 * the rest to readWords, which splits on blanks. metaRobots applies it to each named meta whose
 * name qualifies. Flags are only ever set, never cleared, so several metas or values add up.
 */
#include "html/RobotsMeta.h"

#include "core/TextCodec.h"

namespace html {
namespace {

constexpr std::string_view kAsciiSpace = " \t\n\f\r";

std::string_view trim(std::string_view s) {
    const size_t b = s.find_first_not_of(kAsciiSpace);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(kAsciiSpace) - b + 1);
}

void readWords(std::string_view text, RobotsDirectives& d) {
    for (size_t b = 0; b < text.size();) {
        size_t e = text.find_first_of(kAsciiSpace, b);
        if (e == std::string_view::npos) e = text.size();
        const std::string word = core::toLowerAscii(text.substr(b, e - b));
        if (word == "noindex" || word == "none") d.noindex = true;
        if (word == "nofollow" || word == "none") d.nofollow = true;
        // Skipping one separator means runs of blanks yield empty words, which match no directive.
        b = e + 1;
    }
}

// Directives that carry a value after a colon, which is not a bot's name.
bool hasOwnValue(std::string_view lowerKey) {
    return lowerKey.substr(0, 4) == "max-" || lowerKey == "unavailable_after";
}

} // namespace

void readRobotsDirectives(std::string_view value, RobotsDirectives& d) {
    // `<=` means an empty value or a trailing comma yields one last empty piece, which sets
    // nothing; "noindex," gives "noindex" then "".
    for (size_t b = 0; b <= value.size();) {
        size_t e = value.find(',', b);
        if (e == std::string_view::npos) e = value.size();
        std::string_view piece = trim(value.substr(b, e - b));
        b = e + 1;
        bool valued = false;
        // Prefixes are stripped one by one until a key carries its own value. "googlebot: noindex"
        // reads noindex; "googlebot: max-snippet: none" reaches max-snippet and reads nothing.
        for (size_t colon; !valued && (colon = piece.find(':')) != std::string_view::npos;) {
            valued = hasOwnValue(core::toLowerAscii(trim(piece.substr(0, colon))));
            piece = piece.substr(colon + 1); // "googlebot: noindex"
        }
        if (!valued) readWords(piece, d);
    }
}

bool isRobotsMetaName(std::string_view lowerName) {
    // Any name ending in "bot" qualifies, e.g. "googlebot"; the caller trims the name first.
    return lowerName == "robots" || (lowerName.size() >= 3 && lowerName.substr(lowerName.size() - 3) == "bot");
}

RobotsDirectives metaRobots(const Document& doc) {
    RobotsDirectives d;
    for (const auto& [name, content] : doc.namedMetas())
        if (isRobotsMetaName(trim(name))) readRobotsDirectives(content, d);
    return d;
}

std::vector<std::string> relTokens(std::string_view rel) {
    std::vector<std::string> tokens;
    for (size_t b = 0; b < rel.size();) {
        size_t e = rel.find_first_of(kAsciiSpace, b);
        if (e == std::string_view::npos) e = rel.size();
        // The `e > b` test drops the empty tokens that runs of white space would make.
        if (e > b) tokens.push_back(core::toLowerAscii(rel.substr(b, e - b)));
        b = e + 1;
    }
    return tokens;
}

} // namespace html
