#pragma once
#include "gui/UploadWindowBase.h"
#include "publish/PageOptions.h"

#include <memory>

class QButtonGroup;
namespace Ui {
class UploadWindow;
}

namespace gui {

// frmUpLoad: the upload window of the multi-page link collection, its page-composition panel.
class UploadWindow : public UploadWindowBase {
    Q_OBJECT
  public:
    explicit UploadWindow(QWidget* parent = nullptr);
    ~UploadWindow() override;

    // The options as the panel shows them now.
    publish::MultiPageOptions options() const;
    void applyOptions(const publish::MultiPageOptions& o);

  protected:
    void saveSettings() override;
    void preview() override;

  private:
    std::unique_ptr<Ui::UploadWindow> m_ui;
    // The option arrays, each button's ID the value it stands for.
    QButtonGroup* m_view = nullptr;
    QButtonGroup* m_siteView = nullptr;
    QButtonGroup* m_genreView = nullptr;
};

// Opens the upload window of the current mode modally (the main window's "リンク集の更新").
void openUploadWindow(QWidget* parent);

} // namespace gui
