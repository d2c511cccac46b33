/*
 * Holds the one AppState the windows share, made on the first call of app(), along with helpers
 * for manual page addresses, Windows colour values and opening the mode-selection window.
 */
#include "gui/App.h"

#include "core/ProgramFolder.h"
#include "gui/LoginWindow.h"

#include <QApplication>

namespace gui {

std::string AppState::path(const std::string& relative) const { return core::inFolder(folder, relative); }

AppState& app() {
    static AppState state;
    return state;
}

QUrl manualPage(const QString& name) {
    const std::string folder = core::shippedPath(app().folder, "Manual");
    return QUrl::fromLocalFile(QString::fromStdString(core::inFolder(folder, name.toStdString())));
}

QString startPage() { return manualPage("main.html").toString(); }

// Red is the low byte, so 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF; toWinColour packs
// them back the same way.
QColor fromWinColour(long v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); }

long toWinColour(const QColor& c) { return long(c.red()) | (long(c.green()) << 8) | (long(c.blue()) << 16); }

bool showModeSelection() {
    auto* login = new LoginWindow;
    if (!login->load()) {
        delete login;
        return false;
    }
    login->show();
    return true;
}

} // namespace gui
