#pragma once
// Link targets in the absolute form a browser reports them: "http://host" -> "http://host/",
// dot segments removed, spaces and non-ASCII characters percent-encoded.
#include <string>
#include <string_view>

namespace html {

// ref resolved against base. A reference that cannot be resolved (an odd scheme such as
// "mailto:", a broken address) is returned as written, stripped of surrounding white space.
std::string resolveUrl(std::string_view base, std::string_view ref);

} // namespace html
