#pragma once
// What the windows share while the program runs: the program folder, the common settings held in
// memory from start-up on, and the mode context chosen on the mode-selection window.
#include "core/ModeContext.h"
#include "core/ProgramSettings.h"

#include <QColor>
#include <QString>
#include <QUrl>

#include <string>

namespace gui {

struct AppState {
    std::string folder; // program folder, trailing "/"
    core::ProgramSettings settings;
    core::ModeContext mode;

    std::string path(const std::string& relative) const;
};

AppState& app();

// A page of the manual shipped with the program (Manual/<name>): the help, the browsers' start
// page and the capture's test page all open these, so they work without a network.
QUrl manualPage(const QString& name);
QString startPage(); // the browsers' home: manualPage("main.html") as text

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }

// Windows colour values are 0x00BBGGRR.
QColor fromWinColour(long value);
long toWinColour(const QColor& c);

// Opens a new mode-selection window and runs its start-up; false when the program must end.
// Used at program start and whenever the main window closes.
bool showModeSelection();

} // namespace gui
