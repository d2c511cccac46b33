/*
 * Sends each address to a replaceable function when one is set, and otherwise to Qt's desktop
 * services.
 */
#include "gui/OpenExternal.h"

#include <QDesktopServices>

namespace gui {
namespace {

std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> f;
    return f;
}

} // namespace

bool openExternally(const QUrl& url) {
    if (opener()) return opener()(url);
    return QDesktopServices::openUrl(url);
}

void setExternalOpener(std::function<bool(const QUrl&)> f) { opener() = std::move(f); }

} // namespace gui
