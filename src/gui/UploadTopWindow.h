#pragma once
#include "gui/UploadWindowBase.h"
#include "publish/PageOptions.h"

#include <memory>

class QButtonGroup;
class QLineEdit;
class QRadioButton;
namespace Ui {
class UploadTopWindow;
}

namespace gui {

// frmUpLoadTop: the upload window of the one-page link collection, its page-composition panel.
class UploadTopWindow : public UploadWindowBase {
    Q_OBJECT
  public:
    explicit UploadTopWindow(QWidget* parent = nullptr);
    ~UploadTopWindow() override;

    publish::OnePageOptions options() const;
    void applyOptions(const publish::OnePageOptions& o);

  protected:
    void saveSettings() override;
    void preview() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void selectGenre(int row);
    void chooseMode(int mode);
    void storeTemplate();
    void checkNumberBox(QLineEdit* box, const char* message, const char* reset);

    std::unique_ptr<Ui::UploadTopWindow> m_ui;
    QButtonGroup* m_mode = nullptr; // each button's ID the output mode it stands for
    QList<QRadioButton*> m_modes;
    int m_genreId = -1; // the genre whose options the panel shows
    bool m_templateChanged = false;
    bool m_checkedGenres = false;
    bool m_checking = false;
};

} // namespace gui
