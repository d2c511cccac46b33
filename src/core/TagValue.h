#pragma once
#include <string>
#include <string_view>

namespace core {

// The trimmed text between "[+name+]" and the following "[+/name+]"; empty when either marker
// is missing. Names are compared exactly.
std::string tagValue(std::string_view text, std::string_view name);

} // namespace core
