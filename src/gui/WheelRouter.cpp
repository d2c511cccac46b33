/*
 * Sends wheel events over the registered grid's viewport to its window's minus or plus procedure
 * instead of the grid's own scrolling. route moves the one event filter from the old viewport to
 * the new one, and release undoes it only for the grid still registered.
 */
#include "gui/WheelRouter.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QWheelEvent>

namespace gui {

WheelRouter& WheelRouter::instance() {
    static WheelRouter router;
    return router;
}

// The filter comes off the old viewport first, so a replaced grid stops routing.
void WheelRouter::route(QAbstractItemView* grid, std::function<void()> minus, std::function<void()> plus) {
    if (m_grid) m_grid->viewport()->removeEventFilter(this);
    m_grid = grid;
    m_minus = std::move(minus);
    m_plus = std::move(plus);
    if (m_grid) m_grid->viewport()->installEventFilter(this);
}

// A grid that was already replaced leaves the newer registration untouched.
void WheelRouter::release(QAbstractItemView* grid) {
    if (m_grid != grid) return;
    m_grid->viewport()->removeEventFilter(this);
    m_grid = nullptr;
    m_minus = m_plus = nullptr;
}

void WheelRouter::scrollDown(QAbstractItemView* grid) {
    QScrollBar* bar = grid->verticalScrollBar();
    // The value is clamped to the bar's maximum: a value of 98 with a maximum of 100 gives 100.
    bar->setValue(std::min(bar->maximum(), bar->value() + 5));
}

void WheelRouter::scrollUp(QAbstractItemView* grid) {
    QScrollBar* bar = grid->verticalScrollBar();
    bar->setValue(std::max(0, bar->value() - 5)); // at the top, the first row stays on top
}

bool WheelRouter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && m_grid && watched == m_grid->viewport()) {
        // A wheel event that arrives while a procedure is still running is swallowed, not routed
        // again.
        if (m_busy) return true;
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int delta = wheel->angleDelta().y();
        // With no vertical movement, as in a purely horizontal scroll, the event goes on to the
        // grid unchanged.
        if (delta == 0) return false;
        m_busy = true;
        if (delta < 0) {
            if (m_minus) m_minus();
        } else if (m_plus) {
            m_plus();
        }
        m_busy = false;
        return true; // the routed step is the grid's scrolling
    }
    return QObject::eventFilter(watched, event);
}

} // namespace gui
