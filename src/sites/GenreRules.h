#pragma once
// Rules of the genre editor: adding a genre and committing an edited cell.
#include "core/Database.h"
#include "core/ModeContext.h"

#include <optional>
#include <string>
#include <vector>

namespace sites {

// A genre name never holds "_", "<" or ">" (the genre entry "name_id" depends on it).
bool genreNameAllowed(const std::string& name);

struct GenreRow {
    long long id = 0;
    std::string name, htmlName, sort; // empty where the column holds no value
};
std::vector<GenreRow> loadGenreRows(core::Database& db, const core::ModeContext& mode);

// Adds a genre with the next free ID and sort 5000; returns its ID.
long long addGenre(core::Database& db, const core::ModeContext& mode, const std::string& name);

// What committing an edit ends in: nothing to do, stored, or refused with a warning.
struct EditOutcome {
    enum class Kind { Unchanged, Stored, Refused } kind = Kind::Unchanged;
    std::string title; // of the warning; empty means the program's title
    std::string text;
};

// column: 1 name, 2 page file name (multi-page only), 3 sort number.
EditOutcome commitGenreEdit(core::Database& db, const core::ModeContext& mode, long long genreId, int column,
                            const std::string& boxText, const std::string& textAtStart);

} // namespace sites
