#include "batchcheck/Coordinator.h"

#include "core/CheckHistory.h"
#include "core/IniFile.h"
#include "core/Pattern.h"
#include "core/ProgramFolder.h"
#include "core/Schema.h"
#include "core/StarterWatch.h"
#include "core/Startup.h"
#include "core/TextCodec.h"
#include "core/WorkerJob.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <utility>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace batchcheck {

long long SteadyClock::nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

SpawnLauncher::SpawnLauncher() : m_thread([this] { spawnLoop(); }) {}

SpawnLauncher::~SpawnLauncher() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
    reap();
}

void SpawnLauncher::start(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(argv));
    }
    m_wake.notify_one();
}

// The caller of posix_spawn waits until the child has started the program, which takes several
// milliseconds while ten workers load their libraries on two cores; the window's thread must not.
void SpawnLauncher::spawnLoop() {
    // Workers are born with this thread's nice value: ten of them loading their libraries at once
    // outnumber the cores, and the window's thread must win the CPU whenever it wants it. A nice
    // worker still gets its share on a busy machine, so none runs into its time limit for that.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) return; // stopping, and every queued start has been made
        std::vector<std::string> args = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_spawning; // still counted as running while it starts
        lock.unlock();
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The child learns who started it, so that it can tell whether that starter died before
        // the child asked to die with it (see core::followStarter).
        std::string starter = core::starterEntry();
        const std::string own = std::string(core::kStarterVariable) + "=";
        std::vector<char*> envp;
        for (char** e = environ; *e; ++e)
            if (!std::string_view(*e).starts_with(own)) envp.push_back(*e);
        envp.push_back(starter.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        const bool started = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0;
        lock.lock();
        --m_spawning;
        if (started) m_children.push_back(pid);
    }
}

size_t SpawnLauncher::running() const {
    std::lock_guard lock(m_mutex);
    return m_children.size() + m_queue.size() + m_spawning;
}

void SpawnLauncher::reap() {
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < m_children.size();) {
        int status = 0;
        pid_t r = waitpid(m_children[i], &status, WNOHANG);
        if (r == m_children[i] || (r < 0 && errno == ECHILD)) {
            m_children[i] = m_children.back();
            m_children.pop_back();
        } else {
            ++i;
        }
    }
}

std::vector<CheckRow> selectRows(const std::vector<sites::GridRow>& rows, bool fullCheck) {
    std::vector<CheckRow> out;
    for (size_t i = 0; i < rows.size(); ++i) {
        const sites::GridRow& r = rows[i];
        if (r.linkRef.empty() || r.view != "○") continue;
        const bool noText = r.linkText.empty() || core::patternMatch(r.linkText, "*日経過*申請日時*");
        // A disagreement between the confirmation and the last result is worth checking again.
        const bool disagrees = r.checkMark != sites::GridRow::Mark::None;
        if (fullCheck || noText || disagrees) out.push_back({static_cast<int>(i), r.linkId, r.linkRef});
    }
    return out;
}

std::string storedOwnUrl(const std::string& iniPath) {
    return core::readSetting(iniPath, "Vorlick_Section", "SerchURL", 4096);
}

std::string offeredOwnUrl(const std::string& iniPath) {
    std::string stored = storedOwnUrl(iniPath);
    return stored.empty() ? std::string("http://") : stored;
}

bool ownUrlAccepted(const std::string& answer) { return core::toU32(core::trimSpaces(answer)).size() >= 5; }

void storeOwnUrl(const std::string& iniPath, const std::string& answer) {
    core::writeSetting(iniPath, "Vorlick_Section", "SerchURL", answer);
}

std::string summaryText(int gridRows, int finished, long long elapsedMs) {
    const long long seconds = elapsedMs / 1000;
    std::string text = std::to_string(gridRows) + "件中 " + std::to_string(finished) + "件のリンクチェックが完了しました。\n" +
                       std::to_string(elapsedMs / 60000) + "分" + std::to_string(seconds % 60) + "秒";
    if (finished > 0) {
        char per[64];
        std::snprintf(per, sizeof per, "%.2f", double(seconds) / finished);
        text += "\n１件あたり：" + std::string(per) + "秒";
    }
    return text;
}

std::string lostText(int lost) {
    return "作業フォルダに書き込めなかったため、" + std::to_string(lost) +
           "件のサイトの結果は保存していません（リンク文字列は前のままです）。";
}

std::optional<std::string> workFolderProblem(const std::string& folder) {
    const std::string data = core::inFolder(folder, "data");
    std::string reason;
    if (!core::makeDirs(data) && !core::dirExists(data)) {
        reason = core::fileExists(data) ? "フォルダと同じ名前のファイルがあります。" : std::strerror(errno);
    } else {
        // The workers write their answers beside a temporary file that is then renamed into place,
        // and the coordinator removes what it has read: a file that can be made and removed here
        // is all that needs.
        const std::string probe = core::inFolder(data, "~writecheck" + std::to_string(::getpid()) + ".tmp");
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            reason = std::strerror(errno);
        } else {
            ::close(fd);
            if (::unlink(probe.c_str()) != 0) reason = std::strerror(errno);
        }
    }
    if (reason.empty()) return std::nullopt;
    return "作業フォルダに書き込めないため、リンクチェックを始められません。\n\n" + data + "\n\n" + reason +
           "\n\nフォルダの書き込み権限を確認してください。";
}

const char* markName(sites::GridRow::Mark mark) {
    switch (mark) {
    case sites::GridRow::Mark::Cyan: return "cyan";
    case sites::GridRow::Mark::Yellow: return "yellow";
    case sites::GridRow::Mark::None: break;
    }
    return "";
}

sites::GridRow::Mark resultCheckMark(const std::string& linkText, bool confirmed) {
    using Mark = sites::GridRow::Mark;
    if (linkText.empty()) return confirmed ? Mark::Cyan : Mark::None;
    return confirmed ? Mark::None : Mark::Yellow;
}

bool isNameMarker(const std::string& linkText) { return core::patternMatch(linkText, "[#]S?_*"); }

Coordinator::Coordinator(std::string folder, core::Database& db, core::ModeContext mode, std::string ownUrl, int slots,
                         std::vector<CheckRow> work, Clock& clock, Launcher& launcher, Events events)
    : m_folder(std::move(folder)), m_worker(core::workerProgram(m_folder)), m_db(db), m_mode(std::move(mode)), m_ownUrl(std::move(ownUrl)),
      m_slots(static_cast<size_t>(std::clamp(slots, 1, 10))), m_work(work.begin(), work.end()), m_clock(clock),
      m_launcher(launcher), m_events(std::move(events)), m_start(clock.nowMs()),
      m_runId(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count()),
      m_lastStore(m_start) {
    // robots.txt is read once per host per run: a new run asks again. Nothing an earlier check
    // left, finished or not (a killed program's, a killed worker's), stays among this run's files.
    core::removeCheckWorkFiles(m_folder);
}

int Coordinator::busySlots() const {
    int n = 0;
    for (const Slot& s : m_slots) n += s.busy;
    return n;
}

bool Coordinator::done() const { return busySlots() == 0 && m_work.empty() && m_unstored.empty(); }

long long Coordinator::elapsedMs() const { return m_clock.nowMs() - m_start; }

void Coordinator::cancel() { m_cancelled = true; }

void Coordinator::startJob(Slot& slot, const CheckRow& job) {
    slot = {true, job.linkId, job.row, m_clock.nowMs() + kGiveUpMs, job.linkRef, false};
    const std::string id = std::to_string(job.linkId);
    // An answer left by a worker of an earlier check that came too late is not this job's answer;
    // while one stays, no answer could be told to be this job's.
    const std::string result = core::inFolder(m_folder, core::resultFileName(id));
    core::removeFile(result);
    core::removeFile(core::inFolder(m_folder, core::factsFileName(id)));
    if (core::fileExists(result)) {
        loseJob(slot);
        return;
    }
    if (m_events.started) m_events.started(job.row, job.linkId);
    m_launcher.start(m_worker, {core::workerCommandLine(job.linkId, job.linkRef, m_ownUrl)});
}

void Coordinator::loseJob(Slot& slot) {
    slot.busy = false;
    ++m_lost;
    if (m_events.lost) m_events.lost(slot.row, slot.linkId);
}

std::string Coordinator::takeAnswer(const Slot& slot, std::optional<core::LinkFacts>& facts) {
    const std::string path = core::inFolder(m_folder, core::resultFileName(std::to_string(slot.linkId)));
    // The worker renames its answer into place, so a file that exists is complete: no settle wait.
    const std::string resultText = core::resultLinkText(core::readTextFile(path).value_or(std::string()));
    core::removeFile(path);
    // Written before the answer: what the worker found out besides the text, for the history.
    const std::string factsPath = core::inFolder(m_folder, core::factsFileName(std::to_string(slot.linkId)));
    // A worker given up on may have written its facts just before the coordinator's empty answer:
    // they belong to a result that was not taken, so they are not stored with "not found".
    if (auto bytes = core::readFileBytes(factsPath); bytes && !slot.gaveUp) facts = core::parseFactsFile(*bytes);
    core::removeFile(factsPath);
    // The result file's CP932 turns what it cannot hold into "?"; the facts carry the text exactly.
    return core::fitColumn(core::answerLinkText(resultText, facts), core::kLinkTextSize);
}

void Coordinator::finishJobs(const std::vector<Slot*>& answered) {
    for (Slot* slot : answered) {
        std::optional<core::LinkFacts> facts;
        std::string text = takeAnswer(*slot, facts);
        slot->busy = false;
        ++m_finished;
        m_unstored.push_back({slot->linkId, text, slot->linkRef, core::nowIsoDateTime(), std::move(facts)});
        if (m_events.finished) m_events.finished(slot->row, slot->linkId, text);
    }
}

void Coordinator::storeResults() {
    // A krs import may hold the connection's transaction while it lets events run; the results
    // wait for a round after it, so that they never ride on (or break) the import's batch.
    if (m_db.inTransaction()) return;
    // Taken first: a failing write reports once instead of at every round.
    const auto results = std::exchange(m_unstored, {});
    m_lastStore = m_clock.nowMs();
    core::WriteBatch batch(m_db);
    auto st = m_db.prepare("UPDATE " + m_mode.siteTable + " SET LinkText = ?2 WHERE LinkID = ?1");
    auto confirmed = m_db.prepare("SELECT Checked FROM " + m_mode.siteTable + " WHERE LinkID = ?1");
    for (const Unstored& r : results) {
        batch.beforeWrite();
        st.reset();
        st.bind(1, r.linkId).bind(2, r.linkText).run();
        // The history row, with the colour the grid gives the 確認 cell for this result.
        confirmed.reset();
        confirmed.bind(1, r.linkId);
        const bool isConfirmed = confirmed.step() && confirmed.integer(0) != 0;
        core::CheckRecord record;
        record.linkId = r.linkId;
        record.mode = m_mode.mode;
        record.checkedAt = r.checkedAt;
        record.runId = m_runId;
        record.source = "batch";
        record.checkedUrl = r.linkRef;
        record.result = r.linkText;
        record.colour = markName(resultCheckMark(r.linkText, isConfirmed));
        if (r.facts) { // a worker given up on, or of an older build, leaves none
            const core::LinkFacts& f = *r.facts;
            record.hasFacts = true;
            record.httpStatus = f.httpStatus;
            record.finalUrl = f.finalUrl;
            record.redirects = f.redirects;
            for (const std::string& t : f.rel) record.rel += (record.rel.empty() ? "" : " ") + t;
            record.noindex = f.noindex;
            record.nofollow = f.nofollow;
            record.rough = f.rough;
            record.robotsGroup = f.robotsGroup;
            record.robotsTxt = f.robotsTxt == core::LinkFacts::Robots::Allowed      ? core::CheckRecord::Robots::Allowed
                               : f.robotsTxt == core::LinkFacts::Robots::Disallowed ? core::CheckRecord::Robots::Disallowed
                                                                                    : core::CheckRecord::Robots::Unknown;
        }
        core::addCheckRecord(m_db, record);
    }
    batch.flush();
    if (m_events.stored) {
        std::vector<long long> ids;
        for (const Unstored& r : results) ids.push_back(r.linkId);
        m_events.stored(ids);
    }
}

void Coordinator::storeCollected() {
    if (!m_unstored.empty()) storeResults();
}

Coordinator::~Coordinator() {
    try {
        if (!m_unstored.empty()) storeResults();
    } catch (...) { // nothing is left to report it to
    }
    core::removeRobotsCache(m_folder);
}

void Coordinator::tick() {
    if (m_cancelled) m_work.clear();
    // Answers first, so that a slot freed now takes its next site in the same round.
    m_launcher.reap();
    const long long now = m_clock.nowMs();
    std::vector<Slot*> answered;
    for (Slot& slot : m_slots) {
        if (!slot.busy) continue;
        const std::string id = std::to_string(slot.linkId);
        const std::string path = core::inFolder(m_folder, core::resultFileName(id));
        if (now >= slot.deadline && !core::fileExists(path)) { // gave up: no link found
            slot.gaveUp = true;
            // A data folder that has stopped taking files must not keep the slot busy for ever, nor
            // may a site whose "no link found" could not be noted lose the text it has.
            if (!core::writeFileAtomic(path, core::resultFileBytes(id, ""))) {
                core::removeFile(core::inFolder(m_folder, core::factsFileName(id)));
                loseJob(slot);
                continue;
            }
        }
        if (core::fileExists(path)) answered.push_back(&slot);
    }
    if (!answered.empty()) finishJobs(answered);
    // Each commit waits for the disk (tens of milliseconds), so answers are stored together, at
    // most a second after they came and at once when the check has nothing left to run.
    const bool last = busySlots() == 0 && (m_work.empty() || m_cancelled);
    if (!m_unstored.empty() && (last || now - m_lastStore >= kStoreEveryMs)) storeResults();
    for (Slot& slot : m_slots) {
        if (m_held || slot.busy || m_work.empty()) continue;
        CheckRow job = m_work.front();
        m_work.pop_front();
        startJob(slot, job);
    }
}

} // namespace batchcheck
