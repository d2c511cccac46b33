/*
 * Reads, adds and edits the rows of the current mode's genre table. loadGenreRows lists the rows
 * by Sort for the editor. addGenre appends a row under the next free GenreID. commitGenreEdit
 * writes one edited cell after trimming it and comparing it with the text the cell held when
 * editing began. It also checks that the genre still exists. In one-page mode addGenre leaves out
 * HtmlName and commitGenreEdit ignores page-name edits.
 */
#include "sites/GenreRules.h"

#include "core/Numeric.h"
#include "core/Schema.h"
#include "core/TextCodec.h"

namespace sites {

// find_first_of gives npos only when none of the three characters occurs. So "News" passes and
// "a_b" is refused.
bool genreNameAllowed(const std::string& name) { return name.find_first_of("_<>") == std::string::npos; }

std::vector<GenreRow> loadGenreRows(core::Database& db, const core::ModeContext& mode) {
    std::vector<GenreRow> rows;
    auto st = db.prepare("SELECT * FROM " + mode.genreTable + " ORDER BY Sort");
    // Columns are found by name, so the order from SELECT * does not matter. A negative index for
    // HtmlName is read as an absent column and gives an empty htmlName.
    const int id = st.columnIndex("GenreID"), name = st.columnIndex("GenreName"), html = st.columnIndex("HtmlName"),
              sort = st.columnIndex("Sort");
    while (st.step())
        rows.push_back({st.integer(id), st.text(name), html >= 0 ? st.text(html) : std::string(), st.text(sort)});
    return rows;
}

long long addGenre(core::Database& db, const core::ModeContext& mode, const std::string& name) {
    const long long id = core::nextFreeId(db, mode.genreTable, "GenreID");
    // The name is cut to the genre name column size, the same fit commitGenreEdit applies to name
    // edits.
    auto st = db.prepare(mode.onePage()
                             ? "INSERT INTO " + mode.genreTable + " (GenreID, GenreName, Sort) VALUES (?1, ?2, 5000)"
                             : "INSERT INTO " + mode.genreTable + " (GenreID, GenreName, HtmlName, Sort) VALUES (?1, ?2, '', 5000)");
    st.bind(1, id).bind(2, core::fitColumn(name, core::kGenreNameSize)).run();
    return id;
}

EditOutcome commitGenreEdit(core::Database& db, const core::ModeContext& mode, long long genreId, int column,
                            const std::string& boxText, const std::string& textAtStart) {
    std::string text = core::trimSpaces(boxText);
    if (column == 1) text = core::fitColumn(text, core::kGenreNameSize);
    // Only a name is fitted before this comparison, so a name typed past the limit can come out
    // equal to the start text. An equal text returns Unchanged without touching the database.
    if (text == textAtStart) return {};
    {
        auto exists = db.prepare("SELECT 1 FROM " + mode.genreTable + " WHERE GenreID = ?1");
        exists.bind(1, genreId);
        // A genre deleted meanwhile ends as Unchanged rather than as a refusal.
        if (!exists.step()) return {};
    }
    const std::string& G = mode.genreTable;
    switch (column) {
    case 1:
        if (!genreNameAllowed(text)) return {EditOutcome::Kind::Refused, "使用できない文字", "ページ名に　_<>　は使用できません。"};
        // An empty name passes the character check but is not written, and the outcome is still
        // Stored.
        if (!text.empty()) db.prepare("UPDATE " + G + " SET GenreName = ?2 WHERE GenreID = ?1").bind(1, genreId).bind(2, text).run();
        break;
    case 2: {
        if (mode.onePage()) return {};
        // The duplicate lookup uses the lower-cased text, but the UPDATE writes the text as typed.
        // When the only holder of that name is this genre, nothing is written and Stored is
        // returned. An empty text skips the lookup and clears the column.
        const std::string lower = core::toLowerAscii(text);
        if (!lower.empty()) {
            auto dup = db.prepare("SELECT GenreID FROM " + G + " WHERE HtmlName = ?1");
            dup.bind(1, lower);
            if (dup.step()) {
                if (dup.integer(0) != genreId) return {EditOutcome::Kind::Refused, "", "重複するファイル名は使用できません。\n" + lower};
                return {EditOutcome::Kind::Stored, {}, {}};
            }
        }
        db.prepare("UPDATE " + G + " SET HtmlName = ?2 WHERE GenreID = ?1").bind(1, genreId).bind(2, text).run();
        break;
    }
    case 3: {
        auto n = core::numericToInt32(text);
        // Text that numericToInt32 cannot turn into a 32-bit value is refused with a warning.
        if (!n) return {EditOutcome::Kind::Refused, "入力エラー", "SortNoは数字で指定してください。"};
        db.prepare("UPDATE " + G + " SET Sort = ?2 WHERE GenreID = ?1").bind(1, genreId).bind(2, *n).run();
        break;
    }
    default: return {};
    }
    return {EditOutcome::Kind::Stored, {}, {}};
}

} // namespace sites
