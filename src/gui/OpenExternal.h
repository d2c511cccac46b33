#pragma once
// Everything the program hands to the desktop (a page for the user's browser, a manual page for
// the file's program) goes through here, so that a test can stand in for the desktop and nothing
// leaves the machine.
#include <QUrl>

#include <functional>

namespace gui {

// False when nothing could take the address; callers ignore the failure.
bool openExternally(const QUrl& url);

// Replaces the desktop for the program's life (or until the next call); an empty function
// brings the desktop back.
void setExternalOpener(std::function<bool(const QUrl&)> opener);

} // namespace gui
