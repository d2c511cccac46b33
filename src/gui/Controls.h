#pragma once
// Makers of the controls the windows build by name.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QString>
#include <QStyle>

#include <vector>

namespace gui {

// A window of fixed size: a window manager shows its title and the close box only.
constexpr Qt::WindowFlags kFixedWindowFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// Never a dialog's default button: Return in a text box presses nothing.
inline QPushButton* namedButton(const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// Texts from records and settings are shown as written, never as markup.
inline QLabel* plainLabel(const QString& text) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The box selects its whole text whenever the user enters it, so that typing replaces it; a
// right-click that enters it offers to copy and cut what it then shows selected. For line and
// plain-text boxes.
void selectAllOnEntry(QWidget* box);

// A form's control arrays carry their names as the windows know them, `cmdOpen(0)`: uic writes the
// index into the variable's name (`cmdOpen_0_`), and every control of `root` named so is renamed
// back. Called right after a form's setupUi.
void restoreArrayNames(QWidget* root);

// The hourglass for the length of one action, however the action ends (a database error too).
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// A window's own controls switched off while a job runs, but one (the progress panel or the area
// that covers them), so that neither a click nor a key reaches them while events run; the window
// itself stays enabled, its progress readable and its close answered. Controls that were off
// already stay off when the job ends.
class ParkedControls {
  public:
    ParkedControls() = default;
    ParkedControls(QWidget* window, const QWidget* except) { park(window, except); }
    ~ParkedControls() { release(); }
    ParkedControls(const ParkedControls&) = delete;
    ParkedControls& operator=(const ParkedControls&) = delete;

    void park(QWidget* window, const QWidget* except) {
        for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w != except && !w->isWindow() && w->isEnabled()) {
                w->setEnabled(false);
                m_parked.emplace_back(w);
            }
    }
    void release() {
        for (const QPointer<QWidget>& w : m_parked)
            if (w) w->setEnabled(true);
        m_parked.clear();
    }

  private:
    std::vector<QPointer<QWidget>> m_parked;
};

// A genre drop-down takes the width of its column, whatever the genre names: a long name would
// otherwise widen its window. Its list opens as wide as the longest name.
class GenreDropDown : public QComboBox {
  public:
    explicit GenreDropDown(QWidget* parent = nullptr) : QComboBox(parent) {
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        setMinimumContentsLength(8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void showPopup() override {
        QAbstractItemView* list = view();
        list->setMinimumWidth(list->sizeHintForColumn(0) + list->verticalScrollBar()->sizeHint().width() +
                              2 * list->style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
        QComboBox::showPopup();
    }
};

} // namespace gui
