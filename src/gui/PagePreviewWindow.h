#pragma once
#include <QDialog>

#include <memory>
#include <string>

namespace Ui {
class PagePreviewWindow;
}

namespace gui {

// frmPagePreview: shows a built page from the temporary file tmp.html, which is deleted as soon as
// the page has loaded.
class PagePreviewWindow : public QDialog {
    Q_OBJECT
  public:
    explicit PagePreviewWindow(std::string tmpPath, QWidget* parent = nullptr);
    ~PagePreviewWindow() override;

    bool loaded() const { return m_loaded; }

  signals:
    void pageLoaded();

  private:
    std::unique_ptr<Ui::PagePreviewWindow> m_ui;
    std::string m_tmpPath;
    bool m_loaded = false;
};

// Writes the page to tmp.html in the program folder and shows it modally.
void showPagePreview(QWidget* parent, const std::string& page);

} // namespace gui
