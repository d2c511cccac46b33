#include "gui/UploadTopWindow.h"

#include "gui/App.h"
#include "gui/OpenExternal.h"
#include "gui/PagePreviewWindow.h"
#include "gui/Prompter.h"
#include "gui/UploadServerPanel.h"
#include "publish/Choosers.h"
#include "publish/Preview.h"
#include "publish/TopPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace gui {

UploadTopWindow::UploadTopWindow(QWidget* parent)
    : UploadWindowBase("frmUpLoadTop", true, "BasePage_top.html", "timg_default", parent) {
    auto* layout = new QHBoxLayout(compositionPanel());

    auto* left = new QVBoxLayout;
    m_lstGenreList = new QListWidget;
    m_lstGenreList->setObjectName("lstGenreList");
    for (const auto& g : publish::publishedTopGenres(db()))
        m_lstGenreList->addItem(qs(g.genreName + "_" + std::to_string(g.genreId)));
    left->addWidget(m_lstGenreList, 1);
    layout->addLayout(left);

    auto* right = new QVBoxLayout;
    auto* modeBox = new QGroupBox("ジャンルごとに出力する方式を設定してください。");
    auto* modeGrid = new QGridLayout(modeBox);
    m_mode = new QButtonGroup(this);
    const char* captions[] = {"ベタ置き", "バナーのみ", "サイト名のみ", "バナーの下にサイト名", "オリジナル"};
    for (int i = 0; i < 5; ++i) {
        auto* b = new QRadioButton(captions[i]);
        b->setObjectName(QString("optOutputGenre(%1)").arg(i));
        m_mode->addButton(b, i);
        m_modes.push_back(b);
        modeGrid->addWidget(b, i / 3, i % 3);
    }
    m_txtOutputGenre = new QPlainTextEdit;
    m_txtOutputGenre->setObjectName("txtOutputGenre");
    m_txtOutputGenre->setEnabled(false);
    m_txtOutputGenre->installEventFilter(this);
    modeGrid->addWidget(m_txtOutputGenre, 2, 0, 1, 3);
    auto* help = new QPushButton("オリジナルの記述法（ヘルプ）");
    help->setObjectName("cmdHelpOriginal");
    modeGrid->addWidget(help, 3, 2);
    right->addWidget(modeBox);

    auto* nameBox = new QGroupBox("サイト名の出力設定");
    auto* nameRow = new QGridLayout(nameBox);
    nameRow->addWidget(new QLabel("全角"), 0, 0);
    m_txtSiteNameMaxLength = new QLineEdit;
    m_txtSiteNameMaxLength->setObjectName("txtSiteNameMaxLength");
    m_txtSiteNameMaxLength->installEventFilter(this);
    nameRow->addWidget(m_txtSiteNameMaxLength, 0, 1);
    nameRow->addWidget(new QLabel("文字を超える場合は、最後を"), 0, 2);
    m_cboSiteNameTail = new QComboBox;
    m_cboSiteNameTail->setObjectName("cboSiteNameTail");
    m_cboSiteNameTail->addItems({"...", "・・・"});
    nameRow->addWidget(m_cboSiteNameTail, 0, 3);
    nameRow->addWidget(new QLabel("とする。"), 0, 4);
    nameRow->addWidget(new QLabel("無視する場合は、100文字など大きい数字をセットしてください。"), 1, 0, 1, 5);
    right->addWidget(nameBox);

    auto* bannerBox = makeBannerBox("バナーの出力設定", true);
    right->addWidget(bannerBox);

    right->addWidget(makeBaseFileRow());
    right->addWidget(makePreviewButton(), 0, Qt::AlignRight);
    layout->addLayout(right, 1);
    for (auto* l : compositionPanel()->findChildren<QLabel*>())
        l->setTextFormat(Qt::PlainText);

    connect(m_lstGenreList, &QListWidget::currentRowChanged, this, &UploadTopWindow::selectGenre);
    connect(m_mode, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on) chooseMode(id);
    });
    connect(m_txtOutputGenre, &QPlainTextEdit::textChanged, this, [this] { m_templateChanged = true; });
    connect(help, &QPushButton::clicked, this, [] {
        openExternally(manualPage("TopBaseLayout.html"));
    });

    if (m_lstGenreList->count()) m_lstGenreList->setCurrentRow(0);
    applyOptions(publish::loadOnePageOptions(iniPath()));
    serverPanel()->buildOnePage = [this] {
        publish::TopPageBuilder builder(db(), app().folder, iniPath(), app().settings.bannerFolderName, options(),
                                        publish::stampNow());
        return builder.buildTopPage();
    };
}

publish::OnePageOptions UploadTopWindow::options() const {
    publish::OnePageOptions o;
    o.bannerW = ss(m_bannerSize[0]->text());
    o.bannerH = ss(m_bannerSize[1]->text());
    o.defaultBanner = m_chkDefaultBanner->isChecked();
    o.imgHeWiMax = m_chkImgHeWiMax->isChecked();
    o.siteNameMaxLength = ss(m_txtSiteNameMaxLength->text());
    o.siteNameMaxTail = m_cboSiteNameTail->currentIndex() == 1 ? 1 : 0;
    return o;
}

void UploadTopWindow::applyOptions(const publish::OnePageOptions& o) {
    m_bannerSize[0]->setText(qs(o.bannerW));
    m_bannerSize[1]->setText(qs(o.bannerH));
    m_chkDefaultBanner->setChecked(o.defaultBanner);
    m_chkImgHeWiMax->setChecked(o.imgHeWiMax);
    m_txtSiteNameMaxLength->setText(qs(o.siteNameMaxLength));
    m_cboSiteNameTail->setCurrentIndex(o.siteNameMaxTail);
}

void UploadTopWindow::selectGenre(int row) {
    if (m_templateChanged) storeTemplate();
    m_mode->setExclusive(false);
    for (auto* b : m_modes) {
        b->setChecked(false);
        b->setStyleSheet({});
    }
    m_mode->setExclusive(true);
    m_txtOutputGenre->setEnabled(false);
    m_txtOutputGenre->clear();
    m_genreId = -1;
    if (row < 0) return;
    // The genre ID is the text after the last "_".
    const QString entry = m_lstGenreList->item(row)->text();
    m_genreId = entry.mid(entry.lastIndexOf('_') + 1).toInt();
    const int mode = publish::storedGenreMode(iniPath(), m_genreId);
    if (mode >= 0) m_modes[mode]->setChecked(true); // stores the value again, as a choice does
    const std::string stored = publish::storedGenreOriginal(iniPath(), m_genreId);
    m_txtOutputGenre->setPlainText(qs(stored.empty() ? std::string(publish::kOriginalBoxDefault) : stored));
}

void UploadTopWindow::chooseMode(int mode) {
    if (m_genreId < 0) return;
    publish::storeGenreMode(iniPath(), m_genreId, mode);
    for (int i = 0; i < m_modes.size(); ++i)
        m_modes[i]->setStyleSheet(i == mode ? "color: magenta;" : "color: black;");
    m_txtOutputGenre->setEnabled(mode == 4);
}

void UploadTopWindow::storeTemplate() {
    if (m_genreId >= 0)
        publish::storeGenreOriginal(iniPath(), m_genreId, ss(m_txtOutputGenre->toPlainText()));
    m_templateChanged = false;
}

void UploadTopWindow::checkNumberBox(QLineEdit* box, const char* message, const char* reset) {
    if (m_checking || publish::isShortWholeNumber(ss(box->text()))) return;
    m_checking = true; // the warning itself takes the focus
    prompter().message(Icon::Warning, "入力エラー", message);
    m_checking = false;
    box->setText(reset);
    QTimer::singleShot(0, box, [box] { box->setFocus(); });
}

bool UploadTopWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_txtOutputGenre && m_templateChanged) storeTemplate();
        // Switching to another window is no leaving of the box.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return UploadWindowBase::eventFilter(watched, event);
        if (watched == m_txtSiteNameMaxLength)
            checkNumberBox(m_txtSiteNameMaxLength, "サイト名文字数に数字以外が入力されました。", "15");
        for (int i = 0; i < 2; ++i)
            if (watched == m_bannerSize[i])
                checkNumberBox(m_bannerSize[i], "バナーサイズに数字以外が入力されました。",
                               i == 0 ? "88" : "31");
    }
    return UploadWindowBase::eventFilter(watched, event);
}

void UploadTopWindow::showEvent(QShowEvent* event) {
    UploadWindowBase::showEvent(event);
    if (m_checkedGenres) return;
    m_checkedGenres = true;
    // Checked once the window is on screen, as the user then sees why it closes again.
    QTimer::singleShot(0, this, [this] {
        if (m_lstGenreList->count()) return;
        prompter().message(Icon::Warning, "出力データがありません。",
                           "出力対象のジャンルが登録されていません。\n"
                           "出力するには、１つ以上のジャンルを作成しサイトデータを登録してください。");
        closeWithoutSaving();
    });
}

void UploadTopWindow::saveSettings() {
    publish::saveOnePageOptions(iniPath(), options());
}

void UploadTopWindow::preview() {
    publish::TopPageBuilder builder(db(), app().folder, iniPath(), app().settings.bannerFolderName, options(),
                                    publish::stampNow());
    publish::PreviewResult r = publish::onePagePreview(builder);
    if (r.message) {
        prompter().message(Icon::Warning, qs(r.message->title), qs(r.message->text));
        return;
    }
    if (r.page.empty()) return;
    showPagePreview(this, r.page);
}

} // namespace gui
