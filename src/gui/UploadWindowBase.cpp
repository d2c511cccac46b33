#include "gui/UploadWindowBase.h"

#include "core/ProgramFolder.h"
#include "gui/App.h"
#include "gui/Controls.h"
#include "gui/Prompter.h"
#include "gui/UploadServerPanel.h"
#include "publish/Choosers.h"
#include "ui_UploadWindowBase.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>

#include <algorithm>

namespace gui {

UploadWindowBase::UploadWindowBase(const char* objectName, bool onePage, const char* baseFile,
                                   const char* bannerStem, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::UploadWindowBase>()), m_baseFile(baseFile),
      m_bannerStem(bannerStem) {
    setObjectName(objectName);
    // The user may widen it: its texts need more room in some fonts than in others.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    m_db = core::Database::open(app().path("link.mdb"));
    m_ui->setupUi(this);
    restoreArrayNames(this);

    // The panel buttons stay at the top; below them the panels take the window's width, their
    // texts wrapping to it, and scroll downwards only: a window that must scroll sideways hides
    // what it asks for (fitToScreen). The scroll area reaches the window's edges, so the margins
    // the style gives a dialog's layout go around the buttons and the panels instead.
    const auto metric = [this](QStyle::PixelMetric m) { return style()->pixelMetric(m, nullptr, this); };
    const int left = metric(QStyle::PM_LayoutLeftMargin);
    const int right = metric(QStyle::PM_LayoutRightMargin);
    m_ui->panelButtonsLayout->setContentsMargins(left, metric(QStyle::PM_LayoutTopMargin), right, 0);
    m_ui->contentLayout->setContentsMargins(left, metric(QStyle::PM_LayoutVerticalSpacing), right,
                                            metric(QStyle::PM_LayoutBottomMargin));
    connect(m_ui->Command1_0_, &QPushButton::clicked, this, [this] { showPanel(0); });
    connect(m_ui->Command1_1_, &QPushButton::clicked, this, [this] { showPanel(1); });

    // Made here, not in the form: which of its two kinds the window has is known only here.
    m_fraUpLoad = new UploadServerPanel(onePage);
    // The two panels share one place sized for the larger, the hidden one included, so switching
    // between them keeps the window's size.
    for (QWidget* panel : {m_ui->fraCreatePage, static_cast<QWidget*>(m_fraUpLoad)}) {
        QSizePolicy policy = panel->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        panel->setSizePolicy(policy);
    }
    m_ui->panelPlace->addWidget(m_fraUpLoad, 0, 0);
    showPanel(0);
    m_fraUpLoad->loadSettings();
    core::makeDir(bannerFolder());
}

UploadWindowBase::~UploadWindowBase() = default;

QWidget* UploadWindowBase::compositionPanel() const {
    return m_ui->fraCreatePage;
}

void UploadWindowBase::showEvent(QShowEvent* event) {
    fitToScreen();
    QDialog::showEvent(event); // places the window with its final size
}

void UploadWindowBase::fitToScreen() {
    if (m_fitted) return; // the user's size stays when the window is shown again
    m_fitted = true;
    QWidget* content = m_ui->scrollContent;
    QWidget* buttons = m_ui->panelButtons;
    const int top = buttons->sizeHint().height();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_ui->scroll);
    // At its narrowest the window shows the panels' smallest layout beside a scroll bar.
    const QSize least(std::max(content->minimumSizeHint().width() + bar, buttons->minimumSizeHint().width()),
                      top + 6 * fontMetrics().height());
    QSize size(std::max(content->sizeHint().width(), buttons->sizeHint().width()), 0);
    QSize room(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The window opens over its owner, on the owner's screen.
    if (const QScreen* screen = (parentWidget() ? parentWidget()->window() : this)->screen()) {
        // The frame is known only once the window manager has framed the window; until then a
        // title bar of two text lines and thin borders are reserved.
        QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        if (frame.isNull()) {
            const int border = 4;
            frame = QMargins(border, border + 2 * fontMetrics().height(), border, border);
        }
        room = screen->availableGeometry().size().shrunkBy(frame);
    }
    size.setWidth(std::clamp(size.width(), least.width(), std::max(least.width(), room.width())));
    // Wrapped texts are as tall as the width makes them.
    const auto heightAt = [&](int width) {
        return top +
               (content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height());
    };
    size.setHeight(heightAt(size.width()));
    if (size.height() > room.height()) size.setHeight(heightAt(size.width() - bar)); // beside the scroll bar
    size.setHeight(std::clamp(size.height(), least.height(), std::max(least.height(), room.height())));
    setMinimumSize(least.boundedTo(room));
    resize(size);
}

void UploadWindowBase::showPanel(int index) {
    m_ui->fraCreatePage->setVisible(index == 0);
    m_fraUpLoad->setVisible(index == 1);
    m_ui->scroll->verticalScrollBar()->setValue(0); // a panel shows from its top
}

std::string UploadWindowBase::iniPath() const {
    return app().path("data.ini");
}

std::string UploadWindowBase::bannerFolder() const {
    return app().path(app().settings.bannerFolderName);
}

void UploadWindowBase::attachSharedControls(QPushButton* openBaseFile, QLabel* baseFileState,
                                            QLabel* defaultBanner, QPushButton* chooseBanner,
                                            QPushButton* previewButton) {
    m_lblSetBaseFile = baseFileState;
    m_picDefaultBanner = defaultBanner;
    connect(openBaseFile, &QPushButton::clicked, this, &UploadWindowBase::chooseBaseFile);
    connect(chooseBanner, &QPushButton::clicked, this, &UploadWindowBase::chooseDefaultBanner);
    connect(previewButton, &QPushButton::clicked, this, [this] { preview(); });
    refreshBaseFileLabel();
    showDefaultBanner(publish::existingDefaultBanner(bannerFolder(), m_bannerStem));
}

void UploadWindowBase::refreshBaseFileLabel() {
    m_lblSetBaseFile->setText(core::fileExists(app().path(m_baseFile))
                                  ? "ベースファイルはセットされています。"
                                  : "ベースファイルはセットされていません。");
}

void UploadWindowBase::chooseBaseFile() {
    const QString chosen = prompter().openFile("ベースファイルの変更（読込み）", qs(app().folder),
                                               "*.html (*.html);;*.htm (*.htm)");
    if (chosen.isEmpty()) return;
    publish::installBaseFile(ss(chosen), app().path(m_baseFile));
    refreshBaseFileLabel();
    QApplication::beep();
}

void UploadWindowBase::chooseDefaultBanner() {
    const QString chosen = prompter().openFile(
        "バナー選択", qs(app().folder), "*.jpg (*.jpg);;*.jpeg (*.jpeg);;*.gif (*.gif);;*.png (*.png)");
    if (chosen.isEmpty()) return;
    auto installed = publish::installDefaultBanner(bannerFolder(), ss(chosen), m_bannerStem);
    if (!installed) {
        prompter().message(Icon::Warning, "画像選択エラー", "適切なファイルを指定してください。");
        return;
    }
    showDefaultBanner(*installed);
}

void UploadWindowBase::showDefaultBanner(const std::string& path) {
    if (path.empty()) return;
    QPixmap p;
    if (!p.load(qs(path))) return; // a picture Qt cannot show leaves the previous one
    m_picDefaultBanner->setPixmap(
        p.scaled(m_picDefaultBanner->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void UploadWindowBase::closeWithoutSaving() {
    m_save = false;
    reject();
}

void UploadWindowBase::done(int r) {
    // A server call under way ends by itself (the session's time limits); the window waits for it.
    if (m_fraUpLoad->busy()) return;
    if (!m_finished) {
        m_finished = true;
        // Saved while the window is still whole: storing the password may wait on the keyring.
        if (m_save) {
            saveSettings();
            m_fraUpLoad->saveSettings();
        }
        m_db.reset();
        m_fraUpLoad->closeConnection();
    }
    QDialog::done(r);
}

} // namespace gui
