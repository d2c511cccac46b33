#pragma once
// The wildcard test used for addresses, markers, file names and genre-name rules:
// "*" any run, "?" any one character, "#" one digit, "[...]" / "[!...]" a character set with
// ranges. Everything else compares exactly and case-sensitively; "[#]" is a literal "#".
#include <string>
#include <string_view>

namespace core {

bool patternMatch(std::string_view text, std::string_view pattern);

// Escapes every pattern character so that the text matches only itself.
std::string patternEscape(std::string_view text);

} // namespace core
