/*
 * Runs the batch link check over the sites the grid lists and keeps the grid's rows in step with
 * it. askAndStart checks the work folder, asks for the own address and for a full or simple check,
 * then calls start. start builds a Coordinator from the selected rows and four event callbacks,
 * plus a CheckPacer that drives it. Each callback maps its job back to the row now showing that
 * site through listedRow before it touches the model. When the pacer reports finished, finish
 * waits until nothing is being answered, reads the counts, drops the Coordinator and emits ended.
 */
#include "gui/ListedSitesCheck.h"

#include "batchcheck/CheckPacer.h"
#include "batchcheck/Coordinator.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/Prompter.h"
#include "gui/SiteGridModel.h"
#include "sites/SiteListing.h"

#include <QApplication>
#include <QTimer>

namespace gui {

ListedSitesCheck::ListedSitesCheck(SiteGridModel& model, std::function<bool()> busy, QObject* parent)
    : QObject(parent), m_model(model), m_busy(std::move(busy)) {}

ListedSitesCheck::~ListedSitesCheck() = default;

// Takes effect at the next start, which makes a real clock or launcher only for the ones not set
// here.
void ListedSitesCheck::setDrivers(std::unique_ptr<batchcheck::Clock> clock, std::unique_ptr<batchcheck::Launcher> launcher) {
    m_clock = std::move(clock);
    m_launcher = std::move(launcher);
}

bool ListedSitesCheck::askAndStart(core::Database& db, const core::ModeContext& mode, const std::string& folder,
                                   const std::string& iniPath, int workers, const std::function<void()>& starting) {
    // Without a work folder that takes files every site would come back as "not found".
    if (const auto problem = batchcheck::workFolderProblem(folder)) {
        prompter().message(Icon::Error, "リンク元チェック", qs(*problem));
        return false;
    }
    auto answer =
        prompter().input("サイトURLの入力", "自分のサイトのURLを入力してください。", qs(batchcheck::offeredOwnUrl(iniPath)));
    // A cancelled box, or an address ownUrlAccepted rejects, ends here before anything is stored
    // or the check method is asked.
    if (!answer || !batchcheck::ownUrlAccepted(ss(*answer))) return false;
    const std::string ownUrl = ss(*answer);
    batchcheck::storeOwnUrl(iniPath, ownUrl);
    const bool full = prompter().message(Icon::None, "チェック方式の選択", "はい　→　完全チェック\nいいえ　→　簡易チェック",
                                         Buttons::YesNo) == Answer::Yes;
    if (starting) starting();
    start(db, mode, folder, ownUrl, workers, full);
    return true;
}

void ListedSitesCheck::start(core::Database& db, const core::ModeContext& mode, const std::string& folder,
                             const std::string& ownUrl, int workers, bool full) {
    // Clears every row's link text, not only the rows selectRows picks, so no row keeps an earlier
    // result while this check runs.
    if (full)
        for (int r = 0; r < m_model.rowCount(); ++r) m_model.setLinkTextCell(r, {});
    if (!m_clock) m_clock = std::make_unique<batchcheck::SteadyClock>();
    if (!m_launcher) m_launcher = std::make_unique<batchcheck::SpawnLauncher>();

    batchcheck::Coordinator::Events events;
    events.started = [this](int checkedRow, long long linkId) {
        const int row = listedRow(checkedRow, linkId);
        if (row < 0) return;
        m_model.setLinkTextCell(row, batchcheck::kProgressText);
        m_model.setChecking(row, true);
    };
    events.finished = [this](int checkedRow, long long linkId, const std::string& text) {
        const int row = listedRow(checkedRow, linkId);
        if (row < 0) return; // listed no more: its result is in the database all the same
        emit rowChecked(row);
        // A row counts as confirmed when its checked value is "○" before this result.
        // resultCheckMark turns that and the text into the new mark, which is set along with the
        // old value.
        const bool confirmed = m_model.row(row).checked == "○";
        m_model.setCheckedCell(row, qs(m_model.row(row).checked), batchcheck::resultCheckMark(text, confirmed));
        m_model.setChecking(row, false);
        // An empty result shows as "none", so it differs from the blank cell of a row not yet
        // checked.
        m_model.setLinkTextCell(row, text.empty() ? QStringLiteral("none") : qs(text));
        m_model.setLinkTextMarked(row, batchcheck::isNameMarker(text));
    };
    // Nothing was stored for the site: the row shows again what the database holds.
    events.lost = [this, &db, mode](int checkedRow, long long linkId) {
        const int row = listedRow(checkedRow, linkId);
        if (row < 0) return;
        m_model.setChecking(row, false);
        if (auto values = sites::refreshRow(db, mode, linkId)) m_model.refresh(row, *values);
    };
    // The cell's mark comes from the site's last history row, written with the result.
    events.stored = [this](const std::vector<long long>& linkIds) {
        // Only ids arrive here, so rows are found by id alone. Sites no longer listed are skipped.
        for (long long id : linkIds)
            if (const int row = m_model.findRow(id); row >= 0) m_model.forgetConcerns(row);
    };
    m_check = std::make_unique<batchcheck::Coordinator>(folder, db, mode, ownUrl, workers,
                                                        batchcheck::selectRows(m_model.rows(), full), *m_clock, *m_launcher,
                                                        std::move(events));
    m_pacer = std::make_unique<batchcheck::CheckPacer>(*m_check, folder);
    connect(m_pacer.get(), &batchcheck::CheckPacer::finished, this, [this] {
        // Called from the pacer's own signal: it goes once that returns.
        m_pacer.release()->deleteLater();
        // The time is the check's own, however long a box keeps its summary waiting.
        m_elapsedMs = m_check->elapsedMs();
        finish();
    });
    m_pacer->start();
}

void ListedSitesCheck::offerToStop() {
    // m_check is null once finish has run.
    if (!m_check || m_check->done()) return; // its summary is on its way
    m_check->hold(true);
    const bool stop = prompter().message(Icon::None, "リンクチェック",
                                         "リンクチェックを中断してもよろしいですか？\n\n"
                                         "現在、実行中のサイトチェックが完了した時点で終了します。",
                                         Buttons::YesNo) == Answer::Yes;
    // The box runs its own event loop, so other code may run before the answer arrives. That is
    // why m_check is tested again.
    if (!m_check) return;
    if (stop)
        m_check->cancel();
    else
        m_check->hold(false);
    // m_pacer is already null once its finished signal has been handled, so no step follows then.
    if (m_pacer) m_pacer->step();
}

int ListedSitesCheck::listedRow(int checkedRow, long long linkId) const {
    // Extraction and re-listing stay open during a check, so the grid may hold other sites by now.
    if (checkedRow >= 0 && checkedRow < m_model.rowCount() && m_model.row(checkedRow).linkId == linkId) return checkedRow;
    return m_model.findRow(linkId);
}

void ListedSitesCheck::finish() {
    // Retries every kSummaryRetryMs (100 ms) until no box, no modal window and no busy() is
    // pending. busy is skipped when no callable was given.
    if (prompter().openBoxes() > 0 || QApplication::activeModalWidget() || (m_busy && m_busy())) {
        QTimer::singleShot(kSummaryRetryMs, this, &ListedSitesCheck::finish);
        return;
    }
    if (!m_check) return;
    const int finished = m_check->finishedJobs();
    const int lost = m_check->lostJobs();
    // The counts come from the Coordinator, so they are read before it is dropped.
    m_check.reset();
    // The summary uses the grid's current row count, not the number of sites selected for the
    // check.
    std::string summary = batchcheck::summaryText(m_model.rowCount(), finished, m_elapsedMs);
    if (lost > 0) summary += "\n\n" + batchcheck::lostText(lost);
    emit ended(qs(summary), lost > 0);
}

} // namespace gui
