#include "gui/QtPrompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>

#include <algorithm>

namespace gui {

namespace {

// The window's frame draws the title in its own font, often bold, beside its icon and buttons. Qt
// sizes a box by its text and leaves the title a narrow margin, so a long title would be cut: a box
// is made as wide as its title needs, as far as the screen allows.
int titleWidth(const QString& title, const QWidget& box) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int wanted = metrics.horizontalAdvance(title) + 6 * metrics.height();
    const QScreen* screen = box.screen();
    return screen ? std::min(wanted, screen->availableGeometry().width()) : wanted;
}

// A row as wide as the title needs, at the foot of a box's layout.
void widenForTitle(QLayout* layout, const QString& title, const QWidget& box) {
    if (!layout) return;
    const QMargins margins = layout->contentsMargins();
    const int width = std::max(titleWidth(title, box) - margins.left() - margins.right(), 0);
    auto* row = new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    if (auto* grid = qobject_cast<QGridLayout*>(layout))
        grid->addItem(row, grid->rowCount(), 0, 1, grid->columnCount());
    else
        layout->addItem(row);
}

// Texts are shown as they are: a box may quote a page's own words, and markup in them must not
// turn into links or formatting in the program's boxes.
Answer showMessage(Icon icon, const QString& title, const QString& text, Buttons buttons, CheckOffer* offer) {
    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
    case Icon::None: qicon = QMessageBox::NoIcon; break;
    case Icon::Information: qicon = QMessageBox::Information; break;
    case Icon::Warning: qicon = QMessageBox::Warning; break;
    case Icon::Error: qicon = QMessageBox::Critical; break;
    }
    QMessageBox::StandardButtons std = QMessageBox::Ok;
    switch (buttons) {
    case Buttons::Ok: std = QMessageBox::Ok; break;
    case Buttons::YesNo: std = QMessageBox::Yes | QMessageBox::No; break;
    case Buttons::YesNoCancel: std = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case Buttons::OkCancel: std = QMessageBox::Ok | QMessageBox::Cancel; break;
    }
    QMessageBox box(qicon, title, text, std, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    QCheckBox* check = offer && !offer->text.isEmpty() ? new QCheckBox(offer->text) : nullptr;
    if (check) box.setCheckBox(check);
    // The box sets its own fixed size from its layout when shown. Last, as setting the check box
    // lays the box out anew.
    widenForTitle(box.layout(), title, box);
    const int result = box.exec();
    if (check) offer->taken = check->isChecked();
    switch (result) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Ok: return Answer::Ok;
    default: return Answer::Cancel;
    }
}

std::optional<QString> showInput(const QString& title, const QString& prompt, const QString& def, CheckOffer* offer) {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(def);
    dialog.setInputMode(QInputDialog::TextInput);
    // The dialog builds its layout on the first show, or when asked for a button's text: now, so
    // the check box and the title's row below go into it.
    (void)dialog.okButtonText();
    // Its label came with the layout; its formatting is fixed before the first show.
    for (QLabel* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    QCheckBox* check = nullptr;
    if (offer && !offer->text.isEmpty()) {
        check = new QCheckBox(offer->text, &dialog);
        check->setObjectName("chkStopBoxes");
        if (dialog.layout()) dialog.layout()->addWidget(check);
    }
    widenForTitle(dialog.layout(), title, dialog); // the dialog takes its layout's size
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (check) offer->taken = check->isChecked();
    if (!ok) return std::nullopt;
    return dialog.textValue();
}

} // namespace

Answer QtPrompter::doMessage(Icon icon, const QString& title, const QString& text, Buttons buttons) {
    return showMessage(icon, title, text, buttons, nullptr);
}

Answer QtPrompter::doMessageOffering(Icon icon, const QString& title, const QString& text, Buttons buttons,
                                     CheckOffer& offer) {
    return showMessage(icon, title, text, buttons, &offer);
}

std::optional<QString> QtPrompter::doInput(const QString& title, const QString& prompt, const QString& def) {
    return showInput(title, prompt, def, nullptr);
}

std::optional<QString> QtPrompter::doInputOffering(const QString& title, const QString& prompt, const QString& def,
                                                   CheckOffer& offer) {
    return showInput(title, prompt, def, &offer);
}

QString QtPrompter::doOpenFile(const QString& title, const QString& dir, const QString& filter) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, dir, filter);
}

QString QtPrompter::doSaveFile(const QString& title, const QString& dir, const QString& filter, const QString& name) {
    QString start = name.isEmpty() ? dir : dir + "/" + name;
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, start, filter);
}

std::optional<QColor> QtPrompter::doPickColour(const QColor& initial) {
    QColor c = QColorDialog::getColor(initial, QApplication::activeWindow());
    if (!c.isValid()) return std::nullopt;
    return c;
}

} // namespace gui
