/*
 * Reads the current mode's link-text query into rows. rfind at position 0 tests only the "#B_"
 * prefix, so it marks a text as a banner only when the text begins that way.
 */
#include "sites/LinkTextTally.h"

namespace sites {

std::vector<TallyRow> linkTextTally(core::Database& db, const core::ModeContext& mode) {
    std::vector<TallyRow> rows;
    auto st = db.prepare("SELECT LinkText, cnt FROM " + mode.linkTextQuery);
    while (st.step()) {
        std::string text = st.text(0);
        bool banner = text.rfind("#B_", 0) == 0;
        rows.push_back({std::move(text), st.integer(1), banner});
    }
    return rows;
}

} // namespace sites
