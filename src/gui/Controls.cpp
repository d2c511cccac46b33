#include "gui/Controls.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>

namespace gui {
namespace {

class SelectAllOnFocus : public QObject {
  public:
    explicit SelectAllOnFocus(QWidget* box) : QObject(box), m_box(box) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && entersAnew(static_cast<QFocusEvent*>(event)->reason())) {
            // Deferred, so that the click that gave the focus does not undo the selection.
            m_pending = true;
            QTimer::singleShot(0, this, [this] { selectPending(); });
        } else if (event->type() == QEvent::ContextMenu) {
            // The right-click that gave the focus opens the menu before the deferred selection
            // would run: the menu would show the text selected with コピー and 切り取り greyed out.
            selectPending();
        }
        return false;
    }

  private:
    void selectPending() {
        if (!m_pending) return;
        m_pending = false;
        if (auto* line = qobject_cast<QLineEdit*>(m_box))
            line->selectAll();
        else if (auto* text = qobject_cast<QPlainTextEdit*>(m_box))
            text->selectAll();
    }

    // Coming back from another program, a menu or a message box is no new entry: the text the
    // user left (and where the cursor was) must stay as it was, or a paste would replace it all.
    static bool entersAnew(Qt::FocusReason reason) {
        switch (reason) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::MouseFocusReason:
        case Qt::ShortcutFocusReason:
        case Qt::OtherFocusReason: return true;
        default: return false;
        }
    }

    QWidget* m_box;
    bool m_pending = false;
};

} // namespace

void selectAllOnEntry(QWidget* box) {
    auto* filter = new SelectAllOnFocus(box);
    box->installEventFilter(filter);
    // A multi-line box gets its mouse events, the context menu's among them, on its viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(box)) area->viewport()->installEventFilter(filter);
}

void restoreArrayNames(QWidget* root) {
    static const QRegularExpression arrayName(QStringLiteral("^([A-Za-z]\\w*?)_(\\d+)_$"));
    const auto rename = [](QObject* o) {
        const QRegularExpressionMatch m = arrayName.match(o->objectName());
        if (m.hasMatch()) o->setObjectName(m.captured(1) + '(' + m.captured(2) + ')');
    };
    rename(root);
    for (QObject* o : root->findChildren<QObject*>()) rename(o);
}

} // namespace gui
