/*
 * Drives the overlay scripts in a WebView as chains of asynchronous isolated evaluations. run
 * reads the anchors, builds the report against the search address, runs a script made from it and
 * hands the page's answer to done. write and rerender differ only in that script and in what they
 * pass on; empty runs a single script. Every callback captures this, so the overlay must outlive
 * pending evaluations.
 */
#include "gui/PageOverlay.h"

#include "checkbrowser/LinkOverlay.h"
#include "gui/App.h"
#include "gui/WebView.h"

#include <QApplication>
#include <QPointer>

namespace gui {

void PageOverlay::run(WebView* view, const std::string& address, const QString& searchUrl,
                      std::function<QString(const checkbrowser::OverlayReport&)> script, Done done) {
    const std::string search = ss(searchUrl);
    // A QPointer lets each callback see that the view was destroyed between the two evaluations.
    QPointer<WebView> page(view);
    view->evaluateIsolatedJson(
        checkbrowser::anchorScript(), [this, page, search, address, script = std::move(script),
                                       done = std::move(done)](const QByteArray& json) {
            if (m_stopped || !page) return;
            const auto report =
                checkbrowser::buildOverlayReport(checkbrowser::anchorsFromJson(json), search, address);
            page->evaluateIsolatedJson(script(report), [this, page, done](const QByteArray& out) {
                if (m_stopped || !page) return;
                // The result arrives as a JSON string; stripping the quotes turns "injected" into
                // injected.
                done(QString::fromUtf8(out).remove('"'));
            });
        });
}

void PageOverlay::write(WebView* view, const QString& address, const QString& searchUrl, bool show,
                        Done done) {
    run(
        view, ss(address), searchUrl,
        [show](const checkbrowser::OverlayReport& r) { return checkbrowser::injectScript(r, show); },
        [done = std::move(done)](const QString& outcome) {
            if (outcome == "injected") QApplication::beep();
            done(outcome);
        });
}

void PageOverlay::rerender(WebView* view, const QString& searchUrl, Done done) {
    // rerender uses the view's current address and reports "rendered" whatever the page answered.
    run(view, ss(view->address()), searchUrl, &checkbrowser::rerenderScript,
        [done = std::move(done)](const QString&) { done("rendered"); });
}

void PageOverlay::empty(WebView* view, Done done) {
    view->evaluateIsolatedJson(checkbrowser::emptyOverlayScript(),
                               [this, done = std::move(done)](const QByteArray&) {
                                   // Only the stop flag is checked here, not whether the view
                                   // still exists.
                                   if (!m_stopped) done("emptied");
                               });
}

} // namespace gui
