/*
 * Finds the first "[+name+]", then the first closing marker after it, and returns the
 * blank-trimmed text between them; if either marker is missing, the result is empty.
 */
#include "core/TagValue.h"

#include "core/TextCodec.h"

namespace core {

std::string tagValue(std::string_view text, std::string_view name) {
    const std::string open = "[+" + std::string(name) + "+]";
    const std::string close = "[+/" + std::string(name) + "+]";
    size_t b = text.find(open);
    if (b == std::string_view::npos) return {};
    b += open.size();
    size_t e = text.find(close, b);
    if (e == std::string_view::npos) return {};
    return trimSpaces(text.substr(b, e - b));
}

} // namespace core
