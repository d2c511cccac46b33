#include "gui/QtPrompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>

namespace gui {

namespace {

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
    // Its label is made on the first show; formatting is fixed before then.
    for (QLabel* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    QCheckBox* check = nullptr;
    if (offer && !offer->text.isEmpty()) {
        check = new QCheckBox(offer->text, &dialog);
        check->setObjectName("chkStopBoxes");
        if (dialog.layout()) dialog.layout()->addWidget(check);
    }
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
