#pragma once
// The page preview without its window: the page as the current settings build it, with the body
// tag changed so that the preview cannot be copied.
#include "publish/GenrePage.h"
#include "publish/TopPage.h"

#include <optional>
#include <string>

namespace publish {

constexpr const char* kSuppressionAttributes =
    " onContextMenu=\"return false;\" onDrag=\"return false;\" onSelectStart=\"return false;\">";

// True when the first "<body" (any letter case) has its ">" before the next "<".
bool bodyTagCheck(std::string_view text);
// The body tag's ">" replaced by the suppression attributes followed by extra; the text must pass
// bodyTagCheck.
std::string suppressCopying(std::string_view text, std::string_view extra = {});

struct PreviewResult {
    std::string page;                    // empty when nothing is to be shown
    std::optional<BuildMessage> message; // the warning to show, if any
};

// The multi-page preview: the first published genre's page, with the credit line at the top.
PreviewResult multiPagePreview(GenrePageBuilder& builder, const std::string& folder);
// The one-page preview: the whole collection.
PreviewResult onePagePreview(TopPageBuilder& builder);

} // namespace publish
