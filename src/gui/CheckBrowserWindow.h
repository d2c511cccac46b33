#pragma once
// frmCheckBrowser "チェックブラウザ": two browsers for visiting partner sites, the site-edit panel
// beside them, one-click input, automatic form filling, the favourites and site trees and the
// link overlay written into every finished page.
#include "checkbrowser/InputItems.h"
#include "core/Database.h"

#include <QDialog>

#include <array>
#include <memory>

class QTreeWidgetItem;
namespace Ui {
class CheckBrowserWindow;
}

namespace gui {

class BrowserTrees;
class CheckBrowserPanels;
class CheckBrowserSitePanel;
class InputItemBoxes;
class PageOverlay;
class WebView;

// Opens the check browser modally on site vID (-1 for none) and vStartURL; vMode is kept and has
// no effect. True when the site-edit panel started a new record while it was open.
bool pCheckBrowser(int vID, const QString& vStartURL, int vMode, QWidget* parent = nullptr);

class CheckBrowserWindow : public QDialog {
    Q_OBJECT
  public:
    CheckBrowserWindow(int vID, const QString& vStartURL, int vMode, QWidget* parent = nullptr);
    ~CheckBrowserWindow() override;

    bool newRecord() const { return m_newRecord; }
    int activeIndex() const { return m_active; }
    WebView* activeBrowser() const { return m_web[m_active]; }
    CheckBrowserSitePanel* sitePanel() const;

    void navigateActive(const QString& address);
    void switchBrowser();                      // Command1
    void oneClick(int k);                      // cmdDataInput(k)
    void fillForms();                          // cmdAllInput
    void toggleFavourites();                   // cmdIEFavorite
    void toggleSiteTree();                     // cmdKRList
    void toggleSitePanel();                    // cmdSiteEdit
    void openSiteNode(Qt::MouseButton button); // release over treKRList
    void openFavouriteNode(QTreeWidgetItem* item);
    void linkWindowToggled(); // chkLinkWindow

  signals:
    // The overlay step of a finished page is done (injected or not); for tests and nothing else.
    void overlayDone(int browser, const QString& outcome);
    void formFillDone();

  public slots:
    void reject() override;

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void connectButtons();
    void wireBrowser(int i);
    void layoutWindow();
    void focusActive();
    void afterToggle();
    void documentComplete(int i);
    QString searchUrl() const;
    checkbrowser::PanelState panelState() const;

    std::unique_ptr<Ui::CheckBrowserWindow> m_ui;
    std::unique_ptr<core::Database> m_db;
    std::unique_ptr<InputItemBoxes> m_items;
    std::unique_ptr<BrowserTrees> m_trees;
    std::unique_ptr<CheckBrowserPanels> m_panels;
    std::unique_ptr<PageOverlay> m_overlay;
    int m_mode = 0;
    QString m_startUrl;
    int m_active = 0;
    bool m_newRecord = false;
    bool m_closing = false;
    std::array<WebView*, 2> m_web{};
};

} // namespace gui
