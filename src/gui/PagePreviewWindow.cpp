#include "gui/PagePreviewWindow.h"

#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/WebView.h"
#include "publish/PageText.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace gui {

PagePreviewWindow::PagePreviewWindow(std::string tmpPath, QWidget* parent)
    : QDialog(parent), m_tmpPath(std::move(tmpPath)) {
    setObjectName("frmPagePreview");
    setWindowTitle("プレビュー");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The close button spans the top; the browser takes the rest, on every resize.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* close = new QPushButton("閉じる");
    close->setObjectName("cmdClose");
    QFont f = close->font();
    f.setPointSize(12);
    close->setFont(f);
    layout->addWidget(close);
    m_web = new WebView;
    m_web->setObjectName("webPreview");
    m_web->allowRemoteImages(); // banners given as web addresses
    layout->addWidget(m_web, 1);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_web, &WebView::documentComplete, this, [this](bool) {
        core::removeFile(m_tmpPath);
        m_loaded = true;
        emit pageLoaded();
    });
    m_web->navigateFile(QString::fromStdString(m_tmpPath));
    setWindowState(Qt::WindowMaximized);
}

void showPagePreview(QWidget* parent, const std::string& page) {
    const std::string tmp = app().path("tmp.html");
    core::writeFileAtomic(tmp, publish::pageBytes(page));
    PagePreviewWindow w(tmp, parent);
    w.exec();
    core::removeFile(tmp); // closed before the page finished loading
}

} // namespace gui
