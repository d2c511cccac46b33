#pragma once
// Small text operations shared by both page builders.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace publish {

// Every occurrence of from replaced by to, left to right, in one pass over the text.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
// Only "<" and ">" are escaped in generated pages; "&" and quotes stay as the user typed them.
std::string escapeAngles(std::string_view text);

// A base file read as lines and joined with CR LF, so a final line break adds no empty line.
// nullopt when the file cannot be read.
std::optional<std::string> readBaseFile(const std::string& path);
// The bytes a page is sent as: the page, CR LF, in CP932.
std::string pageBytes(std::string_view page);

// The date and time of one build run, taken once.
struct UpdateStamp {
    std::string date;     // "2008/3/5"
    std::string dateTime; // "2008/3/5 9:05:07"
};
UpdateStamp stampNow();
// From "YYYY-MM-DD HH:MM:SS"; nullopt when the text is not a valid date and time.
std::optional<UpdateStamp> stampFromIso(std::string_view iso);
std::string applyStamp(std::string_view text, const UpdateStamp& stamp);

// The largest size with the image's aspect ratio inside the box, halves rounded to even.
std::pair<int, int> fitBanner(int boxW, int boxH, int imgW, int imgH);

// A text typed as a whole number ("12", "-3", " 7 "); nullopt otherwise or out of 32-bit range.
std::optional<int> wholeNumber(std::string_view text);

// Case-insensitive (ASCII) search.
size_t findNoCase(std::string_view text, std::string_view needle, size_t from = 0);

} // namespace publish
