#pragma once
// What frmUpLoad and frmUpLoadTop share: the two panels and their buttons, the server panel, the
// base-file and default-banner choosers and the preview. Each window adds its own page-composition
// controls and settings.
#include "core/Database.h"

#include <QDialog>

#include <array>
#include <memory>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace gui {

class UploadServerPanel;

class UploadWindowBase : public QDialog {
    Q_OBJECT
  public:
    // Shows the page-composition panel (0) or the server panel (1).
    void showPanel(int index);

  protected:
    // baseFile: "BasePage.html" or "BasePage_top.html"; bannerStem: the default banner's name.
    UploadWindowBase(const char* objectName, bool onePage, const char* baseFile, const char* bannerStem,
                     QWidget* parent);

    // fraUpLoad, the server panel (its FTP_Section settings are loaded with the window).
    UploadServerPanel* serverPanel() const { return m_fraUpLoad; }

  protected:
    // The page-composition panel, for the window's own controls.
    QWidget* compositionPanel() const { return m_fraCreatePage; }
    // The base-file row, the default-banner picture with its button, and the preview button.
    QWidget* makeBaseFileRow();
    QWidget* makeDefaultBannerBox();
    // The banner settings: box size, the two check boxes and the default-banner chooser. With
    // watchSizes the size boxes report their focus loss to this window's event filter.
    QGroupBox* makeBannerBox(const QString& title, bool watchSizes);
    QPushButton* makePreviewButton();

    void done(int r) override;
    void showEvent(QShowEvent* event) override;
    // Writes the window's settings; skipped when the window closes itself without saving.
    virtual void saveSettings() = 0;
    virtual void preview() = 0;
    void closeWithoutSaving();

    std::string iniPath() const;
    std::string bannerFolder() const;
    core::Database& db() { return *m_db; }

    std::array<QLineEdit*, 2> m_bannerSize{};
    QCheckBox* m_chkDefaultBanner = nullptr;
    QCheckBox* m_chkImgHeWiMax = nullptr;

  private:
    // At first as large as its content where the screen's free area allows, else as large as that
    // area, scrolling downwards; the user may resize it.
    void fitToScreen();
    void chooseBaseFile();
    void chooseDefaultBanner();
    void refreshBaseFileLabel();
    void showDefaultBanner(const std::string& path);

    const char* m_baseFile;
    const char* m_bannerStem;
    std::unique_ptr<core::Database> m_db;
    QWidget* m_panelButtons = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_fraCreatePage = nullptr;
    UploadServerPanel* m_fraUpLoad = nullptr;
    QLabel* m_lblSetBaseFile = nullptr;
    QLabel* m_picDefaultBanner = nullptr;
    bool m_finished = false;
    bool m_save = true;
    bool m_fitted = false;
};

} // namespace gui
