#pragma once
// The batch link check: up to ten Korvane.dll workers at a time, one per site, each answering with
// data/~retftpchk<LinkID>.txt. Advanced by tick() (see CheckPacer), so waiting costs no CPU and a
// test can drive it with a clock of its own.
#include "core/Database.h"
#include "core/ModeContext.h"
#include "core/WorkerJob.h"
#include "sites/SiteListing.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace batchcheck {

class Clock {
public:
    virtual ~Clock() = default;
    virtual long long nowMs() = 0;
};

class SteadyClock : public Clock {
public:
    long long nowMs() override;
};

class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts program with the arguments (never through a shell). Whether it started is not needed:
    // a worker that never answers times out like a slow one.
    virtual void start(const std::string& program, const std::vector<std::string>& args) = 0;
    // Collects children that have ended, so none is left a zombie.
    virtual void reap() {}
};

// Starts workers from a thread of its own, in the order asked. A worker ends when that thread does
// (core::followStarter): with the launcher, or with the program however it ends, so that no answer
// outlives the check that asked for it.
class SpawnLauncher : public Launcher {
public:
    SpawnLauncher();
    ~SpawnLauncher() override; // makes the starts still queued, then collects what has ended
    void start(const std::string& program, const std::vector<std::string>& args) override;
    void reap() override;
    // Started and not yet collected, or still to be started.
    size_t running() const;

    static constexpr int kWorkerNice = 10;

private:
    void spawnLoop();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::vector<std::string>> m_queue;
    size_t m_spawning = 0; // taken from the queue, not yet among the children
    std::vector<pid_t> m_children;
    bool m_stopping = false;
    std::thread m_thread; // last: it uses the members above
};

// A grid row as the check sees it.
struct CheckRow {
    int row = 0;
    long long linkId = 0;
    std::string linkRef;
};

// The rows to check, in grid order: shown sites with a link-back URL; the simple check takes only
// rows without a link text (a request-age note counts as none) and rows whose confirmation
// disagrees with the last check.
std::vector<CheckRow> selectRows(const std::vector<sites::GridRow>& rows, bool fullCheck);

// The own URL offered when a check starts (the stored one, else "http://"), whether an answer is
// usable (five characters or more after trimming), and storing it as typed. storedOwnUrl is the
// stored one alone, empty when none was stored.
std::string storedOwnUrl(const std::string& iniPath);
std::string offeredOwnUrl(const std::string& iniPath);
bool ownUrlAccepted(const std::string& answer);
void storeOwnUrl(const std::string& iniPath, const std::string& answer);

// Why no check can run on folder: its work folder data/ cannot be made or takes no file (a file in
// its place, a folder the user may not write). No worker could then answer and no give-up be
// noted. The message says so, with the folder and the system's reason; nullopt when files can be
// written there.
std::optional<std::string> workFolderProblem(const std::string& folder);

// Texts of the check's boxes.
constexpr const char* kProgressText = "チェック中・・・　チェック中・・・　チェック中・・・";
std::string summaryText(int gridRows, int finished, long long elapsedMs);
// The line added to the summary when sites were lost (their answers could not be noted in data/).
std::string lostText(int lost);
// The 確認 cell's mark after a result: cyan for a confirmed site without a link, yellow for an
// unconfirmed one with a link, none otherwise.
sites::GridRow::Mark resultCheckMark(const std::string& linkText, bool confirmed);
// The mark's name in the check history and the reports: "cyan", "yellow", or "" for none.
const char* markName(sites::GridRow::Mark mark);
// True for the name-based markers "#ST_…" / "#SH_…".
bool isNameMarker(const std::string& linkText);

class Coordinator {
public:
    // The row is where the site was listed when the check began; the grid may have been listed
    // again since, so the LinkID says which site it is.
    struct Events {
        std::function<void(int row, long long linkId)> started;
        std::function<void(int row, long long linkId, const std::string& linkText)> finished;
        // The results of these sites are in the database now, with their history rows.
        std::function<void(const std::vector<long long>& linkIds)> stored;
        // The site's answer could not be noted in data/ (nor its give-up, nor could an earlier
        // check's answer be cleared away): it keeps its stored link text and is not counted as
        // finished.
        std::function<void(int row, long long linkId)> lost;
    };

    // The robots.txt answers workers keep per host (core::robotsCacheFileName) last one run: they
    // are cleared here and when the check ends. Here every other work file of earlier checks goes
    // too (core::removeCheckWorkFiles), also the unfinished ones of a killed worker or program.
    Coordinator(std::string folder, core::Database& db, core::ModeContext mode, std::string ownUrl, int slots,
                std::vector<CheckRow> work, Clock& clock, Launcher& launcher, Events events);
    ~Coordinator(); // stores the results not stored yet

    // One round: collect answers, give up on late jobs, fill free slots.
    void tick();
    // Stores the results collected so far now rather than with the next round; a failing write
    // throws, as in tick().
    void storeCollected();
    // No further worker starts; running jobs are still collected.
    void cancel();
    // While held (a question about the check is open) no worker starts and the queue stays as it is;
    // answers are still collected.
    void hold(bool on) { m_held = on; }
    bool done() const;
    int finishedJobs() const { return m_finished; }
    int lostJobs() const { return m_lost; }
    int busySlots() const;
    long long elapsedMs() const;

    static constexpr long long kGiveUpMs = 30000;
    static constexpr long long kStoreEveryMs = 1000;

private:
    struct Slot {
        bool busy = false;
        long long linkId = 0;
        int row = 0;
        long long deadline = 0;
        std::string linkRef;
        bool gaveUp = false; // the empty answer is the coordinator's own
    };
    // A result shown but not yet in the database, with what its history row needs.
    struct Unstored {
        long long linkId = 0;
        std::string linkText;
        std::string linkRef;
        std::string checkedAt;
        std::optional<core::LinkFacts> facts;
    };
    void startJob(Slot& slot, const CheckRow& job);
    void loseJob(Slot& slot);
    std::string takeAnswer(const Slot& slot, std::optional<core::LinkFacts>& facts);
    void finishJobs(const std::vector<Slot*>& answered);
    void storeResults();

    std::string m_folder;
    std::string m_worker; // path of Korvane.dll
    core::Database& m_db;
    core::ModeContext m_mode;
    std::string m_ownUrl;
    std::vector<Slot> m_slots;
    std::deque<CheckRow> m_work;
    Clock& m_clock;
    Launcher& m_launcher;
    Events m_events;
    long long m_start = 0;
    bool m_cancelled = false;
    bool m_held = false;
    std::vector<Unstored> m_unstored;
    long long m_runId = 0; // the check's start, ms since the epoch: its history rows share it
    long long m_lastStore = 0;
    int m_finished = 0;
    int m_lost = 0;
};

} // namespace batchcheck
