#include "gui/UploadWindowBase.h"

#include "core/ProgramFolder.h"
#include "gui/App.h"
#include "gui/PagePreviewWindow.h"
#include "gui/Prompter.h"
#include "gui/UploadServerPanel.h"
#include "publish/Choosers.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace gui {

UploadWindowBase::UploadWindowBase(const char* objectName, bool onePage, const char* baseFile,
                                   const char* bannerStem, QWidget* parent)
    : QDialog(parent), m_baseFile(baseFile), m_bannerStem(bannerStem) {
    setObjectName(objectName);
    setWindowTitle("アップロード");
    // The user may widen it: its texts need more room in some fonts than in others.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    m_db = core::Database::open(app().path("link.mdb"));

    // The panel buttons stay at the top; below them the panels take the window's width, their
    // texts wrapping to it, and scroll downwards only: a window that must scroll sideways hides
    // what it asks for (fitToScreen). The margins are those of one layout holding both.
    auto* outer = new QVBoxLayout(this);
    const QMargins margins = outer->contentsMargins();
    const int spacing = outer->spacing();
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_panelButtons = new QWidget;
    auto* buttons = new QHBoxLayout(m_panelButtons);
    buttons->setContentsMargins(margins.left(), margins.top(), margins.right(), 0);
    const char* captions[] = {"ページの構成", "サーバに設置"};
    for (int i = 0; i < 2; ++i) {
        auto* b = new QPushButton(captions[i]);
        b->setObjectName(QString("Command1(%1)").arg(i));
        connect(b, &QPushButton::clicked, this, [this, i] { showPanel(i); });
        buttons->addWidget(b);
    }
    buttons->addStretch();
    outer->addWidget(m_panelButtons);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(margins.left(), spacing, margins.right(), margins.bottom());
    m_fraCreatePage = new QWidget;
    m_fraCreatePage->setObjectName("fraCreatePage");
    m_fraUpLoad = new UploadServerPanel(onePage);
    // The two panels share one place sized for the larger, the hidden one included, so switching
    // between them keeps the window's size.
    auto* place = new QGridLayout;
    for (QWidget* panel : {m_fraCreatePage, static_cast<QWidget*>(m_fraUpLoad)}) {
        QSizePolicy policy = panel->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        panel->setSizePolicy(policy);
        place->addWidget(panel, 0, 0);
    }
    layout->addLayout(place);
    layout->addStretch();
    m_scroll->setWidget(content);
    showPanel(0);
    m_fraUpLoad->loadSettings();
    core::makeDir(bannerFolder());
}

void UploadWindowBase::showEvent(QShowEvent* event) {
    fitToScreen();
    QDialog::showEvent(event); // places the window with its final size
}

void UploadWindowBase::fitToScreen() {
    if (m_fitted) return; // the user's size stays when the window is shown again
    m_fitted = true;
    QWidget* content = m_scroll->widget();
    const int top = m_panelButtons->sizeHint().height();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    // At its narrowest the window shows the panels' smallest layout beside a scroll bar.
    const QSize least(std::max(content->minimumSizeHint().width() + bar, m_panelButtons->minimumSizeHint().width()),
                      top + 6 * fontMetrics().height());
    QSize size(std::max(content->sizeHint().width(), m_panelButtons->sizeHint().width()), 0);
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
        return top + (content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height());
    };
    size.setHeight(heightAt(size.width()));
    if (size.height() > room.height()) size.setHeight(heightAt(size.width() - bar)); // beside the scroll bar
    size.setHeight(std::clamp(size.height(), least.height(), std::max(least.height(), room.height())));
    setMinimumSize(least.boundedTo(room));
    resize(size);
}

void UploadWindowBase::showPanel(int index) {
    m_fraCreatePage->setVisible(index == 0);
    m_fraUpLoad->setVisible(index == 1);
    m_scroll->verticalScrollBar()->setValue(0); // a panel shows from its top
}

std::string UploadWindowBase::iniPath() const {
    return app().path("data.ini");
}

std::string UploadWindowBase::bannerFolder() const {
    return app().path(app().settings.bannerFolderName);
}

QWidget* UploadWindowBase::makeBaseFileRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* open = new QPushButton("ベースファイルの変更（読込み）");
    open->setObjectName("cmdOpenBaseFile");
    connect(open, &QPushButton::clicked, this, &UploadWindowBase::chooseBaseFile);
    m_lblSetBaseFile = new QLabel;
    m_lblSetBaseFile->setObjectName("lblSetBaseFile");
    layout->addWidget(open);
    layout->addWidget(m_lblSetBaseFile, 1);
    refreshBaseFileLabel();
    return row;
}

QGroupBox* UploadWindowBase::makeBannerBox(const QString& title, bool watchSizes) {
    auto* bannerBox = new QGroupBox(title);
    auto* bannerGrid = new QGridLayout(bannerBox);
    const char* sizeLabels[] = {"幅", "縦"};
    for (int i = 0; i < 2; ++i) {
        bannerGrid->addWidget(new QLabel(sizeLabels[i]), 0, 2 * i);
        m_bannerSize[i] = new QLineEdit;
        m_bannerSize[i]->setObjectName(QString("txtBannerSize(%1)").arg(i));
        if (watchSizes) m_bannerSize[i]->installEventFilter(this);
        bannerGrid->addWidget(m_bannerSize[i], 0, 2 * i + 1);
    }
    bannerGrid->addWidget(new QLabel("指定しない場合は、幅・高さに 0 を指定"), 1, 0, 1, 4);
    m_chkDefaultBanner = new QCheckBox("バナーが登録されていない時は、デフォルトバナーを使用する");
    m_chkDefaultBanner->setObjectName("chkDefaultBanner");
    bannerGrid->addWidget(m_chkDefaultBanner, 2, 0, 1, 4);
    m_chkImgHeWiMax = new QCheckBox("指定サイズ内で、できるだけ大きく表示");
    m_chkImgHeWiMax->setObjectName("chkImgHeWiMax");
    bannerGrid->addWidget(m_chkImgHeWiMax, 3, 0, 1, 4);
    bannerGrid->addWidget(makeDefaultBannerBox(), 4, 0, 1, 4);
    return bannerBox;
}

QWidget* UploadWindowBase::makeDefaultBannerBox() {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    m_picDefaultBanner = new QLabel;
    m_picDefaultBanner->setObjectName("picDefaultBanner");
    m_picDefaultBanner->setFixedSize(120, 60);
    m_picDefaultBanner->setFrameShape(QFrame::Box);
    m_picDefaultBanner->setAlignment(Qt::AlignCenter);
    auto* choose = new QPushButton("バナー選択");
    choose->setObjectName("cmdDefaultBanner");
    connect(choose, &QPushButton::clicked, this, &UploadWindowBase::chooseDefaultBanner);
    layout->addWidget(m_picDefaultBanner);
    layout->addWidget(choose);
    layout->addStretch();
    showDefaultBanner(publish::existingDefaultBanner(bannerFolder(), m_bannerStem));
    return box;
}

QPushButton* UploadWindowBase::makePreviewButton() {
    auto* b = new QPushButton("プレビュー");
    b->setObjectName("cmdPreview");
    connect(b, &QPushButton::clicked, this, [this] { preview(); });
    return b;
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
