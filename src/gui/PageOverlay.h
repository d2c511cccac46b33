#pragma once
// The link overlay in the check browser's pages: the anchors of a page are read, their report
// against the search address is built and written into the page; the user's switch writes it again
// or empties it. Each step answers with the page's outcome; answers that arrive once the window
// has begun to close are dropped, for the window is no longer whole.
#include <QString>

#include <functional>
#include <string>

namespace checkbrowser {
struct OverlayReport;
}

namespace gui {

class WebView;

class PageOverlay {
  public:
    using Done = std::function<void(const QString& outcome)>;

    // Into a finished page at address, shown or folded; a written overlay is announced with a beep.
    void write(WebView* view, const QString& address, const QString& searchUrl, bool show, Done done);
    // Again with the page's anchors as they are now ("rendered").
    void rerender(WebView* view, const QString& searchUrl, Done done);
    // Out of the page ("emptied").
    void empty(WebView* view, Done done);

    void stop() { m_stopped = true; }

  private:
    void run(WebView* view, const std::string& address, const QString& searchUrl,
             std::function<QString(const checkbrowser::OverlayReport&)> script, Done done);

    bool m_stopped = false;
};

} // namespace gui
