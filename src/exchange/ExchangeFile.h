#pragma once
// The exchange file (*.krs, "KR形式") and the import of its site blocks into a genre.
#include "core/Database.h"
#include "core/ModeContext.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace exchange {

struct ExportSite {
    std::string name, url, linkRef, comment, banner;
};

std::string memoLine(const std::string& memo);
// One site line; withComment in the multi-page collection. Values are written as they are.
std::string siteLine(const ExportSite& site, bool withComment);

// The path an export writes to: a name typed without a suffix gets ".krs", the suffix the import's
// file box looks for.
std::string exchangeFilePath(std::string path);

// Reads the site IDs' rows from the current site table (missing ones skipped) and writes the
// whole file in CP932 with CR LF. False when the file cannot be written.
bool writeExchangeFile(const std::string& path, const std::string& memo, core::Database& db,
                       const core::ModeContext& mode, const std::vector<long long>& linkIds);

// The file's text: its bytes decoded (CP932, or UTF-8 when the file plainly is UTF-8) and its lines
// joined without separators.
std::optional<std::string> readJoinedExchangeText(const std::string& path);

// The text after each "[+SiD+]" up to the next "[+/SiD+]"; an unmatched opening ends the collection.
std::vector<std::string> collectBlocks(const std::string& joined);

struct ImportedSite {
    std::string name, url, linkRef, comment;
};
ImportedSite readBlock(const std::string& block);

// The questions an import asks on the way; each returns true for Yes.
struct ImportQuestions {
    std::function<bool(const std::string& title, const std::string& text)> overwrite;
    std::function<bool(const std::string& title, const std::string& text)> move;
    // Called now and then so that a window can stay responsive.
    std::function<void(size_t done, size_t total)> progress;
};

struct ImportCounts {
    size_t blocks = 0, added = 0, overwritten = 0, ignored = 0;
};

// Imports the blocks into the genre of genreEntry ("name_id").
ImportCounts importBlocks(core::Database& db, const core::ModeContext& mode, const std::vector<std::string>& blocks,
                          const std::string& genreEntry, const ImportQuestions& questions);

// Texts of the import's boxes.
std::string importConfirmText(const std::string& memo, size_t blocks, const std::string& genreEntry);
std::string importSummaryText(const std::string& memo, const ImportCounts& counts);

} // namespace exchange
