/*
 * Turns page bytes, held in memory or read from a file, into a parsed html::Document. The charset
 * is chosen from the bytes and the Content-Type, the text is decoded to UTF-8 and parsed against
 * the page address. loadPageFile only reads the file and hands its bytes to loadPage, so both
 * return null in the same cases.
 */
#include "fetch/PageLoad.h"

#include "core/TextCodec.h"
#include "fetch/Charset.h"

#include <chrono>
#include <new>

namespace fetch {

std::unique_ptr<html::Document> loadPage(std::string bytes, const std::string& pageUrl,
                                         std::string_view contentType, int limitSeconds) {
    if (bytes.empty()) return nullptr;
    const auto start = std::chrono::steady_clock::now();
    try {
        std::string text = decodeToUtf8(bytes, choosePageCharset(bytes, contentType));
        // Swapping with an empty string gives back the buffer's memory, which clear() need not do.
        std::string().swap(bytes);
        auto doc = std::make_unique<html::Document>(std::move(text), pageUrl);
        // The parse cannot be interrupted; a page that took longer than the limit counts as a page
        // that never completed.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(limitSeconds)) return nullptr;
        if (doc->isEmpty()) return nullptr;
        return doc;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<html::Document> loadPageFile(const std::string& path, const std::string& pageUrl,
                                             std::string_view contentType, int limitSeconds) {
    auto bytes = core::readFileBytes(path);
    if (!bytes) return nullptr;
    return loadPage(std::move(*bytes), pageUrl, contentType, limitSeconds);
}

} // namespace fetch
