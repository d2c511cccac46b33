#pragma once
// A page's title and description as the web import takes them, read in the reader process: the
// parse of a partner page never runs inside the program that shows the windows.
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace exchange {

struct PageDescription {
    std::string title;
    std::string description; // the content of the description meta tag
    bool operator==(const PageDescription&) const = default;
};
// The reader's side: a downloaded page's title and description; nullopt for an unusable page.
std::optional<PageDescription> describePage(std::string bytes, const std::string& pageUrl, std::string_view contentType);
// The reader's answer on its standard output: a header line, then each value as its length in
// bytes on a line of its own followed by the bytes, then "end". Any bytes at all travel unchanged.
std::string describeAnswerBytes(const PageDescription& d);
std::optional<PageDescription> parseDescribeAnswer(std::string_view bytes); // nullopt unless whole
// Runs "reader --describe <page file> <page url> <content type>" and reads its answer. The reader
// holds the page's parse to the worker's memory and time limits; nullopt when it fails, is ended
// by them, or is ended here once cancelled is set.
std::optional<PageDescription> readPageDescription(const std::string& reader, const std::string& pageFile,
                                                   const std::string& pageUrl, const std::string& contentType,
                                                   const std::atomic<bool>* cancelled = nullptr);

} // namespace exchange
