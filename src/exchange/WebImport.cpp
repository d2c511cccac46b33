/*
 * Turns a browsed page's links into import rows and inserts them into a mode's site table,
 * optionally filling each row's name and comment from the linked page. importRows filters and
 * names links against the page's base address. importWebRows then skips blank, excluded and
 * already known addresses. For the rows it fetches, it calls either the given describe callback or
 * fetchDescription, which downloads to a temporary file in the program folder and leaves the parse
 * to the reader process. The progress stop is asked before each row and again after each fetch.
 */
#include "exchange/WebImport.h"

#include "core/ProgramFolder.h"
#include "core/Schema.h"
#include "core/Startup.h"
#include "core/TextCodec.h"
#include "fetch/PageDownload.h"
#include "fetch/PageLoad.h"
#include "worker/PageCheck.h"

#include <filesystem>

namespace exchange {

std::string importBaseAddress(const std::string& pageUrl) {
    const std::string url = core::trimSpaces(pageUrl);
    const size_t slash = url.size() >= 10 ? url.find('/', 9) : std::string::npos;
    return slash == std::string::npos ? url : url.substr(0, slash + 1);
}

std::vector<ImportRow> importRows(const std::vector<PageLink>& links, const std::string& pageUrl, bool sameSiteOff,
                                  bool queryOff) {
    const std::string base = importBaseAddress(pageUrl);
    std::vector<ImportRow> rows;
    for (const PageLink& l : links) {
        // A prefix test: the link starts with the base address.
        if (sameSiteOff && l.href.rfind(base, 0) == 0) continue;
        if (queryOff && l.href.find_first_of("?=") != std::string::npos) continue;
        ImportRow r;
        r.url = l.href;
        // Any img in the inner HTML makes a banner, but only an img that is the first child
        // supplies the name (its alt) and the banner address; otherwise the untrimmed link text is
        // the name.
        if (core::toLowerAscii(l.innerHtml).find("<img") != std::string::npos) {
            r.banner = true;
            if (core::toLowerAscii(l.firstChildName) == "img") {
                r.name = l.firstChildAlt;
                r.bannerUrl = l.firstChildSrc;
            } else {
                r.name = l.text;
            }
        } else {
            r.name = core::trimSpaces(l.text);
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

bool looksLikeAddress(const std::string& name) {
    static const std::string allowed = "abcdefghijklmnopqrstuvwxyz0123456789/.?=&^~#%+_-";
    const std::string lower = core::toLowerAscii(name);
    return !lower.empty() && lower.find_first_not_of(allowed) == std::string::npos;
}

void fetchDescription(const std::string& folder, const std::string& url, std::string& name, std::string& comment,
                      const std::atomic<bool>* cancelled) {
    const fetch::Download d = fetch::downloadPage(url);
    // An empty body or a cancel returns before any file is written, leaving name and comment as
    // they were.
    if (d.body.empty() || (cancelled && *cancelled)) return;
    const std::string file = core::inFolder(folder, "data/~ftpchk.html");
    if (!core::writeFileAtomic(file, d.body)) return;
    // A hostile page may take the parser minutes and gigabytes: the reader bears that, under the
    // limits of a check's worker, and this process stays as it was.
    const auto described = readPageDescription(readerProgram(folder), file, d.finalUrl.empty() ? url : d.finalUrl,
                                               d.contentType, cancelled);
    // The temporary page is removed whatever the reader answered.
    core::removeFile(file);
    if (!described) return;
    comment = described->description;
    // The description always replaces the comment; the title fills the name only when it is blank.
    if (core::trimSpaces(name).empty()) name = described->title;
}

std::string readerProgram(const std::string& folder) {
    // Installed beside the worker, wherever the worker the program runs is.
    return (std::filesystem::path(core::workerProgram(folder)).parent_path() / worker::kReaderName).string();
}

size_t importWebRows(core::Database& db, const core::ModeContext& mode, const std::string& folder,
                     const std::vector<ImportRow>& rows, long long genreId, bool fetchDescriptions,
                     const WebImportProgress& progress,
                     const std::function<void(const std::string&, std::string&, std::string&)>& describe) {
    const std::string& S = mode.siteTable;
    const bool multi = !mode.onePage();
    auto known = db.prepare("SELECT 1 FROM " + S + " WHERE SiteURL = ?1");
    // The Comment column and ?5 exist only in multi-page mode; LinkRef repeats the address (?3)
    // and Sort repeats the id (?1).
    auto insert = db.prepare(
        "INSERT INTO " + S + " (LinkID, GenreID, SiteURL, SiteName, " + (multi ? "Comment, " : "") +
        "LinkRef, LinkText, BannerURL, Sort, Checked, View, Sinsei) VALUES (?1, ?2, ?3, ?4, " + (multi ? "?5, " : "") +
        "?3, '', '', ?1, 0, 0, 0)");
    size_t added = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ImportRow& row = rows[i];
        if (progress.stopped && progress.stopped()) break;
        if (progress.row) progress.row(i, rows.size(), row);
        if (row.excluded || core::trimSpaces(row.url).empty()) continue;
        known.reset();
        known.bind(1, row.url);
        // An address already in the table skips the row without counting it as added.
        if (known.step()) continue;
        std::string name = core::trimSpaces(row.name), comment;
        if (fetchDescriptions) {
            bool fetchIt = true;
            // In one-page mode a real name is kept without a fetch, while an address-like name is
            // cleared so the page's title can take its place; multi-page mode fetches every row.
            if (!multi && !name.empty()) {
                if (looksLikeAddress(name))
                    name.clear();
                else
                    fetchIt = false;
            }
            if (fetchIt) {
                if (describe)
                    describe(row.url, name, comment);
                else
                    fetchDescription(folder, row.url, name, comment);
            }
            // A fetch cut short by the stop must not add its row without what it was to find.
            if (progress.stopped && progress.stopped()) break;
        }
        // Asked per row, since each insert takes the id the previous one used.
        const int id = core::nextFreeId(db, S, "LinkID");
        insert.reset();
        insert.bind(1, id).bind(2, genreId).bind(3, row.url);
        // A blank name is stored as NULL; any other is cut to the column's size.
        if (name.empty())
            insert.bindNull(4);
        else
            insert.bind(4, core::fitColumn(name, core::kSiteNameSize));
        if (multi) insert.bind(5, comment);
        insert.run();
        ++added;
    }
    return added;
}

std::string webImportConfirmText(const std::string& genreEntry) {
    return "リストに掲載されているサイトをインポートします。\n\n" + genreEntry +
           "\n↑このジャンルにデータが登録されます。\nよろしいですか？\n\n※赤色表示されている行は対象外です。\n"
           "※既に登録されているURLは無視します。\n※リンク元URLには、リンク先と同じURLをセットします。";
}

std::string webImportSummaryText(size_t rows, size_t added) {
    // The difference counts every row not added, so excluded, blank and rows after a stop appear
    // here too: 10 rows with 7 added reports 3.
    return std::to_string(rows) + "件中 " + std::to_string(added) + "件\nインポートが完了しました。\n\n" +
           std::to_string(rows - added) + " 件は、既に登録されているURLでした。";
}

} // namespace exchange
