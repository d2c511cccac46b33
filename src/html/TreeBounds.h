#pragma once
// Bounds on the tree an HTML5 parser builds from a page. The parser re-creates every formatting
// element (<b>, <font>, ...) left open when a paragraph or list item ends, at each new one, and
// checks its whole stack of open elements at most tags: a small page of unclosed formatting
// elements with differing attributes grows the tree with the square of its size, and a page of
// unclosed <div>s costs time with the square of its depth. The markup is read once ahead of the
// parser, following the parser's rules closely enough to know its stack and its list of formatting
// elements, and the start tags that would take them past these bounds are left out.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace html {

struct TreeBounds {
    // Open elements, as browsers bound the depth of their trees.
    static constexpr size_t kMaxDepth = 512;
    // Formatting elements that may be open at once (between two table cells).
    static constexpr size_t kMaxFormatting = 32;
    // Formatting elements the parser may re-create in all, and the bytes of their tags. Past
    // either, the formatting elements still waiting to be re-created are ended instead, and no new
    // ones (other than links) are opened.
    static constexpr size_t kMaxRecreated = 50'000;
    static constexpr size_t kMaxRecreatedBytes = 2 * 1024 * 1024;
};

// The markup within the bounds: the page with the start tags left out (and end tags added) that
// would take the tree past them; nothing when the page stays within them as it is.
std::optional<std::string> boundedMarkup(std::string_view html);

} // namespace html
