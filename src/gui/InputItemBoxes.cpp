/*
 * Finds the form's txtInputData boxes by object name, wires each multi-line box to its character
 * counter, and moves item texts into and out of the boxes. Each index uses a multi-line box when
 * the form has one and a single-line box otherwise. show writes texts without triggering the live
 * counter update. items reads them back in index order.
 */
#include "gui/InputItemBoxes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace gui {
namespace {

constexpr int kFirstCountedItem = 4; // lblTextCnt(0) counts txtInputData(4)

} // namespace

InputItemBoxes::InputItemBoxes(QWidget* form) {
    for (int k = 0; k < checkbrowser::kInputItemCount; ++k) {
        const QString name = QString("txtInputData(%1)").arg(k);
        m_line[k] = form->findChild<QLineEdit*>(name);
        m_text[k] = form->findChild<QPlainTextEdit*>(name);
        if (!m_text[k]) continue;
        // Multi-line box k looks up lblTextCnt(k − 4). The lambda captures both pointers, so
        // typing updates the counter without going back through this object.
        m_counter[k] = form->findChild<QLabel*>(QString("lblTextCnt(%1)").arg(k - kFirstCountedItem));
        QObject::connect(m_text[k], &QPlainTextEdit::textChanged, m_text[k],
                         [box = m_text[k], count = m_counter[k]] {
                             count->setText(checkbrowser::itemLengthText(box->toPlainText()));
                         });
    }
}

void InputItemBoxes::show(const checkbrowser::InputItems& items,
                          const std::array<bool, checkbrowser::kInputItemCount>& stored) {
    for (int k = 0; k < checkbrowser::kInputItemCount; ++k) {
        if (m_text[k]) {
            // With textChanged blocked, the counter's lambda stays silent, so an item that was not
            // stored keeps the counter text the form already had.
            const QSignalBlocker quiet(m_text[k]);
            m_text[k]->setPlainText(items[k]);
            if (stored[k]) m_counter[k]->setText(checkbrowser::itemLengthText(items[k]));
        } else {
            m_line[k]->setText(items[k]);
        }
    }
}

checkbrowser::InputItems InputItemBoxes::items() const {
    checkbrowser::InputItems items;
    for (int k = 0; k < checkbrowser::kInputItemCount; ++k)
        items[k] = m_text[k] ? m_text[k]->toPlainText() : m_line[k]->text();
    return items;
}

} // namespace gui
