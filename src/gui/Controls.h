#pragma once
// Makers of the controls the windows build by name.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QString>
#include <QStyle>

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

// The hourglass for the length of one action, however the action ends (a database error too).
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// A genre drop-down takes the width of its column, whatever the genre names: a long name would
// otherwise widen its window. Its list opens as wide as the longest name.
class GenreDropDown : public QComboBox {
  public:
    GenreDropDown() {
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
