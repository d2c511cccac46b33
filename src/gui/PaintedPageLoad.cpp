#include "gui/PaintedPageLoad.h"

#include "gui/WebView.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace gui {

PaintedPageLoad::PaintedPageLoad(WebView* view, QObject* parent) : QObject(parent), m_view(view) {
    connect(m_view, &WebView::documentComplete, this, [this](bool) {
        m_complete = true;
        m_view->whenPainted([this, serial = m_serial] {
            if (serial != m_serial) return;
            m_painted = true;
            if (m_waitLoop) m_waitLoop->quit();
        });
        if (m_waitLoop) m_waitLoop->quit();
    });
}

bool PaintedPageLoad::load(const QUrl& url, int seconds, const std::function<void(int)>& tick) {
    ++m_serial;
    m_complete = false;
    m_painted = false;
    m_view->navigate(url);
    for (int n = seconds;; --n) {
        QCoreApplication::processEvents();
        // A page that completed but was never drawn within the count is a time-out: the view
        // would show what was there before it.
        if (m_complete && m_painted) return true;
        if (n <= 0) return false;
        tick(n);
        QEventLoop loop;
        m_waitLoop = &loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        m_waitLoop = nullptr;
    }
}

} // namespace gui
