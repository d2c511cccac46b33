/*
 * Resolves each side-panel choice to its widget in the check browser form, switches which one is
 * visible, and lays every part out from checkbrowser::panelRects. The current side is read back
 * from which widget is visible, so showSide and side agree without a stored field. Stacking order
 * is set by raise calls after the geometry is placed.
 */
#include "gui/CheckBrowserPanels.h"

#include "gui/CheckBrowserSitePanel.h"
#include "gui/WebView.h"
#include "ui_CheckBrowserWindow.h"

namespace gui {
namespace {

using checkbrowser::SidePanel;

// Whether a part of the window is switched on, also before the window itself is first shown.
bool shown(const QWidget* w) {
    return !w->isHidden();
}

} // namespace

QWidget* CheckBrowserPanels::sideWidget(SidePanel side) const {
    switch (side) {
    case SidePanel::None:
        return nullptr;
    case SidePanel::Favourites:
        return m_form.treIEFavorite;
    case SidePanel::SiteEdit:
        return m_form.fraSiteEdit;
    case SidePanel::SiteTree:
        return m_form.treKRList;
    }
    // Reached only for a value outside the enum; the caller gets no widget.
    return nullptr;
}

SidePanel CheckBrowserPanels::side() const {
    // The first visible panel in this order wins, so if two were visible Favourites would be
    // reported.
    for (SidePanel side : {SidePanel::Favourites, SidePanel::SiteEdit, SidePanel::SiteTree})
        if (shown(sideWidget(side))) return side;
    return SidePanel::None;
}

void CheckBrowserPanels::showSide(SidePanel side) {
    // Each of the three panels is shown only if it is the one asked for; None hides them all.
    for (SidePanel s : {SidePanel::Favourites, SidePanel::SiteTree, SidePanel::SiteEdit})
        sideWidget(s)->setVisible(s == side);
    if (QWidget* w = sideWidget(side)) w->raise();
}

void CheckBrowserPanels::toggleColumn() {
    m_form.fraFormBtns->setVisible(!shown(m_form.fraFormBtns));
}

void CheckBrowserPanels::toggleInputSettings() {
    QWidget* settings = m_form.fraInputData;
    settings->setVisible(!shown(settings));
    if (shown(settings)) settings->raise();
}

bool CheckBrowserPanels::inputSettingsShown() const {
    return shown(m_form.fraInputData);
}

void CheckBrowserPanels::place(QSize window, WebView* active, const std::array<WebView*, 2>& browsers) {
    const SidePanel s = side();
    const bool column = shown(m_form.fraFormBtns);
    const checkbrowser::PanelRects r =
        checkbrowser::panelRects(window, m_form.frmBottom->height(), s, column);
    m_form.fraTop->setGeometry(r.top);
    m_form.frmBottom->setGeometry(r.bottom);
    if (QWidget* w = sideWidget(s)) w->setGeometry(r.side);
    if (column) m_form.fraFormBtns->setGeometry(r.column);
    // Both browsers get the same rectangle; the raise calls below decide which is seen: the active
    // one, with the input settings above it.
    for (WebView* v : browsers)
        v->setGeometry(r.browsers);
    m_form.fraInputData->setGeometry(r.inputSettings);
    active->raise();
    if (inputSettingsShown()) m_form.fraInputData->raise();
}

} // namespace gui
