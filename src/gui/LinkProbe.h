#pragma once
// The single-site link probe: opens the partner's link-back page in an embedded browser, scans it
// for a link to the own site and puts the link text found into the record's link-text box.
#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QLineEdit;
class QTimer;
class QWidget;

namespace gui {

class WebView;

class LinkProbe : public QObject {
    Q_OBJECT
public:
    // The browser is created over owner when the probe first runs.
    LinkProbe(QWidget* owner, QLineEdit* linkTextBox);

    // Checks the own URL and the link-back URL (boxes' texts) and starts; false when refused.
    bool start(const QString& ownUrl, const QString& linkRefUrl);
    bool running() const { return m_running; }
    WebView* view() const { return m_view; }

    // The JavaScript that reads every a/area element of a page as JSON anchor records.
    static const char* anchorScript();

signals:
    void finished();

private:
    enum class ScanReason { Interim, Completion, Timeout };
    void scan(ScanReason reason);
    void tick();
    void end();

    QWidget* m_owner;
    QLineEdit* m_linkText;
    WebView* m_view = nullptr;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_clock;
    QString m_ownUrl, m_probed;
    bool m_running = false;
    bool m_scanning = false;
    int m_nextMark = 5;
};

} // namespace gui
