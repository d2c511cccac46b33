#pragma once
// The progress of an upload run over the whole of its window (fraProgress with txtProgress), made
// the first time a run shows it.
#include "publish/UploadRun.h"

#include <QPointer>
#include <QString>

class QFrame;
class QPlainTextEdit;
class QWidget;

namespace gui {

class ProgressOverlay {
  public:
    void show(QWidget* window, const QString& text);
    void setText(const QString& text);
    void hide();
    QWidget* frame() const;
    // For the worker thread of a run: each text reaches the box through the window's event queue.
    publish::ProgressSink sink() const;

  private:
    QPointer<QFrame> m_frame;
    QPointer<QPlainTextEdit> m_text;
};

} // namespace gui
