#pragma once
// The rough read of a page past the parse's budget: one pass over its tags, as an HTML tokenizer
// splits them (comments, raw-text and RCDATA elements, quoted attribute values), keeping what the
// searches read — links with their text, images and line breaks, the first title, <base> and named
// <meta>s — as flat markup whose parse costs time and memory in proportion to its size.
//
// No link is kept that the parser would not give the page: contents of <template>, <select>,
// <textarea>, raw-text elements, SVG and MathML (until markup breaks out of them, as the parser
// breaks out) and everything after <plaintext> are left out. The parser may see links the scan
// misses (inside an SVG <foreignObject>, say); a page read this way says so.
#include <string>
#include <string_view>

namespace html {

std::string roughMarkup(std::string_view page);

} // namespace html
