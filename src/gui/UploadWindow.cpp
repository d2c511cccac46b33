#include "gui/UploadWindow.h"

#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/PagePreviewWindow.h"
#include "gui/Prompter.h"
#include "gui/UploadServerPanel.h"
#include "gui/UploadTopWindow.h"
#include "publish/GenrePage.h"
#include "publish/Preview.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace gui {
namespace {

QButtonGroup* optionArray(QObject* owner, const char* name, std::initializer_list<const char*> captions,
                          QList<QRadioButton*>& buttons) {
    auto* group = new QButtonGroup(owner);
    int i = 0;
    for (const char* c : captions) {
        auto* b = new QRadioButton(QString::fromUtf8(c));
        b->setObjectName(QString("%1(%2)").arg(name).arg(i));
        group->addButton(b, i++);
        buttons.push_back(b);
    }
    return group;
}

QPlainTextEdit* textBox(const char* name) {
    auto* t = new QPlainTextEdit;
    t->setObjectName(name);
    t->setFixedHeight(60);
    return t;
}

void setChoice(QButtonGroup* g, int id) {
    if (auto* b = g->button(id)) b->setChecked(true);
}

} // namespace

UploadWindow::UploadWindow(QWidget* parent)
    : UploadWindowBase("frmUpLoad", false, "BasePage.html", "img_default", parent) {
    auto* layout = new QVBoxLayout(compositionPanel());

    QList<QRadioButton*> views;
    m_view =
        optionArray(this, "optView", {"縦１列 SiteList", "縦２分割 SiteList_Left  SiteList_Right"}, views);
    auto* viewBox = new QGroupBox;
    auto* viewRow = new QHBoxLayout(viewBox);
    for (auto* b : views)
        viewRow->addWidget(b);
    layout->addWidget(viewBox);

    QList<QRadioButton*> sites;
    m_siteView = optionArray(this, "optSiteView",
                             {"パターン１（DT・DD）", "パターン２（OL・LI）", "パターン３（BR・HR）",
                              "パターン４（Table）", "パターン５（Table・HR）", "オリジナル"},
                             sites);
    auto* siteBox = new QGroupBox;
    auto* siteGrid = new QGridLayout(siteBox);
    siteGrid->addWidget(new QLabel("バナー画像なし"), 0, 0);
    for (int i = 0; i < 3; ++i)
        siteGrid->addWidget(sites[i], 1 + i, 0);
    siteGrid->addWidget(new QLabel("バナー画像あり"), 0, 1);
    for (int i = 3; i < 5; ++i)
        siteGrid->addWidget(sites[i], 1 + i - 3, 1);
    siteGrid->addWidget(sites[5], 4, 0);
    m_txtSiteView = textBox("txtSiteView");
    siteGrid->addWidget(m_txtSiteView, 5, 0, 1, 2);
    layout->addWidget(siteBox);

    QList<QRadioButton*> genres;
    m_genreView = optionArray(this, "optGenreView", {"横に並べる", "縦に並べる", "オリジナル"}, genres);
    auto* genreBox = new QGroupBox;
    auto* genreGrid = new QGridLayout(genreBox);
    for (int i = 0; i < 3; ++i)
        genreGrid->addWidget(genres[i], 0, i);
    m_txtGenreView = textBox("txtGenreView");
    genreGrid->addWidget(m_txtGenreView, 1, 0, 1, 3);
    genreGrid->addWidget(new QLabel("選択ジャンルの文字の色"), 2, 0);
    m_selColor = new QLineEdit;
    m_selColor->setObjectName("txtGenreViewSelFontColor");
    genreGrid->addWidget(m_selColor, 2, 1);
    layout->addWidget(genreBox);

    auto* bannerBox = makeBannerBox({}, false);
    layout->addWidget(bannerBox);

    m_chkSougo = new QCheckBox("【相互未確認】を入れる");
    m_chkSougo->setObjectName("chkSougoMikakunin");
    layout->addWidget(m_chkSougo);
    m_txtSougo = textBox("txtSougoMikakunin");
    layout->addWidget(m_txtSougo);

    layout->addWidget(makeBaseFileRow());
    auto* previewRow = new QHBoxLayout;
    m_cboPreviewPage = new QComboBox;
    m_cboPreviewPage->setObjectName("cboPreviewPage");
    for (const auto& g : publish::publishedGenres(db()))
        m_cboPreviewPage->addItem(qs(g.genreName + "_" + std::to_string(g.genreId)));
    m_cboPreviewPage->setCurrentIndex(m_cboPreviewPage->count() ? 0 : -1);
    m_cboPreviewPage->setEnabled(false);
    previewRow->addWidget(m_cboPreviewPage, 1);
    previewRow->addWidget(makePreviewButton());
    layout->addLayout(previewRow);
    for (auto* l : compositionPanel()->findChildren<QLabel*>())
        l->setTextFormat(Qt::PlainText);

    applyOptions(publish::loadMultiPageOptions(iniPath()));
    serverPanel()->multiPageOptions = [this] { return options(); };
    serverPanel()->correctedSelColor = [this](const std::string& colour) {
        if (core::trimSpaces(ss(m_selColor->text())) != colour) m_selColor->setText(qs(colour));
    };
}

publish::MultiPageOptions UploadWindow::options() const {
    publish::MultiPageOptions o;
    o.view = m_view->checkedId();
    o.siteView = m_siteView->checkedId();
    o.siteViewOrig = ss(m_txtSiteView->toPlainText());
    o.genreView = m_genreView->checkedId();
    o.genreViewOrig = ss(m_txtGenreView->toPlainText());
    o.selColor = ss(m_selColor->text());
    o.bannerW = ss(m_bannerSize[0]->text());
    o.bannerH = ss(m_bannerSize[1]->text());
    o.sougoMikakunin = m_chkSougo->isChecked();
    o.sougoMikakuninText = ss(m_txtSougo->toPlainText());
    o.defaultBanner = m_chkDefaultBanner->isChecked();
    o.imgHeWiMax = m_chkImgHeWiMax->isChecked();
    return o;
}

void UploadWindow::applyOptions(const publish::MultiPageOptions& o) {
    setChoice(m_view, o.view);
    setChoice(m_siteView, o.siteView);
    m_txtSiteView->setPlainText(qs(o.siteViewOrig));
    setChoice(m_genreView, o.genreView);
    m_txtGenreView->setPlainText(qs(o.genreViewOrig));
    m_selColor->setText(qs(o.selColor));
    m_bannerSize[0]->setText(qs(o.bannerW));
    m_bannerSize[1]->setText(qs(o.bannerH));
    m_chkSougo->setChecked(o.sougoMikakunin);
    m_txtSougo->setPlainText(qs(o.sougoMikakuninText));
    m_chkDefaultBanner->setChecked(o.defaultBanner);
    m_chkImgHeWiMax->setChecked(o.imgHeWiMax);
}

void UploadWindow::saveSettings() {
    publish::MultiPageOptions o = options();
    publish::saveMultiPageOptions(iniPath(), o);
    // The boxes keep the single-line texts that were stored.
    m_txtSiteView->setPlainText(qs(o.siteViewOrig));
    m_txtGenreView->setPlainText(qs(o.genreViewOrig));
    m_txtSougo->setPlainText(qs(o.sougoMikakuninText));
}

void UploadWindow::preview() {
    publish::GenrePageBuilder builder(db(), app().folder, app().settings.bannerFolderName, options(),
                                      publish::stampNow());
    publish::PreviewResult r = publish::multiPagePreview(builder, app().folder);
    if (core::trimSpaces(ss(m_selColor->text())) != builder.options().selColor)
        m_selColor->setText(qs(builder.options().selColor));
    if (r.message) {
        prompter().message(Icon::Warning, qs(r.message->title), qs(r.message->text));
        return;
    }
    showPagePreview(this, r.page);
}

void openUploadWindow(QWidget* parent) {
    try {
        if (app().mode.onePage()) {
            UploadTopWindow w(parent);
            w.exec();
        } else {
            UploadWindow w(parent);
            w.exec();
        }
    } catch (const core::DbError& e) {
        prompter().message(Icon::Error, "データファイルが開けません。",
                           "link.mdb を開けませんでした。\n\n" + qs(app().path("link.mdb")) + "\n\n" +
                               e.what());
    }
}

} // namespace gui
