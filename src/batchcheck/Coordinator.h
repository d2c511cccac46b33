#pragma once
// The batch link check: picks the site rows to check, keeps up to ten Korvane.dll workers running,
// collects their result files and reports each row's outcome. It owns no widget: the main window
// hands it the rows, drives tick() from a timer and paints what the callbacks report.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace core {
class Database;
}

namespace batchcheck {

// The program's texts of the batch check.
inline constexpr const char* kAskUrlPrompt = "自分のサイトのURLを入力してください。";
inline constexpr const char* kAskUrlTitle = "サイトURLの入力";
inline constexpr const char* kModeTitle = "チェック方式の選択";
inline constexpr const char* kModeText = "はい　→　完全チェック\nいいえ　→　簡易チェック";
inline constexpr const char* kCancelTitle = "リンクチェック";
inline constexpr const char* kCancelText =
    "リンクチェックを中断してもよろしいですか？\n\n現在、実行中のサイトチェックが完了した時点で終了します。";
inline constexpr const char* kSummaryTitle = "完了";
inline constexpr const char* kCloseRefusedTitle = "リンク元チェック中です。";
inline constexpr const char* kCloseRefusedText = "リンク元チェック中は、終了することができません。";
inline constexpr const char* kStartCaption = "リンク元チェック";
inline constexpr const char* kCancelCaption = "中断";
inline constexpr const char* kCheckingText = "チェック中・・・　チェック中・・・　チェック中・・・";
inline constexpr const char* kNoneText = "none";
inline constexpr int64_t kGiveUpMs = 30'000;

// The own-URL box's answer is usable when it has 5 characters or more after trimming.
bool ownUrlAccepted(std::string_view answer);
// The box's initial text: the trimmed setting, or "http://".
std::string ownUrlPrefill(std::string_view setting);
// Worker slots: the Vorlick setting (1-9, else 0) plus one.
int slotCount(std::string_view vorlickSetting);
// Column 9 holds a request-age note ("*日経過*申請日時*").
bool isRequestAgeNote(std::string_view cell);
// "#ST_…" / "#SH_…": found by an own site name only.
bool isNameMarker(std::string_view linkText);
// The summary box text (lines joined by "\n").
std::string summaryText(int siteRows, int finished, int64_t elapsedMs);

enum class Colour { White, Yellow, Cyan };
// The 確認 cell's colour after a result: a disagreement between the result and the confirmation.
Colour confirmColour(std::string_view linkText, bool confirmed);

// One site row of the grid as the check sees it.
struct SiteRow {
    int row = 0;                  // grid row
    int32_t linkId = 0;           // column 0
    std::string linkRef;          // column 8
    bool shown = false;           // column 4 is "○"
    bool confirmed = false;       // column 6 is "○"
    bool confirmMarked = false;   // column 6 is yellow or cyan (a disagreement found earlier)
    std::string linkTextCell;     // column 9
};

// The rows a check takes, in row order: shown rows with a link-back URL; the simple check only
// those without a link text, with a request-age note, or with a marked 確認 cell.
std::vector<SiteRow> selectRows(const std::vector<SiteRow>& rows, bool full);

struct RowResult {
    int row = 0;
    int32_t linkId = 0;
    std::string linkText;     // stored as LinkText
    std::string cellText;     // column 9: the link text or "none"
    Colour confirmColour = Colour::White;
    bool nameMarker = false;  // column 9 turns yellow
    int scrollTop = 0;        // the grid's new top row (row - 10; the window ignores an invalid one)
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t nowMs() = 0;
};
class SteadyClock : public Clock {
public:
    int64_t nowMs() override;
};

// Starts a worker with argv {program, fieldText}; reaps finished children.
class Launcher {
public:
    virtual ~Launcher() = default;
    virtual bool start(const std::string& program, const std::string& fieldText) = 0;
    virtual void reap() {}
};
// posix_spawn with an argv, never a shell; every started child is reaped without waiting.
class ProcessLauncher : public Launcher {
public:
    ~ProcessLauncher() override;
    bool start(const std::string& program, const std::string& fieldText) override;
    void reap() override;
    size_t unreaped() const { return m_children.size(); }

private:
    std::vector<pid_t> m_children;
};

struct Callbacks {
    std::function<void(int row)> clearText;                // full check: column 9 emptied
    std::function<void(int row)> started;                  // column 9 "チェック中…", column 3 yellow
    std::function<void(int32_t linkId, const std::string& linkText)> store; // LinkText of the site
    std::function<void(const RowResult&)> finished;        // column 3 white, 6 recoloured, 9 filled
};

class Coordinator {
public:
    Coordinator(std::string programFolder, Clock& clock, Launcher& launcher, Callbacks callbacks);

    // Starts a check of the rows selectRows picks. siteRows counts every site row of the grid
    // (the summary's first figure).
    void start(const std::vector<SiteRow>& rows, bool full, std::string ownUrl, int slots);
    // One round: fills free slots, collects results, gives up on late jobs. Returns running().
    bool tick();
    // No further worker starts; running jobs are still collected.
    void cancel() { m_cancel = true; }
    bool running() const;
    int finished() const { return m_finished; }
    int siteRows() const { return m_siteRows; }
    int64_t elapsedMs() const { return m_endMs - m_startMs; }
    std::string summary() const { return summaryText(m_siteRows, m_finished, elapsedMs()); }

private:
    struct Slot {
        bool busy = false;
        SiteRow row;
        int64_t deadline = 0;
    };
    void collect(Slot& slot);

    std::string m_folder;
    Clock& m_clock;
    Launcher& m_launcher;
    Callbacks m_cb;
    std::string m_ownUrl;
    std::vector<Slot> m_slots;
    std::vector<SiteRow> m_work;
    size_t m_next = 0;
    bool m_cancel = false;
    int m_finished = 0;
    int m_siteRows = 0;
    int64_t m_startMs = 0;
    int64_t m_endMs = 0;
    bool m_wasRunning = false;
};

// Stores a site's link text; only LinkText changes.
void storeLinkText(core::Database& db, const std::string& siteTable, int32_t linkId, const std::string& linkText);

} // namespace batchcheck
