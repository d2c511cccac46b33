#pragma once
// Whether two addresses name the same page, as a webmaster would count it: what a server answers
// alike or a browser writes otherwise is one page.
#include <optional>
#include <string>
#include <string_view>

namespace render {

// The host of an absolute http(s) address as a browser reports it (lower case, punycode);
// nothing for any other address.
std::optional<std::string> pageHost(std::string_view url);

// a and b name the same page when they differ only in: http against https, the host's letter case
// or its international spelling, a port that is the scheme's default, a trailing slash, a last
// segment "index.html" or "index.htm" (any letter case), a fragment, an empty query, the letter
// case of percent escapes, or a user name. The path's own letter case and the query count.
// Addresses that are not absolute http(s) addresses name no page: false.
bool samePage(std::string_view a, std::string_view b);

// Whether the canonical address a page gives (a <link rel=canonical> href or a Link header's
// target, as written) names another page than pageUrl. Relative addresses resolve against pageUrl.
// An empty, broken or non-web address names nothing a search engine would follow: false.
bool canonicalNamesAnotherPage(std::string_view pageUrl, std::string_view canonicalHref);

} // namespace render
