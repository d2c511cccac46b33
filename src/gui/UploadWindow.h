#pragma once
#include "gui/UploadWindowBase.h"
#include "publish/PageOptions.h"

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace gui {

// frmUpLoad: the upload window of the multi-page link collection, its page-composition panel.
class UploadWindow : public UploadWindowBase {
    Q_OBJECT
  public:
    explicit UploadWindow(QWidget* parent = nullptr);

    // The options as the panel shows them now.
    publish::MultiPageOptions options() const;
    void applyOptions(const publish::MultiPageOptions& o);

  protected:
    void saveSettings() override;
    void preview() override;

  private:
    QButtonGroup* m_view = nullptr;
    QButtonGroup* m_siteView = nullptr;
    QButtonGroup* m_genreView = nullptr;
    QPlainTextEdit* m_txtSiteView = nullptr;
    QPlainTextEdit* m_txtGenreView = nullptr;
    QLineEdit* m_selColor = nullptr;
    QCheckBox* m_chkSougo = nullptr;
    QPlainTextEdit* m_txtSougo = nullptr;
    QComboBox* m_cboPreviewPage = nullptr;
};

// Opens the upload window of the current mode modally (the main window's "リンク集の更新").
void openUploadWindow(QWidget* parent);

} // namespace gui
