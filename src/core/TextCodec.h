#pragma once
// Text files of the program are CP932 with CR LF; inside, text is UTF-8 std::string.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// UTF-8 -> CP932. A character CP932 cannot hold becomes '?'.
std::string toCp932(std::string_view utf8);
// CP932 -> UTF-8. A byte sequence that is not CP932 becomes U+FFFD, so nothing is dropped silently.
std::string fromCp932(std::string_view cp932);

// Number of bytes the text takes in CP932.
size_t cp932Size(std::string_view utf8);
// The longest prefix whose CP932 form has at most maxBytes bytes (never splits a character).
std::string cutToCp932Bytes(std::string_view utf8, size_t maxBytes);

// Splits text into lines at CR LF, LF or a lone CR; a final line break adds no empty line.
std::vector<std::string> splitLines(std::string_view text);
// LF or CR LF -> CR LF.
std::string toCrLf(std::string_view text);

// Reads a whole file; nullopt when it cannot be read.
std::optional<std::string> readFileBytes(const std::string& path);
// Writes a whole file through a temporary file renamed into place, so a reader never sees half of
// it and a failed write leaves the old file; a replaced file keeps its permission bits. Returns
// false on failure.
bool writeFileAtomic(const std::string& path, std::string_view bytes);
// Removes the temporary files writeFileAtomic leaves for path when the process is killed before
// its rename ("data.ini.~" + six letters or digits), which nothing else would ever remove.
void removeUnfinishedWrites(const std::string& path);

// A CP932 text file as UTF-8 (line ends kept as they are).
std::optional<std::string> readTextFile(const std::string& path);
// UTF-8 text written as CP932 with CR LF line ends.
bool writeTextFile(const std::string& path, std::string_view utf8);

// Removes leading and trailing blanks (U+0020), as the program's trim does.
std::string trimSpaces(std::string_view s);
std::string toLowerAscii(std::string_view s);

// Code points of a UTF-8 text (an invalid byte is taken as U+FFFD).
std::u32string toU32(std::string_view utf8);
std::string fromU32(std::u32string_view s);

} // namespace core
