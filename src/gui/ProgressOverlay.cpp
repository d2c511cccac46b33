/*
 * Builds a framed read-only text box over a window on first use and gives a worker thread a sink
 * that posts text into it. Both pointers are QPointers, so a frame deleted with its window reads
 * as null.
 */
#include "gui/ProgressOverlay.h"

#include <QFrame>
#include <QPlainTextEdit>

namespace gui {

void ProgressOverlay::show(QWidget* window, const QString& text) {
    // The frame is created only on the first call, as a child of that window; later calls only
    // resize, refill and raise it.
    if (!m_frame) {
        m_frame = new QFrame(window);
        m_frame->setObjectName("fraProgress");
        m_frame->setFrameShape(QFrame::Box);
        m_frame->setAutoFillBackground(true);
        m_text = new QPlainTextEdit(m_frame);
        m_text->setObjectName("txtProgress");
        m_text->setReadOnly(true);
    }
    // Over the whole client area; the text 240 twips in, 360 down, 480 narrower, 600 shorter.
    m_frame->setGeometry(window->rect());
    m_text->setGeometry(16, 24, window->width() - 32, window->height() - 40);
    setText(text);
    m_frame->raise();
    m_frame->show();
}

void ProgressOverlay::setText(const QString& text) {
    // Before the first show this and hide do nothing.
    if (m_text) m_text->setPlainText(text);
}

void ProgressOverlay::hide() {
    if (m_frame) m_frame->hide();
}

QWidget* ProgressOverlay::frame() const {
    return m_frame;
}

publish::ProgressSink ProgressOverlay::sink() const {
    // Each text is copied into a QString and posted through the event queue; the check inside
    // skips a box deleted before the post runs.
    QPointer<QPlainTextEdit> box = m_text;
    return [box](const std::string& text) {
        QMetaObject::invokeMethod(
            box,
            [box, t = QString::fromStdString(text)] {
                if (box) box->setPlainText(t);
            },
            Qt::QueuedConnection);
    };
}

} // namespace gui
