/*
 * Lays out the check browser from the window size: a fixed-height top row, a bottom status line of
 * the given height, and between them an optional left side panel, an optional one-click column and
 * the browser area in the remaining width.
 */
#include "checkbrowser/PanelLayout.h"

#include <algorithm>

namespace checkbrowser {
namespace {

// 15 twips make one pixel.
constexpr int px(int twips) {
    // Integer division, so any remainder is dropped: 720 twips give 48 px and 4335 give 289.
    return twips / 15;
}
constexpr int kTop = px(720);
constexpr int kTreeWidth = px(4335);
constexpr int kSiteEditWidth = px(5535);
constexpr int kColumnWidth = px(1215);

int sideWidth(SidePanel side) {
    switch (side) {
    case SidePanel::None:
        return 0;
    case SidePanel::SiteEdit:
        return kSiteEditWidth;
    case SidePanel::Favourites:
    case SidePanel::SiteTree:
        return kTreeWidth;
    }
    return 0;
}

} // namespace

SidePanel sideAfterPress(SidePanel shown, SidePanel pressed) {
    return shown == pressed ? SidePanel::None : pressed;
}

PanelRects panelRects(QSize window, int bottomHeight, SidePanel side, bool column) {
    const int w = window.width();
    const int h = window.height();
    PanelRects r;
    r.top = QRect(0, 0, w, kTop);
    const int bottomTop = h - bottomHeight;
    r.bottom = QRect(0, bottomTop, w, bottomHeight);
    const int below = std::max(0, bottomTop - kTop);
    int offset = sideWidth(side);
    if (offset > 0) r.side = QRect(0, kTop, offset, below);
    if (column) {
        r.column = QRect(offset, kTop, kColumnWidth, below);
        offset += kColumnWidth;
    }
    r.browsers = QRect(offset, kTop, std::max(0, w - offset), below);
    r.inputSettings = QRect(0, kTop, w, std::max(0, h - kTop));
    return r;
}

} // namespace checkbrowser
