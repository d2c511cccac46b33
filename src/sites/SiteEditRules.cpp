/*
 * Holds the site editor's save rules and the texts of its notices. saveSiteForm first validates
 * the form and replaces tilde escapes. Then, inside a write transaction, it confirms that a loaded
 * row is unchanged and picks the ID of a new record. It applies the duplicate rule, inserts or
 * updates the row, and reads the stored row back into EditedSite. The duplicate-check button uses
 * duplicateCheckRefusal and then duplicateCheckReport. readPastedSite pulls the tagged fields out
 * of clipboard text.
 */
#include "sites/SiteEditRules.h"

#include "core/Numeric.h"
#include "core/Pattern.h"
#include "core/Schema.h"
#include "core/TagValue.h"
#include "core/TextCodec.h"

#include <limits>

namespace sites {
namespace {

SiteNotice refused(std::string text) {
    return {SiteNotice::Icon::Warning, "登録できません。", std::move(text)};
}

// Callers pass two or more matches, and the text reports one fewer than the count. For example, 3
// matches give 2.
std::string multipleDuplicates(size_t count) {
    return std::to_string(count - 1) + "件の重複するURLがありました。";
}

std::string sameUrlStored(int id) {
    return "No:" + std::to_string(id) + " で既に同じURLが登録されています。";
}

} // namespace

// The first failing check wins, in the order name, URL, genre entry, sort number. A name or URL of
// spaces only counts as missing. A genre entry passes only when genreIdOfEntry finds a number
// after its "_".
std::optional<SiteNotice> validateSiteForm(const SiteForm& form) {
    if (core::trimSpaces(form.siteName).empty()) return refused("必須項目の未入力　=>　サイト名");
    if (core::trimSpaces(form.siteUrl).empty()) return refused("必須項目の未入力　=>　サイトURL");
    if (!form.genreEntry || !genreIdOfEntry(*form.genreEntry))
        return refused("ジャンルが指定されていません。");
    // The column holds a 32-bit integer: a number that cannot become one is refused like text.
    if (!core::numericToInt32(form.sortText)) return refused("並び順　は、数字で指定してください。");
    return std::nullopt;
}

// The scan consumes three characters per match. So "%7E7E" becomes "~7E", and a trailing "%7" is
// kept as it is.
std::string replaceTildeEscapes(std::string_view url) {
    std::string out;
    out.reserve(url.size());
    for (size_t i = 0; i < url.size();) {
        if (url.substr(i, 3) == "%7E" || url.substr(i, 3) == "%7e") {
            out += '~';
            i += 3;
        } else {
            out += url[i++];
        }
    }
    return out;
}

// A single match is a duplicate only when it belongs to another record. Two or more matches are an
// error whatever their IDs, even when one of them is the record's own. No matches let the save go
// on.
std::optional<SiteNotice> duplicateRuleOnSave(const std::vector<UrlMatch>& matches, int linkId,
                                              const std::string& url) {
    if (url == "none") return std::nullopt;
    if (matches.size() == 1 && matches[0].linkId != linkId)
        return SiteNotice{SiteNotice::Icon::Warning, "重複しています。", sameUrlStored(matches[0].linkId)};
    if (matches.size() >= 2)
        return SiteNotice{SiteNotice::Icon::Error, "複数の重複", multipleDuplicates(matches.size())};
    return std::nullopt;
}

std::optional<SiteNotice> duplicateCheckRefusal(const std::string& url) {
    // Only a URL that patternMatch finds to start with "http" is checked. An empty URL gets the
    // warning.
    if (core::patternMatch(url, "http*")) return std::nullopt;
    return SiteNotice{SiteNotice::Icon::Warning, "重複チェック", "サイトURLを入力してください。"};
}

// The cases are tested in order: nothing found, several found, then one found. The single match is
// reported as the record itself when its ID equals linkId, otherwise with that site's genre and
// name.
SiteNotice duplicateCheckReport(const std::vector<UrlMatch>& matches, int linkId, const std::string& url) {
    if (matches.empty()) return {SiteNotice::Icon::None, "", "重複サイトは見つかりませんでした。"};
    if (matches.size() >= 2)
        return {SiteNotice::Icon::Error, "複数の重複", multipleDuplicates(matches.size())};
    const UrlMatch& m = matches[0];
    if (m.linkId == linkId)
        return {SiteNotice::Icon::Information, "重複していません。",
                url + "\n\nこのURLが登録されているのは、現在編集中のサイトデータのみです。"};
    return {SiteNotice::Icon::Warning, "重複しています。",
            sameUrlStored(m.linkId) + "\n\nジャンルID：" + m.genreId + "\nサイト名：" + m.siteName};
}

int EditedSite::ownId() const {
    // No stored LinkID is this small: a new record matches no row.
    return loaded ? loaded->linkId : std::numeric_limits<int>::min();
}

namespace {

// A row that differs from the one shown in any of these was edited, or replaced by another site,
// meanwhile. The link text is left out (the checks write it while the editor is open), and so is
// the request time, which the save takes from the row as stored.
bool sameRowAsShown(const SiteRecord& stored, const SiteRecord& shown) {
    return stored.linkId == shown.linkId && stored.genreId == shown.genreId && stored.siteName == shown.siteName &&
           stored.siteUrl == shown.siteUrl && stored.linkRef == shown.linkRef && stored.bannerUrl == shown.bannerUrl &&
           stored.comment == shown.comment && stored.sort == shown.sort && stored.view == shown.view &&
           stored.sinsei == shown.sinsei && stored.checked == shown.checked;
}

// The check of the row and the write go in one transaction, so that no other connection stores a
// row in between.
class WriteTransaction {
  public:
    // The object ends only a transaction it began itself. Inside an outer transaction m_own is
    // false, so both commit and rollback are left to the outer code.
    explicit WriteTransaction(core::Database& db) : m_db(db), m_own(!db.inTransaction()) {
        if (m_own) m_db.exec("BEGIN IMMEDIATE");
    }
    ~WriteTransaction() {
        // Reaching the destructor without commit, by an early return or an exception, rolls back.
        // Errors from that rollback are swallowed so the destructor never throws.
        if (m_own && m_db.inTransaction()) {
            try {
                m_db.exec("ROLLBACK");
            } catch (...) {
            }
        }
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void commit() {
        if (m_own) m_db.exec("COMMIT");
    }

  private:
    core::Database& m_db;
    bool m_own;
};

} // namespace

bool stillTheLoadedRow(core::Database& db, const core::ModeContext& mode, const EditedSite& site) {
    if (!site.loaded) return false;
    // The row is read fresh by the loaded ID, so a deleted row gives nullopt and false.
    const std::optional<SiteRecord> stored = loadSiteRecord(db, mode, site.loaded->linkId);
    return stored && sameRowAsShown(*stored, *site.loaded);
}

SaveOutcome saveSiteForm(core::Database& db, const core::ModeContext& mode, EditedSite& site, SiteForm& form,
                         const std::string& nowIso) {
    if (auto n = validateSiteForm(form)) return {false, n};
    form.siteUrl = replaceTildeEscapes(form.siteUrl);
    form.linkRef = replaceTildeEscapes(form.linkRef);

    // From here on, every early return goes out through the destructor's rollback.
    WriteTransaction transaction(db);
    int linkId = site.shownId;
    std::optional<std::string> storedRequestTime;
    if (site.loaded) {
        if (!stillTheLoadedRow(db, mode, site)) return {false, rowGoneQuestion(site.loaded->linkId), true};
        // The stored request time is kept so that saving an already requested site again does not
        // move its date to nowIso.
        storedRequestTime = loadSiteRecord(db, mode, linkId)->sinseiDateTime;
    } else if (siteRecordExists(db, mode, linkId)) {
        // For example, shown ID 120 with sort "120", where 120 was taken meanwhile and 135 is the
        // next free ID, gives linkId 135 and sort "135". A sort of "50" would stay.
        linkId = core::nextFreeId(db, mode.siteTable, "LinkID");
        // The sort number given with the shown ID follows the ID, as a new record's does.
        if (core::numericToInt32(form.sortText) == site.shownId) form.sortText = std::to_string(linkId);
    }
    // A new record's linkId is free here: every stored match is another site.
    if (auto n = duplicateRuleOnSave(findSitesByUrl(db, mode, form.siteUrl), linkId, form.siteUrl))
        return {false, n};

    SiteRecord r;
    r.linkId = linkId;
    // validateSiteForm has already refused a missing genre entry or a non-numeric sort, which is
    // why both dereferences hold here.
    r.genreId = genreIdOfEntry(*form.genreEntry);
    r.siteUrl = form.siteUrl;
    r.siteName = form.siteName;
    if (!mode.onePage()) r.comment = form.comment;
    r.linkRef = form.linkRef;
    r.bannerUrl = form.bannerUrl;
    r.sort = *core::numericToInt32(form.sortText);
    r.view = form.view;
    r.checked = form.checked;
    r.linkText = form.linkText;
    r.sinsei = form.sinsei;
    // The stored time takes precedence over nowIso. With sinsei off, the field keeps the default
    // of a fresh SiteRecord.
    if (form.sinsei)
        r.sinseiDateTime = storedRequestTime ? storedRequestTime : std::optional(nowIso);
    if (site.loaded)
        updateSiteRecord(db, mode, r);
    else
        insertSiteRecord(db, mode, r);
    // The row is read back before commit, so site.loaded holds what this transaction wrote. site
    // is changed only after commit returns.
    std::optional<SiteRecord> stored = loadSiteRecord(db, mode, linkId);
    transaction.commit();
    site.shownId = linkId;
    site.loaded = stored;
    return {true, std::nullopt};
}

SiteNotice rowGoneQuestion(int linkId) {
    return {SiteNotice::Icon::Warning, "保存の確認",
            "ID：" + std::to_string(linkId) +
                " のサイトデータは、表示した後に削除されたか、書き換えられています。\n\n"
                "［はい］を選ぶと、入力した内容を新しいサイトデータとして登録します。\n"
                "［いいえ］を選ぶと、保存しません。"};
}

std::string sortText(const SiteRecord& r) {
    // A record with no sort number shows an empty box.
    return r.sort ? std::to_string(*r.sort) : std::string();
}

PastedSite readPastedSite(std::string_view clipboardText) {
    // Only the site name is cut to its column size. The URL, link reference and comment are taken
    // as tagValue returns them.
    return {core::fitColumn(core::tagValue(clipboardText, "SN"), core::kSiteNameSize),
            core::tagValue(clipboardText, "SU"),
            core::tagValue(clipboardText, "LU"), core::tagValue(clipboardText, "CO")};
}

SiteNotice pasteNothingCopied() {
    return {SiteNotice::Icon::Warning, "データがコピーされていません。",
            "先に【コルヴェイン用データ】をコピーしてください。\n\n[+SiD+]　と　[+/"
            "SiD+]　に囲まれた範囲を【右クリック→コピー】"};
}

SiteNotice pasteOverwriteQuestion(int shownId) {
    return {
        SiteNotice::Icon::None, "上書き確認",
        "現在【ID = " + std::to_string(shownId) +
            "】が選択されています。\n\nOK を選択すると、現在のIDのデータが対象となります。\n\n"
            "新規データとして登録する場合は【キャンセル】を選択し、先に【新規作成】ボタンを押してください。"};
}

SiteNotice pasteReplaceQuestion(std::string_view label, std::string_view current, std::string_view value) {
    return {SiteNotice::Icon::None, "置換え確認",
            "【" + std::string(label) + "】には、既に文字が入っています。\n\n" + std::string(current) +
                "\n\nを\n\n" + std::string(value) + "\n\nに置き換えますか？"};
}

SiteNotice pasteDone() {
    return {SiteNotice::Icon::Information, "貼付け完了",
            "テキストボックスの文字を置き換えただけなので保存はされていません。\n\n【更新】ボタンを押して保存"
            "をしてください。"};
}

SiteNotice closeWhileProbing() {
    return {SiteNotice::Icon::Warning, "リンク元チェック中です。",
            "リンク元チェック中は、ウィンドウを閉じることができません。\n\n"
            "最大30秒以内に確認ができない場合は、自動的に戻りますのでしばらくお待ちください。"};
}

SiteNotice closeWithUnsavedChanges() {
    return {SiteNotice::Icon::None, "確認",
            "編集された箇所があります。\n保存せずに閉じてもよろしいですか？"};
}

} // namespace sites
