#include "gui/ProgramIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace gui {

QIcon programIcon() {
    // Rendered here rather than left to an image plugin: no plugin has to be found at run time.
    QSvgRenderer drawing(QStringLiteral(":/korvane/korvane.svg"));
    if (!drawing.isValid()) return {};
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        drawing.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace gui
