/*
 * Shows a built page by writing it atomically to tmp.html, loading that file into a WebView and
 * deleting it once the view reports the document complete. showPagePreview deletes it again after
 * the modal run, which covers a window closed before the load finished.
 */
#include "gui/PagePreviewWindow.h"

#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/WebView.h"
#include "publish/PageText.h"
#include "ui_PagePreviewWindow.h"

#include <QPushButton>

namespace gui {

PagePreviewWindow::PagePreviewWindow(std::string tmpPath, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::PagePreviewWindow>()), m_tmpPath(std::move(tmpPath)) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    m_ui->setupUi(this);
    WebView* web = m_ui->webPreview;
    web->allowRemoteImages(); // banners given as web addresses
    connect(m_ui->cmdClose, &QPushButton::clicked, this, &QDialog::close);
    // The completion flag is ignored: the file is removed and pageLoaded sent on any completion.
    connect(web, &WebView::documentComplete, this, [this](bool) {
        core::removeFile(m_tmpPath);
        m_loaded = true;
        emit pageLoaded();
    });
    web->navigateFile(QString::fromStdString(m_tmpPath));
    setWindowState(Qt::WindowMaximized);
}

PagePreviewWindow::~PagePreviewWindow() = default;

void showPagePreview(QWidget* parent, const std::string& page) {
    const std::string tmp = app().path("tmp.html");
    core::writeFileAtomic(tmp, publish::pageBytes(page));
    // The window is on the stack, so exec blocks until it closes and it is destroyed on return.
    PagePreviewWindow w(tmp, parent);
    w.exec();
    core::removeFile(tmp); // closed before the page finished loading
}

} // namespace gui
