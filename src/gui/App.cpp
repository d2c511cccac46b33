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
