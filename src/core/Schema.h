#pragma once
#include "core/Database.h"

#include <optional>
#include <string>
#include <string_view>

namespace core {

// The special genres, present in both genre tables.
constexpr int kGenreRejected = 1; // "ダメサイト"
constexpr int kGenreOnHold = 2;   // "保留"

// Sizes of the sized text columns. They count characters as the designed-for engine (and Qt's
// QLineEdit::maxLength) do, in UTF-16 units: a character outside the Basic Multilingual Plane
// takes two. SQLite would store any length, so every writer fits its text first.
constexpr size_t kSiteNameSize = 255;
constexpr size_t kLinkTextSize = 255;
constexpr size_t kGenreNameSize = 50;

// The longest beginning of a UTF-8 text that fits a column of that size; a character is never cut
// in two. Over-long text arriving from files, pages and the clipboard is cut rather than refused,
// so that the rest of the row is not lost with it.
std::string fitColumn(std::string_view utf8, size_t size);

// Creates the multi-page objects of a new template database: TGenreMaster with the two special
// genres, TSiteMaster and QLinkRefText. Objects that already exist are left alone.
void createMultiPageObjects(Database& db);

// The check run at every start: adds SinseiDateTime, and the one-page tables and query with the
// special one-page genres when TopGenreMaster is created. Existing objects are not inspected.
void runSchemaCheck(Database& db);

// The ID proposed for a new row: walking the values ascending, the first value v that does not
// continue 1, 2, 3, ... gives v - 1; else the largest + 1; 1 for an empty table. Computed inside
// the engine, without reading every row.
int nextFreeId(Database& db, std::string_view table, std::string_view column);

// Next free IDs for a run of inserts (an import): the same results as nextFreeId after each
// insert, without walking the table again for every row. Tell it every ID that was stored.
class IdAllocator {
public:
    IdAllocator(Database& db, std::string_view table, std::string_view column);
    int peek() const;
    void taken(int id);

private:
    Database* m_db;
    std::string m_table, m_column;
    long long m_runEnd = 0;                // last value of the run 1, 2, 3, ... (0 when none)
    std::optional<long long> m_nextBreak;  // the first value after the run, when there is one
};

} // namespace core
