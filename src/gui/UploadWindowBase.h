#pragma once
// What frmUpLoad and frmUpLoadTop share: the two panels and their buttons, the server panel, the
// base-file and default-banner choosers and the preview. The shared frame is this class's form;
// each window's own form fills the page-composition panel and carries the choosers' controls under
// the same names.
#include "core/Database.h"

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QPushButton;
namespace Ui {
class UploadWindowBase;
}

namespace gui {

class UploadServerPanel;

class UploadWindowBase : public QDialog {
    Q_OBJECT
  public:
    ~UploadWindowBase() override;

    // Shows the page-composition panel (0) or the server panel (1).
    void showPanel(int index);

  protected:
    // baseFile: "BasePage.html" or "BasePage_top.html"; bannerStem: the default banner's name.
    UploadWindowBase(const char* objectName, bool onePage, const char* baseFile, const char* bannerStem,
                     QWidget* parent);

    // fraUpLoad, the server panel (its FTP_Section settings are loaded with the window).
    UploadServerPanel* serverPanel() const { return m_fraUpLoad; }

    // The page-composition panel, which the window's own form fills.
    QWidget* compositionPanel() const;
    // Gives the choosers and the preview their controls, once the window's form is set up.
    template <typename Form> void attachSharedControls(Form& form) {
        attachSharedControls(form.cmdOpenBaseFile, form.lblSetBaseFile, form.picDefaultBanner,
                             form.cmdDefaultBanner, form.cmdPreview);
    }

    void done(int r) override;
    void showEvent(QShowEvent* event) override;
    // Writes the window's settings; skipped when the window closes itself without saving.
    virtual void saveSettings() = 0;
    virtual void preview() = 0;
    void closeWithoutSaving();

    std::string iniPath() const;
    std::string bannerFolder() const;
    core::Database& db() { return *m_db; }

  private:
    void attachSharedControls(QPushButton* openBaseFile, QLabel* baseFileState, QLabel* defaultBanner,
                              QPushButton* chooseDefaultBanner, QPushButton* previewButton);
    // At first as large as its content where the screen's free area allows, else as large as that
    // area, scrolling downwards; the user may resize it. The width is what the server panel asks:
    // the page-composition panel's form asks for none and its columns share what they are given.
    void fitToScreen();
    void chooseBaseFile();
    void chooseDefaultBanner();
    void refreshBaseFileLabel();
    void showDefaultBanner(const std::string& path);

    std::unique_ptr<Ui::UploadWindowBase> m_ui;
    const char* m_baseFile;
    const char* m_bannerStem;
    std::unique_ptr<core::Database> m_db;
    UploadServerPanel* m_fraUpLoad = nullptr;
    QLabel* m_lblSetBaseFile = nullptr;
    QLabel* m_picDefaultBanner = nullptr;
    bool m_finished = false;
    bool m_save = true;
    bool m_fitted = false;
};

} // namespace gui
