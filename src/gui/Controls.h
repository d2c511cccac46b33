#pragma once
// Makers of the controls the windows build by name.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QString>

namespace gui {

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

} // namespace gui
