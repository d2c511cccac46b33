#pragma once
// The program's icon for its windows: the menu entry's own drawing (packaging/korvane.svg), so that
// a title bar, task bar and window switcher show the program rather than Qt's generic window.
#include <QIcon>

namespace gui {

// Rendered at the sizes desktops ask for; null only when the drawing cannot be read.
QIcon programIcon();

} // namespace gui
