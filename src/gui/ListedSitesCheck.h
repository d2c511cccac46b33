#pragma once
#include <QObject>

#include <functional>
#include <memory>
#include <string>

namespace core {
class Database;
struct ModeContext;
} // namespace core

namespace batchcheck {
class CheckPacer;
class Clock;
class Coordinator;
class Launcher;
} // namespace batchcheck

namespace gui {

class SiteGridModel;

// The batch link check of the sites a grid lists. Each row shows its site's progress and result as
// the check's jobs start and end, found again by its site when the grid has been listed anew
// meanwhile; a site listed no more has its result stored all the same.
class ListedSitesCheck : public QObject {
    Q_OBJECT
  public:
    // The summary never lands on a box the user is answering: the end waits while a box is open,
    // or a modal window, or busy() holds.
    ListedSitesCheck(SiteGridModel& model, std::function<bool()> busy, QObject* parent = nullptr);
    ~ListedSitesCheck() override;

    // Tests run the check with a clock and a launcher of their own; otherwise real ones are made.
    void setDrivers(std::unique_ptr<batchcheck::Clock> clock, std::unique_ptr<batchcheck::Launcher> launcher);

    // Asks for the user's own address (offering the one stored in the settings file iniPath, and
    // storing the answer there) and for a full or a simple check, then starts it, unless the work
    // folder takes no files. starting() comes right before the first round; false when nothing started.
    bool askAndStart(core::Database& db, const core::ModeContext& mode, const std::string& folder,
                     const std::string& iniPath, int workers, const std::function<void()>& starting);
    // full: every listed site with a partner page, its old link text cleared; otherwise the sites
    // without a link text yet.
    void start(core::Database& db, const core::ModeContext& mode, const std::string& folder, const std::string& ownUrl,
               int workers, bool full);
    batchcheck::Coordinator* running() const { return m_check.get(); }

    // Asks whether to stop. Nothing new starts while the user thinks it over, so the summary counts
    // only what ran before the answer; answers of running jobs are still taken. Yes stops the check
    // once its running sites are done.
    void offerToStop();

  signals:
    // The row shows its site's result now.
    void rowChecked(int row);
    // The check is over and nothing is being answered: the summary to show, and whether some
    // sites' answers were lost.
    void ended(const QString& summary, bool lost);

  private:
    void finish();
    // Where a site of the running check is listed now, or -1.
    int listedRow(int checkedRow, long long linkId) const;

    static constexpr int kSummaryRetryMs = 100;

    SiteGridModel& m_model;
    std::function<bool()> m_busy;
    std::unique_ptr<batchcheck::Clock> m_clock;
    std::unique_ptr<batchcheck::Launcher> m_launcher;
    std::unique_ptr<batchcheck::Coordinator> m_check;
    std::unique_ptr<batchcheck::CheckPacer> m_pacer;
    long long m_elapsedMs = 0; // measured when the check ended
};

} // namespace gui
