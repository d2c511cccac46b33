#pragma once
// kr_linkmap.html: every visible site of the multi-page collection as plain text, genre by genre,
// for partners who come to check that they are listed.
#include "core/Database.h"

#include <string>

namespace publish {

constexpr const char* kLinkMapFileName = "kr_linkmap.html";

// The attribution closing the link map and heading the multi-page preview: one line linking the
// maker's site.
std::string creditLine();

std::string makeLinkMapTable(core::Database& db, int genreId);
std::string buildLinkMap(core::Database& db);

} // namespace publish
