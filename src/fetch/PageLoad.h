#pragma once
// Page loading: the bytes of a downloaded page into an off-screen document. The page is decoded
// (see Charset.h) and parsed; no script runs and nothing the page refers to is fetched.
#include "html/Document.h"

#include <memory>
#include <string>
#include <string_view>

namespace fetch {

// A usable document, or null when the page is empty, cannot be read, or took longer than
// limitSeconds to load. pageUrl is the page's address after redirects (link targets resolve
// against it); contentType the HTTP header, empty for a local file.
// The bytes are released once decoded, so a large page is not held twice while it is parsed.
std::unique_ptr<html::Document> loadPage(std::string bytes, const std::string& pageUrl,
                                         std::string_view contentType, int limitSeconds = 20);
std::unique_ptr<html::Document> loadPageFile(const std::string& path, const std::string& pageUrl,
                                             std::string_view contentType, int limitSeconds = 20);

} // namespace fetch
