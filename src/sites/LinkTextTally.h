#pragma once
#include "core/Database.h"
#include "core/ModeContext.h"

#include <string>
#include <vector>

namespace sites {

struct TallyRow {
    std::string linkText;
    long long count = 0;
    bool banner = false; // a banner link text ("#B_…"): shown light yellow
};

// The rows of the current mode's link-text query, most frequent first, then by text.
std::vector<TallyRow> linkTextTally(core::Database& db, const core::ModeContext& mode);

} // namespace sites
