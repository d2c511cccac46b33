#pragma once
// Mouse-wheel routing over a grid: one registered window at a time gets a call per wheel step,
// toward the user (negative delta) or away from the user, and scrolls its grid 5 rows.
#include <QObject>

#include <functional>

class QAbstractItemView;

namespace gui {

class WheelRouter : public QObject {
    Q_OBJECT
public:
    static WheelRouter& instance();

    // Registers the grid; minus/plus are the window's wheel procedures. Replaces a registration.
    void route(QAbstractItemView* grid, std::function<void()> minus, std::function<void()> plus);
    void release(QAbstractItemView* grid);
    bool isRouted(QAbstractItemView* grid) const { return m_grid == grid; }

    // The standard wheel procedures: scroll the grid's top row 5 rows down or up.
    static void scrollDown(QAbstractItemView* grid);
    static void scrollUp(QAbstractItemView* grid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* m_grid = nullptr;
    std::function<void()> m_minus, m_plus;
    bool m_busy = false;
};

} // namespace gui
