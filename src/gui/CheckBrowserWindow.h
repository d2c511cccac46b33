#pragma once
// frmCheckBrowser "チェックブラウザ": two browsers for visiting partner sites, the site-edit panel
// beside them, one-click input, automatic form filling, the favourites and site trees and the
// link overlay written into every finished page.
#include "checkbrowser/InputItems.h"
#include "checkbrowser/SiteTrees.h"
#include "core/Database.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace gui {

class CheckBrowserSitePanel;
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
    CheckBrowserSitePanel* sitePanel() const { return m_panel; }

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
    void buildWidgets();
    void buildInputPanel();
    void wireBrowser(int i);
    void layoutWindow();
    void focusActive();
    void afterToggle();
    void showLeft(QWidget* panel);
    void documentComplete(int i);
    QString searchUrl() const;
    checkbrowser::InputItems inputItems() const;
    checkbrowser::PanelState panelState() const;
    void fillTree(QTreeWidget* tree, const std::vector<checkbrowser::TreeNode>& nodes);

    std::unique_ptr<core::Database> m_db;
    int m_mode = 0;
    QString m_startUrl;
    int m_active = 0;
    bool m_newRecord = false;
    bool m_closing = false;
    bool m_favouritesBuilt = false;
    bool m_siteTreeBuilt = false;
    std::string m_favouritesFolder;
    std::vector<checkbrowser::TreeNode> m_favouriteNodes;

    QWidget* m_top = nullptr;
    std::array<WebView*, 2> m_web{};
    QLineEdit* m_txtURL = nullptr;
    QCheckBox* m_chkLinkWindow = nullptr;
    QCheckBox* m_chkAllInputMail = nullptr;
    QFrame* m_bottom = nullptr;
    QLabel* m_lblLoadFlg = nullptr;
    QLabel* m_lblMes = nullptr;
    CheckBrowserSitePanel* m_panel = nullptr;
    QFrame* m_formBtns = nullptr;
    QFrame* m_inputPanel = nullptr;
    // txtInputData(k): single-line boxes, and multi-line ones for the introductions 4 to 6.
    std::array<QLineEdit*, checkbrowser::kInputItemCount> m_itemLine{};
    std::array<QPlainTextEdit*, checkbrowser::kInputItemCount> m_itemText{};
    std::array<QLabel*, 3> m_textCnt{};
    QLineEdit* m_txtSearchWord = nullptr;
    QTreeWidget* m_treFav = nullptr;
    QTreeWidget* m_treKR = nullptr;
};

} // namespace gui
