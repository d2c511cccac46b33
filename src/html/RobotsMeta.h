#pragma once
// What a page tells search engines about itself and its links: robots meta tags (also addressed to
// one bot by name), the same directives in X-Robots-Tag headers, and a link's rel tokens.
#include "html/Document.h"

#include <string>
#include <string_view>
#include <vector>

namespace html {

struct RobotsDirectives {
    bool noindex = false;
    bool nofollow = false;
};

// Adds the directives of one meta content or X-Robots-Tag value: "noindex", "nofollow", "none"
// (both), in any case, separated by commas or blanks. A header's "botname:" before them is read
// past; a directive that carries a value of its own ("max-image-preview: none") is no directive here.
void readRobotsDirectives(std::string_view value, RobotsDirectives& d);

// <meta name="robots"> and every meta named for a bot ("googlebot", any name ending in "bot").
bool isRobotsMetaName(std::string_view lowerName);
RobotsDirectives metaRobots(const Document& doc);

// The tokens of a rel attribute, split on ASCII white space and lower-cased ("NoFollow" -> "nofollow").
std::vector<std::string> relTokens(std::string_view rel);

} // namespace html
