#pragma once
// Rules of the bulk-change dialog: what its three "変更" buttons check, ask and write.
#include "core/Database.h"
#include "core/ModeContext.h"

#include <optional>
#include <string>
#include <vector>

namespace sites {

// Each state pair: 0 leave alone, 1 the first option (on), 2 the second (off).
struct StateChoice {
    int view = 0, sinsei = 0, checked = 0;
};
std::string stateConfirmText(const StateChoice& c);
std::string genreConfirmText(const std::string& genreName);

// Sort renumbering: nullopt when valid, else the warning text (title "ソート").
struct SortPlan {
    long long start = 0, interval = 0;
};
std::optional<std::string> validateSortPlan(const std::string& start, const std::string& interval, SortPlan& plan);
std::string sortConfirmText(const SortPlan& plan);

// Each returns how many sites existed and were changed; missing sites are skipped.
int moveSitesToGenre(core::Database& db, const core::ModeContext& mode, const std::vector<long long>& ids, long long genreId);
int setSiteStates(core::Database& db, const core::ModeContext& mode, const std::vector<long long>& ids, const StateChoice& c);
int renumberSites(core::Database& db, const core::ModeContext& mode, const std::vector<long long>& ids, const SortPlan& plan);

} // namespace sites
