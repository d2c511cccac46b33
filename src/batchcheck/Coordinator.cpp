#include "batchcheck/Coordinator.h"

#include "core/Database.h"
#include "core/Numeric.h"
#include "core/Pattern.h"
#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "core/WorkerJob.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace batchcheck {

bool ownUrlAccepted(std::string_view answer) { return core::toU32(core::trimSpaces(answer)).size() >= 5; }

std::string ownUrlPrefill(std::string_view setting) {
    std::string t = core::trimSpaces(setting);
    return t.empty() ? "http://" : t;
}

int slotCount(std::string_view vorlickSetting) {
    int v = 0;
    if (core::isNumeric(vorlickSetting))
        if (auto n = core::numericToInt32(vorlickSetting); n && *n >= 1 && *n <= 9) v = *n;
    return v + 1;
}

bool isRequestAgeNote(std::string_view cell) { return core::patternMatch(cell, "*日経過*申請日時*"); }
bool isNameMarker(std::string_view linkText) { return core::patternMatch(linkText, "[#]S?_*"); }

std::string summaryText(int siteRows, int finished, int64_t elapsedMs) {
    const int64_t seconds = elapsedMs / 1000;
    std::string text = std::to_string(siteRows) + "件中 " + std::to_string(finished) + "件のリンクチェックが完了しました。\n" +
                       std::to_string(elapsedMs / 60000) + "分" + std::to_string(seconds % 60) + "秒";
    if (finished > 0) {
        char per[64];
        std::snprintf(per, sizeof per, "%.2f", static_cast<double>(seconds) / finished);
        text += std::string("\n１件あたり：") + per + "秒";
    }
    return text;
}

Colour confirmColour(std::string_view linkText, bool confirmed) {
    if (linkText.empty()) return confirmed ? Colour::Cyan : Colour::White;
    return confirmed ? Colour::White : Colour::Yellow;
}

std::vector<SiteRow> selectRows(const std::vector<SiteRow>& rows, bool full) {
    std::vector<SiteRow> out;
    for (const auto& r : rows) {
        if (r.linkRef.empty() || !r.shown) continue;
        if (full || r.linkTextCell.empty() || isRequestAgeNote(r.linkTextCell) || r.confirmMarked) out.push_back(r);
    }
    return out;
}

int64_t SteadyClock::nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ProcessLauncher::~ProcessLauncher() { reap(); }

bool ProcessLauncher::start(const std::string& program, const std::string& fieldText) {
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(fieldText.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    m_children.push_back(pid);
    return true;
}

void ProcessLauncher::reap() {
    std::erase_if(m_children, [](pid_t pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || r < 0;
    });
}

Coordinator::Coordinator(std::string programFolder, Clock& clock, Launcher& launcher, Callbacks callbacks)
    : m_folder(std::move(programFolder)), m_clock(clock), m_launcher(launcher), m_cb(std::move(callbacks)) {}

void Coordinator::start(const std::vector<SiteRow>& rows, bool full, std::string ownUrl, int slots) {
    m_ownUrl = std::move(ownUrl);
    m_slots.assign(static_cast<size_t>(std::clamp(slots, 1, 10)), Slot{});
    m_cancel = false;
    m_finished = 0;
    m_siteRows = static_cast<int>(rows.size());
    m_startMs = m_endMs = m_clock.nowMs();
    if (full && m_cb.clearText)
        for (const auto& r : rows) m_cb.clearText(r.row);
    m_work = selectRows(rows, full);
    m_next = 0;
    m_wasRunning = running();
}

bool Coordinator::running() const {
    if (m_next < m_work.size()) return true;
    for (const auto& s : m_slots)
        if (s.busy) return true;
    return false;
}

bool Coordinator::tick() {
    if (!m_cancel) {
        for (auto& slot : m_slots) {
            if (slot.busy || m_next >= m_work.size()) continue;
            slot.busy = true;
            slot.row = m_work[m_next++];
            const std::string id = std::to_string(slot.row.linkId);
            // A result left from an earlier check must not pass for this one.
            core::removeFile(core::inFolder(m_folder, core::resultFileName(id)));
            if (m_cb.started) m_cb.started(slot.row.row);
            slot.deadline = m_clock.nowMs() + kGiveUpMs;
            // Whether the start worked is not examined: a worker that never answers is given up
            // on like a slow one.
            m_launcher.start(core::inFolder(m_folder, "Korvane.dll"),
                             core::workerCommandLine(slot.row.linkId, slot.row.linkRef, m_ownUrl));
        }
    }
    m_launcher.reap();
    for (auto& slot : m_slots) {
        if (!slot.busy) continue;
        const std::string id = std::to_string(slot.row.linkId);
        const std::string result = core::inFolder(m_folder, core::resultFileName(id));
        if (m_clock.nowMs() >= slot.deadline && !core::fileExists(result))
            core::writeFileAtomic(result, core::resultFileBytes(id, ""));
        if (core::fileExists(result)) collect(slot);
    }
    if (m_cancel) m_work.resize(m_next);
    const bool now = running();
    if (m_wasRunning && !now) m_endMs = m_clock.nowMs();
    m_wasRunning = now;
    return now;
}

// The worker and the give-up both rename a complete file into place, so a result that exists is
// read at once, without the settle wait a half-written file would need.
void Coordinator::collect(Slot& slot) {
    const std::string id = std::to_string(slot.row.linkId);
    const std::string path = core::inFolder(m_folder, core::resultFileName(id));
    const auto text = core::readTextFile(path);
    const std::string linkText = text ? core::resultLinkText(*text) : std::string();
    core::removeFile(path);
    if (m_cb.store) m_cb.store(slot.row.linkId, linkText);
    RowResult r;
    r.row = slot.row.row;
    r.linkId = slot.row.linkId;
    r.linkText = linkText;
    r.cellText = linkText.empty() ? kNoneText : linkText;
    r.confirmColour = confirmColour(linkText, slot.row.confirmed);
    r.nameMarker = isNameMarker(linkText);
    r.scrollTop = slot.row.row - 10;
    slot.busy = false;
    ++m_finished;
    if (m_cb.finished) m_cb.finished(r);
}

void storeLinkText(core::Database& db, const std::string& siteTable, int32_t linkId, const std::string& linkText) {
    db.prepare("UPDATE " + siteTable + " SET LinkText = ?1 WHERE LinkID = ?2").bind(1, linkText).bind(2, linkId).run();
}

} // namespace batchcheck
