#pragma once
#include <QDialog>

#include <string>

class QPushButton;

namespace gui {

class WebView;

// frmPagePreview: shows a built page from the temporary file tmp.html, which is deleted as soon as
// the page has loaded.
class PagePreviewWindow : public QDialog {
    Q_OBJECT
  public:
    explicit PagePreviewWindow(std::string tmpPath, QWidget* parent = nullptr);

    bool loaded() const { return m_loaded; }

  signals:
    void pageLoaded();

  private:
    std::string m_tmpPath;
    WebView* m_web = nullptr;
    bool m_loaded = false;
};

// Writes the page to tmp.html in the program folder and shows it modally.
void showPagePreview(QWidget* parent, const std::string& page);

} // namespace gui
