#pragma once
#include "gui/UploadWindowBase.h"
#include "publish/PageOptions.h"

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;

namespace gui {

// frmUpLoadTop: the upload window of the one-page link collection, its page-composition panel.
class UploadTopWindow : public UploadWindowBase {
    Q_OBJECT
  public:
    explicit UploadTopWindow(QWidget* parent = nullptr);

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

    QListWidget* m_lstGenreList = nullptr;
    QButtonGroup* m_mode = nullptr;
    QList<QRadioButton*> m_modes;
    QPlainTextEdit* m_txtOutputGenre = nullptr;
    QLineEdit* m_txtSiteNameMaxLength = nullptr;
    QComboBox* m_cboSiteNameTail = nullptr;
    int m_genreId = -1; // the genre whose options the panel shows
    bool m_templateChanged = false;
    bool m_checkedGenres = false;
    bool m_checking = false;
};

} // namespace gui
