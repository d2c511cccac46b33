#pragma once
#include <QObject>
#include <QPointer>

#include <functional>

class QEventLoop;
class QUrl;

namespace gui {

class WebView;

// Loads pages into a view for a picture of them. A load counts only once the page has completed
// and the view has drawn it: until then the view still shows the page before.
class PaintedPageLoad : public QObject {
    Q_OBJECT
public:
    explicit PaintedPageLoad(WebView* view, QObject* parent = nullptr);

    // Navigates and waits a second at a time, at most `seconds` times, ending a wait early when the
    // page completes or is drawn; `tick` gets the seconds left before each wait. False on a time-out.
    bool load(const QUrl& url, int seconds, const std::function<void(int secondsLeft)>& tick);

private:
    WebView* m_view;
    bool m_complete = false;
    bool m_painted = false;
    unsigned m_serial = 0;           // which load a paint report belongs to
    QPointer<QEventLoop> m_waitLoop; // the second being waited, ended early by the page
};

} // namespace gui
