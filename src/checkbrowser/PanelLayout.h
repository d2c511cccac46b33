#pragma once
// Where the parts of the check browser sit: the button rows at the top, the status line at the
// bottom, between them at most one side panel at the left, the one-click column beside it and the
// two browsers (one over the other) in the rest. The input settings cover everything below the
// button rows. The widths are the form's twips turned into pixels.
#include <QRect>
#include <QSize>

namespace checkbrowser {

// What the left side of the check browser shows; its three buttons take turns.
enum class SidePanel { None, Favourites, SiteEdit, SiteTree };

// The side after one of its buttons was pressed: the panel shown goes away, any other replaces it.
SidePanel sideAfterPress(SidePanel shown, SidePanel pressed);

struct PanelRects {
    QRect top;
    QRect bottom;
    QRect side;   // empty when no side panel is shown
    QRect column; // empty when the one-click column is hidden
    QRect browsers;
    QRect inputSettings;
};

// The status line is bottomHeight high; nothing comes out of negative size in a window too small.
PanelRects panelRects(QSize window, int bottomHeight, SidePanel side, bool column);

} // namespace checkbrowser
