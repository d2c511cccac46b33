/*
 * Writes and reads the exchange file of site lines, and imports its site blocks into a genre of
 * the current site table. An export builds a memo line and one tagged line per stored LinkID, then
 * passes the text to core::writeTextFile. An import runs readJoinedExchangeText, collectBlocks and
 * readBlock in that order. importBlocks then matches each block against a DuplicateIndex that is
 * built once from the table. New blocks are inserted and added to that index, so later blocks of
 * the same file find them. A matched row may be overwritten or moved to the genre after a question
 * to the user, and the write batch is flushed before every question.
 */
#include "exchange/ExchangeFile.h"

#include "core/Numeric.h"
#include "core/Schema.h"
#include "core/TagValue.h"
#include "core/TextCodec.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

namespace exchange {

std::string memoLine(const std::string& memo) { return "\"[+ExMemo+]" + memo + "[+/ExMemo+]\""; }

// Tag order is fixed: SN, SU, LU, then the CO comment only when withComment, then BU, all inside
// SiD and one pair of double quotes. collectBlocks later takes the text between the SiD tags, and
// readBlock takes SN, SU, LU and CO from it.
std::string siteLine(const ExportSite& s, bool withComment) {
    std::string line = "\"[+SiD+][+SN+]" + s.name + "[+/SN+][+SU+]" + s.url + "[+/SU+][+LU+]" + s.linkRef + "[+/LU+]";
    if (withComment) line += "[+CO+]" + s.comment + "[+/CO+]";
    line += "[+BU+]" + s.banner + "[+/BU+][+/SiD+]\"";
    return line;
}

std::string exchangeFilePath(std::string path) {
    // find_last_of returns npos when there is no '/', and npos + 1 wraps to 0, so name is the
    // start of the last path component in both cases.
    const size_t name = path.find_last_of('/') + 1; // 0 when there is no folder
    const size_t dot = path.find_last_of('.');
    // A suffix is added when there is no dot, when the last dot belongs to a folder, or when the
    // name ends in a dot. So "out/list" and "a.b/list" get ".krs" and "list." becomes "list..krs",
    // while "list.txt" stays as it is.
    if (dot == std::string::npos || dot < name || dot + 1 == path.size()) path += ".krs";
    return path;
}

bool writeExchangeFile(const std::string& path, const std::string& memo, core::Database& db,
                       const core::ModeContext& mode, const std::vector<long long>& linkIds) {
    std::string text = memoLine(memo) + "\n";
    // One statement serves every ID: it is reset and rebound on each turn, and an ID with no row
    // (step false) is skipped rather than failing the export.
    auto st = db.prepare("SELECT * FROM " + mode.siteTable + " WHERE LinkID = ?1");
    const int name = st.columnIndex("SiteName"), url = st.columnIndex("SiteURL"), ref = st.columnIndex("LinkRef"),
              comment = st.columnIndex("Comment"), banner = st.columnIndex("BannerURL");
    for (long long id : linkIds) {
        st.reset();
        st.bind(1, id);
        if (!st.step()) continue;
        // The Comment column may be absent from this table (columnIndex below zero), and then the
        // comment is empty; a one-page mode does not write it anyway.
        ExportSite s{st.text(name), st.text(url), st.text(ref), comment >= 0 ? st.text(comment) : std::string(),
                     st.text(banner)};
        text += siteLine(s, !mode.onePage()) + "\n";
    }
    return core::writeTextFile(path, text);
}

namespace {

// True only when every byte fits the UTF-8 lead and continuation pattern, in sequences of one to
// four bytes with none cut off at the end, and at least one sequence is longer than one byte. Pure
// ASCII gives false, so it takes the CP932 path.
bool isUtf8WithMultibyte(const std::string& b) {
    bool multibyte = false;
    for (size_t i = 0; i < b.size();) {
        unsigned char c = static_cast<unsigned char>(b[i]);
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > b.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(b[i + k]) & 0xC0) != 0x80) return false;
        if (n > 1) multibyte = true;
        i += n;
    }
    return multibyte;
}

} // namespace

std::optional<std::string> readJoinedExchangeText(const std::string& path) {
    auto bytes = core::readFileBytes(path);
    if (!bytes) return std::nullopt;
    std::string text;
    // A UTF-8 byte order mark decides first: its three bytes are dropped and the rest is taken as
    // UTF-8 without the pattern check.
    if (bytes->rfind("\xEF\xBB\xBF", 0) == 0)
        text = bytes->substr(3);
    else if (isUtf8WithMultibyte(*bytes)) // a file saved by a UTF-8 editor: take it as it is
        text = std::move(*bytes);
    else
        text = core::fromCp932(*bytes);
    // Every CR and LF is removed, not replaced by anything, so a block broken over several lines
    // reads as one run and its tags are found across the former breaks.
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
    return text;
}

std::vector<std::string> collectBlocks(const std::string& joined) {
    static const std::string open = "[+SiD+]", close = "[+/SiD+]";
    std::vector<std::string> blocks;
    size_t pos = 0;
    while (true) {
        size_t b = joined.find(open, pos);
        if (b == std::string::npos) break;
        b += open.size();
        size_t e = joined.find(close, b);
        if (e == std::string::npos) break;
        blocks.push_back(joined.substr(b, e - b));
        // The search resumes at the closing tag, so an opening tag inside an unclosed block
        // becomes part of the next block found: "[+SiD+]a[+SiD+]b[+/SiD+]" yields one block,
        // "a[+SiD+]b".
        pos = e;
    }
    return blocks;
}

// Only SN, SU, LU and CO are read; the BU banner of a site line is not used on import.
ImportedSite readBlock(const std::string& block) {
    return {core::tagValue(block, "SN"), core::tagValue(block, "SU"), core::tagValue(block, "LU"),
            core::tagValue(block, "CO")};
}

namespace {

// The stored sites, held in memory for the duplicate search: the search runs once per block, and a
// scan of every row per block would make large imports crawl. Natural order = ascending LinkID.
class DuplicateIndex {
public:
    // Rows are loaded in LinkID order, so the stored rows' positions ascend with LinkID. breathe
    // runs every 512 rows so that loading a large table keeps the window responsive.
    DuplicateIndex(core::Database& db, const std::string& table, const std::function<void()>& breathe) {
        auto st = db.prepare("SELECT LinkID, SiteURL, SiteName FROM " + table + " ORDER BY LinkID");
        for (size_t n = 1; st.step(); ++n) {
            add(st.integer(0), st.optText(1), st.optText(2));
            if (n % 512 == 0) breathe();
        }
    }

    void add(long long id, const std::optional<std::string>& url, const std::optional<std::string>& name) {
        // A row's index is its position in m_ids. m_urls and m_nameOf use the same positions, so
        // the three vectors grow together and only at their ends.
        size_t index = m_ids.size();
        m_ids.push_back(id);
        m_urls.push_back(url ? std::optional<std::string>(core::jetFold(*url)) : std::nullopt);
        if (url) {
            const std::string& u = *m_urls.back();
            // Each three-byte piece of the folded address maps to the rows that hold it; a null
            // address, or one under three bytes, gets no entries. Indexes only grow here, so
            // checking the list's back is enough to skip a piece that repeats in the same address:
            // "aaaa" adds its row once under "aaa".
            for (size_t i = 0; i + 3 <= u.size(); ++i) {
                auto& list = m_trigrams[u.substr(i, 3)];
                if (list.empty() || list.back() != index) list.push_back(index);
            }
        }
        m_nameOf.push_back(name ? std::optional<std::string>(core::jetFold(*name)) : std::nullopt);
        if (name) m_names[*m_nameOf.back()].push_back(index); // rows arrive in natural order
    }

    // An overwrite changes only the fields given; the others keep their stored value (also a null).
    void rename(size_t index, const std::optional<std::string>& newUrl,
                const std::optional<std::string>& newName) {
        if (newUrl) {
            // Stale trigram entries of the old address stay: every candidate is re-verified.
            m_urls[index] = core::jetFold(*newUrl);
            const std::string& u = *m_urls[index];
            for (size_t i = 0; i + 3 <= u.size(); ++i) {
                auto& list = m_trigrams[u.substr(i, 3)];
                // Inserting at upper_bound keeps every list ascending, which find relies on to
                // stop at its first verified hit.
                if (std::find(list.begin(), list.end(), index) == list.end()) {
                    list.insert(std::upper_bound(list.begin(), list.end(), index), index);
                }
            }
        }
        if (newName) {
            // The old name must stop finding this row, and the new one must find it ahead of any later row.
            if (m_nameOf[index]) {
                auto& old = m_names[*m_nameOf[index]];
                old.erase(std::remove(old.begin(), old.end(), index), old.end());
            }
            m_nameOf[index] = core::jetFold(*newName);
            auto& list = m_names[*m_nameOf[index]];
            if (std::find(list.begin(), list.end(), index) == list.end()) {
                list.insert(std::upper_bound(list.begin(), list.end(), index), index);
            }
        }
    }

    // The first stored row whose address contains url or whose name equals name.
    std::optional<size_t> find(const std::string& url, const std::string& name) const {
        // The query is folded the same way as the stored values, so both sides compare in the same
        // form.
        const std::string fu = core::jetFold(url);
        std::optional<size_t> best;
        const std::string fn = core::jetFold(name);
        // The name list is ascending, so its first entry whose current folded name still equals fn
        // is the earliest name match. That match becomes the bound for the address search.
        if (auto it = m_names.find(fn); it != m_names.end()) {
            for (size_t i : it->second)
                if (m_nameOf[i] == fn) {
                    best = i;
                    break;
                }
        }
        auto consider = [&](size_t i) {
            // Only rows earlier than the current best can replace it. Candidate lists are
            // ascending, so the first verified hit is the earliest address match and each scan
            // stops there.
            if (best && i >= *best) return false;
            if (m_urls[i] && m_urls[i]->find(fu) != std::string::npos) {
                best = i;
                return true;
            }
            return false;
        };
        // An empty address is no address: as a pattern "**" it would match every stored address and
        // make an unrelated site the block's duplicate.
        if (fu.empty()) return best;
        // An address of one or two bytes has no trigram to look up, so every row is checked.
        if (fu.size() < 3) {
            for (size_t i = 0; i < m_ids.size(); ++i)
                if (consider(i)) break;
            return best;
        }
        // Any stored address that contains fu also contains each of fu's trigrams, so it appears
        // in every one of their lists, and scanning the shortest list is enough. For "abcd", the
        // lists of "abc" and "bcd" are looked up and only the shorter one is verified.
        const std::vector<size_t>* rarest = nullptr;
        for (size_t i = 0; i + 3 <= fu.size(); ++i) {
            auto it = m_trigrams.find(fu.substr(i, 3));
            if (it == m_trigrams.end()) return best; // no stored address holds this piece
            if (!rarest || it->second.size() < rarest->size()) rarest = &it->second;
        }
        for (size_t i : *rarest)
            if (consider(i)) break;
        return best;
    }

    long long id(size_t index) const { return m_ids[index]; }

private:
    std::vector<long long> m_ids;
    std::vector<std::optional<std::string>> m_urls;
    std::unordered_map<std::string, std::vector<size_t>> m_trigrams;
    std::vector<std::optional<std::string>> m_nameOf;             // each row's current name, folded
    std::unordered_map<std::string, std::vector<size_t>> m_names; // rows in natural order
};

// The question shows the imported value only for a field that differs; any other field shows a
// fixed no-change text instead.
std::string changedOrNot(bool differs, const std::string& value) { return differs ? value : "変更なし"; }

} // namespace

ImportCounts importBlocks(core::Database& db, const core::ModeContext& mode, const std::vector<std::string>& blocks,
                          const std::string& genreEntry, const ImportQuestions& questions) {
    ImportCounts counts;
    counts.blocks = blocks.size();
    // The genre ID is the text after the first '_': "Links_12" gives "12", genreId 12, and Sort
    // values from 12000 upward. Without a '_', find returns npos, npos + 1 is 0, and the whole
    // entry is taken; text that is not a number gives genre 0.
    const std::string genreText = genreEntry.substr(genreEntry.find('_') + 1);
    const long long genreId = core::numericToInt32(genreText).value_or(0);
    long long nextSort = genreId * 1000;
    const bool multi = !mode.onePage();
    const std::string& S = mode.siteTable;

    // Lets the window run its events at least every few tens of milliseconds of work.
    auto lastBreath = std::chrono::steady_clock::now();
    size_t done = 0;
    auto breathe = [&] {
        if (!questions.progress) return;
        if (std::chrono::steady_clock::now() - lastBreath < std::chrono::milliseconds(20)) return;
        questions.progress(done, blocks.size());
        lastBreath = std::chrono::steady_clock::now();
    };
    if (questions.progress) questions.progress(0, blocks.size());

    // Declared before the statements, so that they are finished when it commits at the end.
    core::WriteBatch batch(db);
    DuplicateIndex index(db, S, breathe);
    core::IdAllocator ids(db, S, "LinkID");
    // In one-page mode Comment is left out and ?5 is never bound. BannerURL always starts empty,
    // and Checked, View and Sinsei start at 0.
    auto insert = db.prepare(multi ? "INSERT INTO " + S +
                                         " (LinkID, GenreID, SiteURL, SiteName, Comment, LinkRef, BannerURL, Sort, Checked,"
                                         " View, Sinsei) VALUES (?1, ?2, ?3, ?4, ?5, ?6, '', ?7, 0, 0, 0)"
                                   : "INSERT INTO " + S +
                                         " (LinkID, GenreID, SiteURL, SiteName, LinkRef, BannerURL, Sort, Checked, View,"
                                         " Sinsei) VALUES (?1, ?2, ?3, ?4, ?6, '', ?7, 0, 0, 0)");
    auto read = db.prepare("SELECT * FROM " + S + " WHERE LinkID = ?1");
    const int cGenre = read.columnIndex("GenreID"), cName = read.columnIndex("SiteName"),
              cUrl = read.columnIndex("SiteURL"), cRef = read.columnIndex("LinkRef"),
              cComment = read.columnIndex("Comment"), cChecked = read.columnIndex("Checked"),
              cSinsei = read.columnIndex("Sinsei");

    for (size_t n = 0; n < blocks.size(); ++n) {
        done = n;
        breathe();
        batch.flushIfDue();
        ImportedSite site = readBlock(blocks[n]);
        // The name is cut to the column's size before the duplicate search, so each block is
        // compared in the form that would actually be stored.
        site.name = core::fitColumn(site.name, core::kSiteNameSize);
        auto match = index.find(site.url, site.name);
        if (!match) {
            // The ID is only peeked here; it is marked taken after the insert has run.
            int id = ids.peek();
            batch.beforeWrite();
            insert.reset();
            insert.bind(1, id).bind(2, genreId).bind(3, site.url).bind(4, site.name).bind(6, site.linkRef);
            insert.bind(7, nextSort++);
            if (multi) insert.bind(5, site.comment);
            insert.run();
            ids.taken(id);
            // Adding the new row lets a later block of the same file find it as a duplicate.
            index.add(id, site.url, site.name);
            ++counts.added;
            continue;
        }
        // Every match counts as ignored first, and only an accepted overwrite moves it to
        // overwritten. A match whose row can no longer be read stays ignored.
        ++counts.ignored;
        const long long linkId = index.id(*match);
        read.reset();
        read.bind(1, linkId);
        if (!read.step()) continue;
        const std::optional<long long> storedGenre = read.optInteger(cGenre);
        // A NULL Checked or Sinsei does not compare equal to 0, so such a row is treated as set.
        const bool checkedFalse = read.optInteger(cChecked) == 0LL;
        const bool sinseiFalse = read.optInteger(cSinsei) == 0LL;
        const bool rejected = storedGenre && *storedGenre < 2;
        const std::string storedName = read.text(cName), storedUrl = read.text(cUrl), storedRef = read.text(cRef);
        const std::string storedComment = cComment >= 0 ? read.text(cComment) : std::string();
        read.reset(); // no statement stays open while a question waits for the user
        // A stored row is offered for change only when its genre is below 2, or when neither
        // Checked nor Sinsei is set. Any other match is skipped without a question, and that
        // includes the genre move.
        if (!rejected && !(checkedFalse && sinseiFalse)) continue;

        // An empty imported value never counts as a difference, so it cannot blank a stored field.
        auto differs = [](const std::string& imported, const std::string& stored) {
            return !imported.empty() && imported != stored;
        };
        const bool dName = differs(site.name, storedName), dUrl = differs(site.url, storedUrl),
                   dRef = differs(site.linkRef, storedRef), dComment = multi && differs(site.comment, storedComment);
        if (dName || dUrl || dRef || dComment) {
            const std::string text = "【同じURL】または【同じサイト名】が既に登録されていました。\n"
                                     "現在のデータを、インポートデータで上書きしますか？\n\n【インポートデータ】\n\nサイト名：" +
                                     changedOrNot(dName, site.name) + "\n\nサイトURL：" + changedOrNot(dUrl, site.url) +
                                     "\n\nリンク元：" + changedOrNot(dRef, site.linkRef) + "\n\n紹介文：" +
                                     changedOrNot(dComment, site.comment);
            batch.flush(); // what the user answered before is stored before the next question
            if (questions.overwrite && questions.overwrite("重複がありました。", text)) {
                batch.beforeWrite();
                // Only differing fields change; untouched NULL columns stay NULL.
                auto fields = db.prepare("UPDATE " + S + " SET " + "SiteName = CASE WHEN ?2 THEN ?3 ELSE SiteName END, " +
                                         "SiteURL = CASE WHEN ?4 THEN ?5 ELSE SiteURL END, " +
                                         "LinkRef = CASE WHEN ?6 THEN ?7 ELSE LinkRef END" +
                                         std::string(multi ? ", Comment = CASE WHEN ?8 THEN ?9 ELSE Comment END" : "") +
                                         " WHERE LinkID = ?1");
                // The flags ?2, ?4, ?6 and ?8 choose, field by field, between the imported value
                // and the stored one.
                fields.bind(1, linkId).bind(2, dName ? 1 : 0).bind(3, site.name).bind(4, dUrl ? 1 : 0).bind(5, site.url);
                fields.bind(6, dRef ? 1 : 0).bind(7, site.linkRef);
                if (multi) fields.bind(8, dComment ? 1 : 0).bind(9, site.comment);
                fields.run();
                // The index follows the new address or name, so later blocks match the row by what
                // it now holds.
                if (dUrl || dName)
                    index.rename(*match, dUrl ? std::optional<std::string>(site.url) : std::nullopt,
                                 dName ? std::optional<std::string>(site.name) : std::nullopt);
                --counts.ignored;
                ++counts.overwritten;
            }
        }
        // The stored genre is compared as decimal text with the entry's text after '_'. A NULL
        // genre becomes "-1" and so differs from any other ID text.
        const std::string storedGenreText = storedGenre ? std::to_string(*storedGenre) : "-1";
        if (storedGenreText != genreText) {
            const std::string text = site.name + "\n\nこのサイトは、現在別のジャンルに登録されています。\n" + genreEntry +
                                     "\nに移動してもよろしいですか？\n\n登録されているジャンルID： " +
                                     (storedGenre ? std::to_string(*storedGenre) : std::string());
            batch.flush();
            // This question is asked whether or not the overwrite was accepted, and a No leaves
            // the genre as it was.
            if (questions.move && questions.move("ジャンルの移動", text)) {
                batch.beforeWrite();
                auto mv = db.prepare("UPDATE " + S + " SET GenreID = ?2 WHERE LinkID = ?1");
                mv.bind(1, linkId).bind(2, genreId).run();
            }
        }
    }
    // Stores the remaining writes before the last progress call reports all blocks done.
    batch.flush();
    if (questions.progress) questions.progress(blocks.size(), blocks.size());
    return counts;
}

std::string importConfirmText(const std::string& memo, size_t blocks, const std::string& genreEntry) {
    return memo + "\nのデータをインポートします。\n\n" + std::to_string(blocks) + "件のデータが登録されています。\n\n現在、【" +
           genreEntry + "】にインポートされるように設定されています。\n\n" + genreEntry +
           "　へのインポートを開始してもよろしいですか？";
}

// Every block is counted exactly once, as added, overwritten or ignored, so those three add up to
// blocks.
std::string importSummaryText(const std::string& memo, const ImportCounts& c) {
    return memo + "のインポートが完了しました。\n\nインポート対象　" + std::to_string(c.blocks) + "件中\n【新規追加】　" +
           std::to_string(c.added) + "件\n【重複確認ダイアログ（修正有無関係なく）】　" + std::to_string(c.overwritten) +
           "件\n【重複無視（申請・確認にチェック有り　or　変更なし）】　" + std::to_string(c.ignored) + "件\nでした。";
}

} // namespace exchange
