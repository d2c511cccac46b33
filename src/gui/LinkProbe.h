#pragma once
// The single-site link probe: opens the partner's link-back page in an embedded browser, scans it
// for a link to the own site and puts the link text found into the record's link-text box.
#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QLineEdit;
class QTimer;
class QUrl;
class QWidget;

namespace core {
class Database;
}

namespace gui {

class WebView;

// Stores a probe's result in the check history of the site, when the site is stored already (a new
// record's probe belongs to no site yet). Source: "probe" (site editor) or "browser" (check browser).
void recordProbeCheck(core::Database& db, int siteId, const QString& linkRefUrl, const QString& linkText,
                      bool confirmed, const char* source);

class LinkProbe : public QObject {
    Q_OBJECT
public:
    // Dialog: the site editor's probe (scans at 5–25 s, a scan at the time-out, later completions
    // ignored). Panel: the check browser's (no interim scans, a time-out without a scan, and a
    // completion of the probed page is still read after the time-out; the browser covers the panel).
    enum class Mode { Dialog, Panel };
    // The browser is created over owner when the probe first runs.
    LinkProbe(QWidget* owner, QLineEdit* linkTextBox, Mode mode = Mode::Dialog);

    // Checks the own URL and the link-back URL (boxes' texts) and starts; false when refused.
    bool start(const QString& ownUrl, const QString& linkRefUrl);
    bool running() const { return m_running; }
    // The record it was probing for is gone from the boxes (another site, a new record): the probe
    // ends without a word, and whatever its page still answers is ignored.
    void abandon();
    WebView* view() const { return m_view; }

    // The JavaScript that reads every a/area element of a page as JSON anchor records.
    static const char* anchorScript();

    static constexpr qint64 kTimeoutMs = 30000;
    // How long a scan pending at the time-out may still answer before the probe ends without it.
    static constexpr qint64 kScanGraceMs = 2000;
    static constexpr int kReportRetryMs = 100;

signals:
    void finished();
    // A check came to a result: the link text found, empty when none was (also at the time-out).
    void checked(const QString& linkRefUrl, const QString& linkText);

private:
    enum class ScanReason { Interim, Completion, Timeout };
    void scan(ScanReason reason);
    void tick();
    void end();
    void timedOut();
    bool isProbedPage(const QUrl& url) const;
    // The outcome box; it waits for a box the user is still answering (the close refusal).
    void report(const QString& title, const QString& text);

    QWidget* m_owner;
    QLineEdit* m_linkText;
    Mode m_mode;
    WebView* m_view = nullptr;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_clock;
    QString m_ownUrl, m_probed;
    bool m_running = false;
    bool m_scanning = false;
    int m_nextMark = 5;
    int m_run = 0; // which probe a scan or a report belongs to
};

} // namespace gui
