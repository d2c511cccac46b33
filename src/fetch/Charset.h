#pragma once
// Decoding of partner pages: Japanese pages come in Shift_JIS, EUC-JP, ISO-2022-JP and UTF-8,
// often without a declaration.
#include <string>
#include <string_view>

namespace fetch {

// The charset parameter of a Content-Type value ("text/html; charset=Shift_JIS" -> "Shift_JIS").
std::string charsetFromContentType(std::string_view contentType);
// The charset a <meta charset> or <meta http-equiv="Content-Type"> near the top declares.
std::string charsetFromMeta(std::string_view bytes);

// The name iconv knows for a declared or detected charset (Shift_JIS -> CP932); empty when the
// name is unknown.
std::string iconvName(std::string_view charset);

// Chooses the page's charset: byte order mark, then the HTTP header, then <meta>, then detection
// (uchardet), then CP932, the code page the program's users write in.
std::string choosePageCharset(std::string_view bytes, std::string_view contentType);

// bytes in charset (an iconv name) -> UTF-8. A sequence that does not decode becomes U+FFFD.
std::string decodeToUtf8(std::string_view bytes, const std::string& charset);

} // namespace fetch
