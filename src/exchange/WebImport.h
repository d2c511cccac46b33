#pragma once
// Import from web pages: the links of a page as a list of candidate sites, and their import into
// a genre (optionally with each page's description and title).
#include "core/Database.h"
#include "core/ModeContext.h"
#include "exchange/PageDescription.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace exchange {

// One `a` element of the browsed page, as the browser reports it.
struct PageLink {
    std::string href;           // absolute
    std::string text;           // rendered text
    std::string innerHtml;
    std::string firstChildName; // "IMG", "#text", ...
    std::string firstChildAlt;
    std::string firstChildSrc;  // absolute
};

struct ImportRow {
    bool excluded = false;
    bool banner = false;
    std::string name, url, bannerUrl;
};

// The page's base address: the address cut after the first "/" at or after its 10th character.
std::string importBaseAddress(const std::string& pageUrl);

// The list rows: links to the same site (when sameSiteOff) and addresses with "?" or "=" (when
// queryOff) are left out.
std::vector<ImportRow> importRows(const std::vector<PageLink>& links, const std::string& pageUrl, bool sameSiteOff,
                                  bool queryOff);

// True when a name looks like an address (only a-z, 0-9 and "/.?=&^~#%+_-" after lower-casing).
bool looksLikeAddress(const std::string& name);

// The description fetch: downloads the address into data/~ftpchk.html (removed afterwards) and
// takes the page's description as the comment and, when the name is blank, its title as the name.
// The page is read by the reader process (readPageDescription), never in this one. A page that
// cannot be fetched or read, or a fetch stopped by cancelled, leaves both unchanged.
void fetchDescription(const std::string& programFolder, const std::string& url, std::string& name,
                      std::string& comment, const std::atomic<bool>* cancelled = nullptr);

// The reader beside the worker the program runs.
std::string readerProgram(const std::string& programFolder);

struct WebImportProgress {
    std::function<void(size_t index, size_t total, const ImportRow& row)> row; // before each row
    std::function<bool()> stopped; // asked before each row: true ends the import there
};

// Imports the rows into genreId; returns the number of sites added.
size_t importWebRows(core::Database& db, const core::ModeContext& mode, const std::string& programFolder,
                     const std::vector<ImportRow>& rows, long long genreId, bool fetchDescriptions,
                     const WebImportProgress& progress = {},
                     const std::function<void(const std::string&, std::string&, std::string&)>& describe = {});

std::string webImportConfirmText(const std::string& genreEntry);
std::string webImportSummaryText(size_t rows, size_t added);

} // namespace exchange
