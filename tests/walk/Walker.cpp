/*
 * Drives the walk one timer tick at a time: each tick answers an open box through the prompter,
 * waits while user input is held, takes a walk step, or, once the step count is reached, winds the
 * program down. A walk step gathers the reachable controls as a weighted list of targets, draws
 * one with the shared generator and queues its action through post. Post checks again, when the
 * action runs, that the control still exists and can be reached. Each taken step advances the
 * shared position and resets the last-step clock that msSinceStep reads. Random values an action
 * needs are drawn before it is queued.
 */
#include "walk/Walker.h"

#include "gui/Background.h"
#include "walk/WalkLog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <QWebEngineView>

#include <algorithm>

namespace walk {
namespace {

// How a control is named in the step lines: its objectName, else its class and caption.
QString nameOf(const QWidget* w) {
    // A null widget gets a printable name instead of being dereferenced.
    if (!w) return "(none)";
    QString name = w->objectName();
    if (name.isEmpty()) {
        name = w->metaObject()->className();
        if (auto* b = qobject_cast<const QAbstractButton*>(w)) name += " \"" + b->text() + "\"";
        if (auto* g = qobject_cast<const QGroupBox*>(w)) name += " \"" + g->title() + "\"";
    }
    const QWidget* window = w->window();
    // A control in a window is suffixed with that window's name, e.g. a caption-less "OK" button
    // in a dialog named X reads: QPushButton "OK" in X.
    if (window != w) name += " in " + (window->objectName().isEmpty() ? QString(window->metaObject()->className()) : window->objectName());
    return name;
}

// Walks up from w's parent and stops after checking root itself, since the loop ends at root's
// parent; w itself is never tested.
template <class T> bool inside(const QWidget* w, const QWidget* root) {
    for (const QWidget* p = w->parentWidget(); p && p != root->parentWidget(); p = p->parentWidget())
        if (qobject_cast<const T*>(p)) return true;
    return false;
}

// A typed text as the step lines show it: a long one cut short.
QString shown(const QString& text) { return text.size() > 40 ? text.left(40) + QString("…(%1)").arg(text.size()) : text; }

// These top-levels are not treated as windows to act in; an open popup is handled on its own in
// walkStep.
bool isPopupLike(const QWidget* w) {
    const Qt::WindowType t = w->windowType();
    return t == Qt::Popup || t == Qt::ToolTip || t == Qt::SplashScreen || t == Qt::Desktop;
}

} // namespace

// The generator and prompter are shared by reference, so the test, the prompter and the walker
// draw from one seeded sequence; the single-shot timer is armed again by later on each tick.
Walker::Walker(std::mt19937_64& rng, RandomPrompter& prompter, QStringList texts, long steps)
    : m_rng(rng), m_prompter(prompter), m_texts(std::move(texts)), m_steps(steps) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Walker::tick);
    m_clock.start();
}

void Walker::start() {
    // Resets the idle measure so that it counts from the walk's start, not from construction.
    m_lastStep = m_clock.elapsed();
    later(0);
}

// Grows while a step or an action blocks the event loop, since only ticks move m_lastStep.
long long Walker::msSinceStep() const { return m_clock.elapsed() - m_lastStep.load(); }

// Index in [0, n); n of 0 or 1 gives 0 without drawing, so such picks do not advance the
// generator. E.g. n = 7 with a draw of 23 gives 2.
int Walker::pick(int n) { return n <= 1 ? 0 : static_cast<int>(m_rng() % static_cast<unsigned>(n)); }

// Starting an active single-shot timer replaces its pending timeout, so at most one tick is
// pending.
void Walker::later(int ms) { m_timer.start(ms); }

void Walker::stepTaken() {
    ++position().step;
    m_lastStep = m_clock.elapsed();
}

void Walker::tick() {
    if (m_finished) return;
    // While a box is open post refuses every action, so answering it comes first; an answer counts
    // as a step.
    if (m_prompter.boxOpen()) {
        if (m_prompter.step()) stepTaken();
        later(10 + pick(30));
        return;
    }
    // A wait that holds the user's input back: a user's clicks would wait for it to end.
    if (gui::userInputHeld() > 0) {
        // Polls again in 20 ms without taking a step, so a long hold grows msSinceStep as a hang
        // would.
        later(20);
        return;
    }
    if (m_windingDown)
        windDownStep();
    else
        walkStep();
}

std::vector<QWidget*> Walker::reachableWindows() const {
    // With a modal window active only it is reachable.
    if (QWidget* modal = QApplication::activeModalWidget()) return {modal};
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !isPopupLike(w)) out.push_back(w);
    return out;
}

// The list is weighted: a target that appears several times is drawn that many times more often.
std::vector<Walker::Target> Walker::targets() const {
    std::vector<Target> out;
    for (QWidget* root : reachableWindows()) {
        const size_t before = out.size();
        QList<QWidget*> all = root->findChildren<QWidget*>();
        for (QWidget* w : all) {
            if (w->window() != root || !w->isVisible() || !w->isEnabled()) continue;
            // The engine's own widgets inside a page view are the page's, reached through the view.
            if (inside<QWebEngineView>(w, root)) continue;
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                // Buttons that belong to spin boxes, tab bars, scroll bars or combo boxes are
                // reached through those controls' own kinds.
                if (inside<QAbstractSpinBox>(b, root) || inside<QTabBar>(b, root) || inside<QScrollBar>(b, root) ||
                    inside<QComboBox>(b, root))
                    continue;
                out.push_back({w, Kind::Button});
            } else if (qobject_cast<QComboBox*>(w)) {
                // An empty combo that cannot be edited offers nothing to do.
                if (static_cast<QComboBox*>(w)->count() > 0 || static_cast<QComboBox*>(w)->isEditable())
                    out.push_back({w, Kind::Combo});
            } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
                // Line edits inside combos and spin boxes are reached through the Combo and Spin
                // kinds.
                if (!e->isReadOnly() && !inside<QComboBox>(e, root) && !inside<QAbstractSpinBox>(e, root))
                    out.push_back({w, Kind::LineEdit});
            } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
                if (!p->isReadOnly()) out.push_back({w, Kind::TextEdit});
            } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
                if (!t->isReadOnly()) out.push_back({w, Kind::TextEdit});
            } else if (qobject_cast<QHeaderView*>(w)) {
                continue; // a grid's header, no entry of it
            } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
                // Each entry is a control of its own to the user; a long list counts as a few, or
                // the walk would do little but click a grid's cells.
                const int rows = v->model() && !inside<QComboBox>(v, root) ? v->model()->rowCount(v->rootIndex()) : 0;
                // E.g. a grid of 200 rows adds 6 entries, one of 3 rows adds 3, an empty one none;
                // the row actually hit is drawn in actOnItems.
                for (int i = 0; i < std::min(rows, 6); ++i) out.push_back({w, Kind::Items});
            } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
                // A bar with a single tab offers no switch.
                if (tabs->count() > 1) out.push_back({w, Kind::Tabs});
            } else if (qobject_cast<QAbstractSpinBox*>(w)) {
                out.push_back({w, Kind::Spin});
            } else if (qobject_cast<QAbstractSlider*>(w)) {
                // Scroll bars are left out; item views scroll through scrollTo in actOnItems.
                if (!qobject_cast<QScrollBar*>(w)) out.push_back({w, Kind::Slider});
            } else if (qobject_cast<QWebEngineView*>(w)) {
                out.push_back({w, Kind::Web});
            } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
                // Only a checkable group box changes when toggled.
                if (g->isCheckable()) out.push_back({w, Kind::GroupBox});
            }
        }
        // Closing a window is one control among many in a large one; it comes about as often as
        // in a small one, so that the walk does not stay in one window for most of its steps.
        // And the longer the walk stays in a window, the likelier it leaves it, as a user would.
        const size_t controls = out.size() - before;
        const size_t stay = root == m_window ? static_cast<size_t>(m_stepsInWindow) : 0;
        // E.g. a window with 60 controls, current for 30 steps, gets max(1, 60 / 25) + 30 / 12 = 2
        // + 2 = 4 Close entries; a 10-control window just entered gets 1.
        for (size_t i = 0; i < std::max<size_t>(1, controls / 25) + stay / 12; ++i) out.push_back({root, Kind::Close});
    }
    // The Pause entry keeps the list non-empty even with no window, so pick always returns a valid
    // index.
    out.push_back({nullptr, Kind::Pause});
    return out;
}

// The step is logged now but run from the event queue, so the tick counts the step and arms the
// timer before the action runs; an action that starts its own event loop still lets ticks come.
void Walker::post(const QString& what, std::function<void()> action, QWidget* target) {
    note(what.toStdString());
    // The QPointer turns null if the target is deleted before the queued call runs.
    QPointer<QWidget> guard(target);
    QMetaObject::invokeMethod(
        this,
        [this, guard, hadTarget = target != nullptr, action = std::move(action), what] {
            // hadTarget tells a deleted target from a post made with no target; the latter always
            // runs.
            if (hadTarget && !guard) return note("  (gone before it was reached)");
            // Something opened meanwhile (a box, a modal window, a menu) and is in the way.
            QWidget* popup = QApplication::activePopupWidget();
            QWidget* modal = QApplication::activeModalWidget();
            // With a popup open, only the popup's window is reachable; without one, only the
            // active modal window is.
            if (guard && (m_prompter.boxOpen() || (popup && guard->window() != popup) ||
                          (!popup && modal && guard->window() != modal)))
                return note("  (out of reach by then: " + what.toStdString() + ")");
            if (guard && (!guard->isVisible() || !guard->isEnabled()))
                return note("  (hidden or disabled by then: " + what.toStdString() + ")");
            action();
        },
        Qt::QueuedConnection);
}

void Walker::walkStep() {
    // Once the count is reached the walk winds down for good: the prompter is told to hurry and
    // the next tick starts closing windows.
    if (position().step >= m_steps) {
        m_windingDown = true;
        m_prompter.setHurried(true);
        note("all steps taken: closing the program");
        later(0);
        return;
    }
    // An open popup holds the input, so it comes before any other target: a menu gets an entry or
    // is closed, any other popup is closed.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        if (auto* menu = qobject_cast<QMenu*>(popup))
            actOnMenu(menu);
        else
            post("close popup " + nameOf(popup), [popup] { popup->close(); }, popup);
        stepTaken();
        later(10 + pick(30));
        return;
    }
    const std::vector<Target> all = targets();
    const Target& chosen = all[static_cast<size_t>(pick(static_cast<int>(all.size())))];
    // A Pause has no widget and keeps the current window, so it lengthens the stay there.
    QWidget* window = chosen.widget ? chosen.widget->window() : m_window.data();
    // Counts consecutive steps in one window, which targets turns into extra Close entries.
    m_stepsInWindow = window == m_window ? m_stepsInWindow + 1 : 0;
    m_window = window;
    act(chosen);
    stepTaken();
    if (m_timer.isActive()) return; // a pause set its own time
    later(5 + pick(35));
}

void Walker::actOnMenu(QMenu* menu) {
    QList<QAction*> actions;
    for (QAction* a : menu->actions())
        if (a->isVisible() && a->isEnabled() && !a->isSeparator()) actions << a;
    // One slot past the entries closes the menu: with 3 usable entries k is 0..3 and 3 closes it;
    // an empty menu is always closed.
    const int k = pick(static_cast<int>(actions.size()) + 1);
    if (k == actions.size()) {
        post("close menu " + nameOf(menu), [menu] { menu->close(); }, menu);
        return;
    }
    // The action may be deleted before the queued click runs; the QPointer lets the lambda see
    // that.
    QPointer<QAction> action = actions[k];
    post("menu entry \"" + action->text() + "\" (" + action->objectName() + ")",
         [menu, action] {
             if (!action) return;
             // Moving first makes the entry the menu's active one before the click lands on it.
             const QPoint at = menu->actionGeometry(action).center();
             QTest::mouseMove(menu, at);
             QTest::mouseClick(menu, Qt::LeftButton, {}, at);
         },
         menu);
}

void Walker::type(QWidget* w, const QString& text) {
    // Typed through the input method, as Japanese text is typed: one committed string.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    // Sent directly, so the text is in place before any key click that follows in the same action.
    QApplication::sendEvent(w, &commit);
}

void Walker::act(const Target& t) {
    QWidget* w = t.widget;
    switch (t.kind) {
    case Kind::Button: {
        auto* b = static_cast<QAbstractButton*>(w);
        post("click " + nameOf(b), [b] { b->click(); }, b);
        break;
    }
    case Kind::Combo: {
        auto* c = static_cast<QComboBox*>(w);
        const int r = pick(10);
        // An editable combo is typed into 3 times in 10 (r of 0 to 2), or always when it has no
        // entries; otherwise an entry is chosen.
        if (c->isEditable() && (r < 3 || c->count() == 0)) {
            const QString text = m_texts[pick(static_cast<int>(m_texts.size()))];
            const bool enter = pick(2) == 0;
            post("type \"" + shown(text) + "\" into " + nameOf(c) + (enter ? " + Return" : ""),
                 [this, c, text, enter] {
                     QLineEdit* e = c->lineEdit();
                     // The line edit is gone if the combo stopped being editable before the action
                     // ran.
                     if (!e) return;
                     QTest::mouseClick(e, Qt::LeftButton);
                     e->selectAll();
                     type(e, text);
                     if (enter) QTest::keyClick(e, Qt::Key_Return);
                 },
                 c);
        } else {
            // Drawn now but reduced modulo the count when run, as the entries may change
            // meanwhile; e.g. raw 17 with 5 entries chooses entry 2.
            const unsigned raw = static_cast<unsigned>(m_rng());
            post("choose in " + nameOf(c),
                 [c, raw] {
                     if (c->count() == 0) return;
                     const int i = static_cast<int>(raw % static_cast<unsigned>(c->count()));
                     note("  entry " + std::to_string(i) + " \"" + c->itemText(i).toStdString() + "\"");
                     c->setCurrentIndex(i);
                     // setCurrentIndex emits no activated signals, so they are emitted here as a
                     // user's choice would emit them.
                     emit c->activated(i);
                     emit c->textActivated(c->itemText(i));
                 },
                 c);
        }
        break;
    }
    case Kind::LineEdit:
    case Kind::TextEdit: {
        const QString text = m_texts[pick(static_cast<int>(m_texts.size()))];
        const int how = pick(10); // 0-5 replace, 6-7 append, 8-9 clear
        // Return is pressed 4 times in 10, and only in single-line edits.
        const bool enter = t.kind == Kind::LineEdit && pick(10) < 4;
        const QString what = how >= 8   ? "clear "
                             : how >= 6 ? "append \"" + shown(text) + "\" to "
                                        : "type \"" + shown(text) + "\" into ";
        post(what + nameOf(w) + (enter ? " + Return" : ""),
             [this, w, text, how, enter] {
                 // The click at (4, 4) gives the control focus; Ctrl+A and Delete empty it for a
                 // replace or a clear, Ctrl+End moves to the end for an append.
                 QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, 4));
                 if (how < 6 || how >= 8) {
                     QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
                     QTest::keyClick(w, Qt::Key_Delete);
                 } else {
                     QTest::keyClick(w, Qt::Key_End, Qt::ControlModifier);
                 }
                 if (how < 8 && !text.isEmpty()) type(w, text);
                 if (enter) QTest::keyClick(w, Qt::Key_Return);
             },
             w);
        break;
    }
    case Kind::Items: actOnItems(w); break;
    case Kind::Tabs: {
        auto* tabs = static_cast<QTabBar*>(w);
        const int i = pick(tabs->count());
        post(QString("tab %1 of ").arg(i) + nameOf(tabs),
             [tabs, i] {
                 // The index is checked again when run, as tabs may have been removed meanwhile.
                 if (i < tabs->count()) QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
             },
             tabs);
        break;
    }
    case Kind::Spin: {
        auto* s = static_cast<QAbstractSpinBox*>(w);
        // pick(7) gives 0 to 6, so the step is -3 to 3.
        const int by = pick(7) - 3;
        const unsigned raw = static_cast<unsigned>(m_rng());
        post("spin " + nameOf(s),
             [s, by, raw] {
                 // Half the time a QSpinBox is set straight to a value anywhere in its range;
                 // otherwise, and for other spin boxes, it steps by -3 to 3, where 0 changes
                 // nothing.
                 if (auto* box = qobject_cast<QSpinBox*>(s); box && raw % 2 == 0) {
                     // max − min + 1 is computed in long, not int; e.g. range 0 to 99 gives span
                     // 100, and raw 250 sets 0 + 125 % 100 = 25.
                     const long span = long(box->maximum()) - box->minimum() + 1;
                     box->setValue(box->minimum() + int(long(raw / 2) % std::max(1L, span)));
                 } else {
                     s->stepBy(by);
                 }
             },
             s);
        break;
    }
    case Kind::Slider: {
        auto* s = static_cast<QAbstractSlider*>(w);
        const unsigned raw = static_cast<unsigned>(m_rng());
        post("slide " + nameOf(s),
             [s, raw] {
                 // The same mapping as for spin boxes, over the slider's whole range; max(1, span)
                 // keeps the modulo from dividing by zero.
                 const long span = long(s->maximum()) - s->minimum() + 1;
                 s->setValue(s->minimum() + int(long(raw) % std::max(1L, span)));
             },
             s);
        break;
    }
    case Kind::Web: {
        auto* v = static_cast<QWebEngineView*>(w);
        // k picks an element modulo the count found in the page, e.g. k 512 with 7 links clicks
        // a[1], as 512 % 7 = 1.
        const int k = pick(1000);
        const int r = pick(10);
        QString script, what;
        // A link or button is followed 6 times in 10, a field focused 3 times in 10, history moved
        // back 1 time in 10.
        if (r < 6) {
            what = "follow link or button";
            script = QString("(function(){var a=document.querySelectorAll('a[href],area[href],input[type=submit],"
                             "button');if(!a.length)return -1;var e=a[%1%%a.length];e.click();return a.length;})()")
                         .arg(k);
        } else if (r < 9) {
            what = "focus a field";
            script = QString("(function(){var a=document.querySelectorAll('input,textarea,select');if(!a.length)"
                             "return -1;a[%1%%a.length].focus();return a.length;})()")
                         .arg(k);
        } else {
            what = "history back";
            script = "history.back()";
        }
        // The script's result is not read; the step line tells only what was tried.
        post(what + " in " + nameOf(v), [v, script] { v->page()->runJavaScript(script); }, v);
        break;
    }
    case Kind::GroupBox: {
        auto* g = static_cast<QGroupBox*>(w);
        post("toggle " + nameOf(g), [g] { g->setChecked(!g->isChecked()); }, g);
        break;
    }
    case Kind::Close: {
        // A dialog gets Escape half the time, which rejects it, and close() otherwise.
        const bool escape = qobject_cast<QDialog*>(w) && pick(2) == 0;
        post((escape ? "Escape on " : "close ") + nameOf(w),
             [w, escape] {
                 if (escape)
                     QTest::keyClick(w, Qt::Key_Escape);
                 else
                     w->close();
             },
             w);
        break;
    }
    case Kind::Pause: {
        // Pauses 200 to 1699 ms with nothing queued; the next tick comes when that time is up.
        const int ms = 200 + pick(1500);
        note("pause " + std::to_string(ms) + " ms");
        later(ms);
        break;
    }
    }
}

void Walker::actOnItems(QWidget* widget) {
    auto* view = static_cast<QAbstractItemView*>(widget);
    // Row and column are drawn as raw values and reduced when the action runs, against the model
    // as it is then.
    const unsigned row = static_cast<unsigned>(m_rng()), column = static_cast<unsigned>(m_rng());
    const int how = pick(100);
    static const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Delete, Qt::Key_Down, Qt::Key_Up, Qt::Key_Space};
    const Qt::Key key = keys[pick(5)];
    // Clicks 45 times in 100, double-clicks 25, right-clicks 20, key presses 10; the key is drawn
    // every time.
    const QString what = how < 45 ? "click" : how < 70 ? "double-click" : how < 90 ? "right-click" : "key on";
    post(what + " an entry of " + nameOf(view),
         [view, row, column, how, key] {
             QAbstractItemModel* m = view->model();
             if (!m) return;
             const QModelIndex root = view->rootIndex();
             QModelIndex index;
             if (auto* tree = qobject_cast<QTreeView*>(view)) {
                 std::vector<QModelIndex> shown;
                 // In a tree the rows as shown, expanded children included, are listed with
                 // indexBelow, at most 2000, and one of them is picked.
                 for (QModelIndex i = m->index(0, 0, root); i.isValid() && shown.size() < 2000; i = tree->indexBelow(i))
                     shown.push_back(i);
                 if (shown.empty()) return;
                 index = shown[row % shown.size()];
             } else {
                 const int rows = m->rowCount(root);
                 if (rows == 0) return;
                 std::vector<int> columns;
                 auto* table = qobject_cast<QTableView*>(view);
                 // Hidden table columns are skipped; for other views every column counts.
                 for (int c = 0; c < m->columnCount(root); ++c)
                     if (!table || !table->isColumnHidden(c)) columns.push_back(c);
                 if (columns.empty()) return;
                 index = m->index(static_cast<int>(row % static_cast<unsigned>(rows)), columns[column % columns.size()], root);
             }
             note("  row " + std::to_string(index.row()) + ", column " + std::to_string(index.column()) + ": \"" +
                  index.data().toString().left(40).toStdString() + "\"");
             view->scrollTo(index);
             const QRect r = view->visualRect(index);
             // An entry with no place on screen even after scrolling is not clicked.
             if (!r.isValid()) return;
             const QPoint at = r.center();
             QWidget* port = view->viewport();
             if (how < 45) {
                 QTest::mouseClick(port, Qt::LeftButton, {}, at);
             } else if (how < 70) {
                 QTest::mouseDClick(port, Qt::LeftButton, {}, at);
             } else if (how < 90) {
                 QTest::mousePress(port, Qt::RightButton, {}, at);
                 // The release may delete the viewport, which still notices. A synthesized release
                 // raises no context menu, so the event is sent by hand.
                 QPointer<QWidget> still(port);
                 QTest::mouseRelease(port, Qt::RightButton, {}, at);
                 if (!still) return;
                 QContextMenuEvent menu(QContextMenuEvent::Mouse, at, port->mapToGlobal(at));
                 QApplication::sendEvent(port, &menu);
             } else {
                 // The entry is made current first, so the key acts on it.
                 view->setCurrentIndex(index);
                 QTest::keyClick(view, key);
             }
         },
         view);
}

void Walker::windDownStep() {
    // At 20 ms or more a tick, 6000 ticks give the windows at least two minutes to close before
    // the walk ends as a fault.
    if (++m_windDownTicks > 6000) fatal("the program's windows would not close after the walk");
    // Each wind-down tick counts as a step, so closing keeps msSinceStep low.
    stepTaken();
    if (QWidget* popup = QApplication::activePopupWidget()) {
        post("close popup " + nameOf(popup), [popup] { popup->close(); }, popup);
    } else if (QWidget* modal = QApplication::activeModalWidget()) {
        // A window that only its own button closes (the capture window): after a few refusals, a
        // random step of the walk now and then finds that button.
        m_closeTries = modal == m_closing ? m_closeTries + 1 : 0;
        m_closing = modal;
        // From the fifth refusal on, every other tick acts on a random control of the modal window
        // instead of closing it: tries 5, 7 and 9 act, tries 6 and 8 close.
        if (m_closeTries >= 5 && m_closeTries % 2) {
            std::vector<Target> all = targets();
            // Pause and Close are removed: one does nothing, the other is what has been refused.
            all.erase(std::remove_if(all.begin(), all.end(),
                                     [](const Target& t) { return t.kind == Kind::Pause || t.kind == Kind::Close; }),
                      all.end());
            if (!all.empty()) act(all[static_cast<size_t>(pick(static_cast<int>(all.size())))]);
        } else {
            post("close " + nameOf(modal), [modal] { modal->close(); }, modal);
        }
    } else {
        const std::vector<QWidget*> windows = reachableWindows();
        if (windows.empty()) {
            // The tenth tick that finds no window ends the event loop with exit(0); m_finished
            // makes later ticks do nothing.
            if (++m_quietTicks >= 10) {
                m_finished = true;
                note("the program is closed");
                QCoreApplication::exit(0);
                return;
            }
        }
        for (QWidget* w : windows) {
            // The main window refuses to close while its check runs: the check is stopped first.
            auto* check = w->findChild<QPushButton*>("cmdCheck");
            // The button reads 中断 while the check runs; half the time it is clicked to stop the
            // check, otherwise the window is asked to close again.
            if (check && check->text() == "中断" && pick(2) == 0)
                post("click " + nameOf(check), [check] { check->click(); }, check);
            else
                post("close " + nameOf(w), [w] { w->close(); }, w);
        }
    }
    // Winding down ticks every 20 ms until the event loop ends.
    later(20);
}

} // namespace walk
