#pragma once
// The check browser's panel switching: which side panel is shown (favourites, site data or the site
// tree, one at a time), the one-click column and the input settings over everything, and where
// each part sits in the window (checkbrowser::panelRects). The visibility of the parts is their
// state; nothing else is kept.
#include "checkbrowser/PanelLayout.h"

#include <QSize>

#include <array>

class QWidget;
namespace Ui {
class CheckBrowserWindow;
}

namespace gui {

class WebView;

class CheckBrowserPanels {
  public:
    explicit CheckBrowserPanels(Ui::CheckBrowserWindow& form) : m_form(form) {}

    checkbrowser::SidePanel side() const;
    // What the side shows after its button for `pressed`.
    checkbrowser::SidePanel afterPress(checkbrowser::SidePanel pressed) const {
        return checkbrowser::sideAfterPress(side(), pressed);
    }
    void showSide(checkbrowser::SidePanel side);
    void toggleColumn();
    void toggleInputSettings();
    bool inputSettingsShown() const;

    // Places every part for the window's size; the active browser is put in front of the other, the
    // input settings in front of both.
    void place(QSize window, WebView* active, const std::array<WebView*, 2>& browsers);

  private:
    QWidget* sideWidget(checkbrowser::SidePanel side) const;

    Ui::CheckBrowserWindow& m_form;
};

} // namespace gui
