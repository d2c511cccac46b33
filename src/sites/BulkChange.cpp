/*
 * Builds the confirmation texts for the three bulk changes on the selected site rows, and runs the
 * matching writes. The writes are setSiteStates for the states, moveSitesToGenre for the genre and
 * renumberSites for the sort numbers. validateSortPlan fills the SortPlan that sortConfirmText and
 * renumberSites then read. Each write prepares one UPDATE on the current mode's site table and
 * reruns it once per ID. It counts only the rows the database reports as changed.
 */
#include "sites/BulkChange.h"

#include "core/Numeric.h"

namespace sites {

// Each choice maps 1 to the first label, 2 to the second, and any other value, 0 included, to the
// unchanged text. For example, view 2, sinsei 0 and checked 1 read as hidden, unchanged and
// confirmed.
std::string stateConfirmText(const StateChoice& c) {
    auto pick = [](int choice, const char* on, const char* off) {
        return std::string(choice == 1 ? on : choice == 2 ? off : "変更しない");
    };
    return "選択されている範囲の行の状態を変更します。\n\n【表示・非表示】を " + pick(c.view, "表示状態", "非表示状態") +
           "\n【掲載依頼】を " + pick(c.sinsei, "申請済み", "未申請") + "\n【リンク元確認】を " +
           pick(c.checked, "確認済み", "未確認") + "\nに変更します。\n処理を続行してもよろしいですか？";
}

std::string genreConfirmText(const std::string& genreName) {
    return "選択されている範囲の行の【ジャンル】を\n\n" + genreName + "\n\nに変更します。\n処理を続行してもよろしいですか？";
}

// Both texts are tested for being numeric before either range is tested, so a bad interval is
// reported only after the start passes that test. A start of 70000 fails the 0..50000 range, and
// an interval of 0 or 11 fails 1..10. plan is written only when every check passes, so a refusal
// leaves it as it was.
std::optional<std::string> validateSortPlan(const std::string& start, const std::string& interval, SortPlan& plan) {
    // A number too large for an integer is still a number: it gets the range message.
    if (!core::isNumeric(start)) return std::string("開始Noは数字で指定してください。");
    if (!core::isNumeric(interval)) return std::string("間隔は数字で指定してください。");
    auto s = core::numericToInt32(start);
    auto i = core::numericToInt32(interval);
    if (!s || *s < 0 || *s > 50000) return std::string("開始Noの数字が小さすぎるか、大きすぎます。");
    if (!i || *i < 1 || *i > 10) return std::string("間隔は、１～10　の範囲で指定してください。");
    plan = {*s, *i};
    return std::nullopt;
}

std::string sortConfirmText(const SortPlan& p) {
    return "選択されている範囲の行の【ソートNO】を\n\n" + std::to_string(p.start) + "から開始し、" + std::to_string(p.interval) +
           "間隔で設定\n\nに変更します。\n処理を続行してもよろしいですか？";
}

// st.reset() comes before each rebinding so that the one prepared statement can run again for the
// next ID. An ID with no row reports no changes and adds nothing to n.
int moveSitesToGenre(core::Database& db, const core::ModeContext& mode, const std::vector<long long>& ids, long long genreId) {
    auto st = db.prepare("UPDATE " + mode.siteTable + " SET GenreID = ?2 WHERE LinkID = ?1");
    int n = 0;
    for (long long id : ids) {
        st.reset();
        st.bind(1, id).bind(2, genreId).run();
        n += static_cast<int>(db.changes());
    }
    return n;
}

// Stored flags are -1 for on and 0 for off, while ?2..?4 carry the choice codes. So view 1 writes
// View = -1, view 2 writes 0, and view 0 keeps View.
int setSiteStates(core::Database& db, const core::ModeContext& mode, const std::vector<long long>& ids, const StateChoice& c) {
    // A choice of 0 keeps the column as it is; SinseiDateTime is never touched here.
    auto st = db.prepare("UPDATE " + mode.siteTable +
                         " SET View = CASE ?2 WHEN 1 THEN -1 WHEN 2 THEN 0 ELSE View END,"
                         " Sinsei = CASE ?3 WHEN 1 THEN -1 WHEN 2 THEN 0 ELSE Sinsei END,"
                         " Checked = CASE ?4 WHEN 1 THEN -1 WHEN 2 THEN 0 ELSE Checked END WHERE LinkID = ?1");
    int n = 0;
    for (long long id : ids) {
        st.reset();
        st.bind(1, id).bind(2, c.view).bind(3, c.sinsei).bind(4, c.checked).run();
        n += static_cast<int>(db.changes());
    }
    return n;
}

// Numbers follow the order of ids, not any stored order. With start 100 and interval 5, the ids
// [7, 9, 12] where 9 has no row give 7 the number 100 and 12 the number 105, and n is 2.
int renumberSites(core::Database& db, const core::ModeContext& mode, const std::vector<long long>& ids, const SortPlan& plan) {
    auto st = db.prepare("UPDATE " + mode.siteTable + " SET Sort = ?2 WHERE LinkID = ?1");
    long long next = plan.start;
    int n = 0;
    for (long long id : ids) {
        st.reset();
        st.bind(1, id).bind(2, next).run();
        if (db.changes() > 0) { // a missing site does not use up a number
            next += plan.interval;
            ++n;
        }
    }
    return n;
}

} // namespace sites
