/*
 * Builds the multi-page upload window's composition panel and maps its controls to and from
 * MultiPageOptions. Three radio groups become button groups whose IDs are the option values, and
 * the preview combo lists published genres. The server panel gets two hooks: one reads the current
 * options for the upload run, and one writes back a selected-font colour that the build corrected.
 * openUploadWindow picks the one-page or multi-page window from the app mode, runs it modally, and
 * turns a database error into a message.
 */
#include "gui/UploadWindow.h"

#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/Controls.h"
#include "gui/PagePreviewWindow.h"
#include "gui/Prompter.h"
#include "gui/UploadServerPanel.h"
#include "gui/UploadTopWindow.h"
#include "publish/GenrePage.h"
#include "publish/Preview.h"
#include "ui_UploadWindow.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace gui {
namespace {

// IDs follow list order from 0, so checkedId() gives a button's position, or -1 when none is
// checked.
QButtonGroup* optionArray(QObject* owner, std::initializer_list<QRadioButton*> buttons) {
    auto* group = new QButtonGroup(owner);
    int i = 0;
    for (QRadioButton* b : buttons)
        group->addButton(b, i++);
    return group;
}

void setChoice(QButtonGroup* g, int id) {
    // An ID with no button, such as -1, leaves the group as it was.
    if (auto* b = g->button(id)) b->setChecked(true);
}

} // namespace

UploadWindow::UploadWindow(QWidget* parent)
    : UploadWindowBase("frmUpLoad", false, "BasePage.html", "img_default", parent),
      m_ui(std::make_unique<Ui::UploadWindow>()) {
    m_ui->setupUi(compositionPanel());
    restoreArrayNames(compositionPanel());
    attachSharedControls(*m_ui);
    m_view = optionArray(this, {m_ui->optView_0_, m_ui->optView_1_});
    m_siteView = optionArray(this, {m_ui->optSiteView_0_, m_ui->optSiteView_1_, m_ui->optSiteView_2_,
                                    m_ui->optSiteView_3_, m_ui->optSiteView_4_, m_ui->optSiteView_5_});
    m_genreView = optionArray(this, {m_ui->optGenreView_0_, m_ui->optGenreView_1_, m_ui->optGenreView_2_});
    QComboBox* pages = m_ui->cboPreviewPage;
    for (const auto& g : publish::publishedGenres(db()))
        pages->addItem(qs(g.genreName + "_" + std::to_string(g.genreId)));
    // With no published genres the combo stays at -1 and nothing is selected.
    pages->setCurrentIndex(pages->count() ? 0 : -1);

    applyOptions(publish::loadMultiPageOptions(iniPath()));
    serverPanel()->multiPageOptions = [this] { return options(); };
    serverPanel()->correctedSelColor = [this](const std::string& colour) {
        QLineEdit* box = m_ui->txtGenreViewSelFontColor;
        // The box text is trimmed before comparing, so a colour that differs only by surrounding
        // spaces leaves the box as typed.
        if (core::trimSpaces(ss(box->text())) != colour) box->setText(qs(colour));
    };
}

UploadWindow::~UploadWindow() = default;

publish::MultiPageOptions UploadWindow::options() const {
    publish::MultiPageOptions o;
    // checkedId() returns -1 when no button in the group is checked.
    o.view = m_view->checkedId();
    o.siteView = m_siteView->checkedId();
    o.siteViewOrig = ss(m_ui->txtSiteView->toPlainText());
    o.genreView = m_genreView->checkedId();
    o.genreViewOrig = ss(m_ui->txtGenreView->toPlainText());
    o.selColor = ss(m_ui->txtGenreViewSelFontColor->text());
    o.bannerW = ss(m_ui->txtBannerSize_0_->text());
    o.bannerH = ss(m_ui->txtBannerSize_1_->text());
    o.sougoMikakunin = m_ui->chkSougoMikakunin->isChecked();
    o.sougoMikakuninText = ss(m_ui->txtSougoMikakunin->toPlainText());
    o.defaultBanner = m_ui->chkDefaultBanner->isChecked();
    o.imgHeWiMax = m_ui->chkImgHeWiMax->isChecked();
    return o;
}

void UploadWindow::applyOptions(const publish::MultiPageOptions& o) {
    setChoice(m_view, o.view);
    setChoice(m_siteView, o.siteView);
    m_ui->txtSiteView->setPlainText(qs(o.siteViewOrig));
    setChoice(m_genreView, o.genreView);
    m_ui->txtGenreView->setPlainText(qs(o.genreViewOrig));
    m_ui->txtGenreViewSelFontColor->setText(qs(o.selColor));
    m_ui->txtBannerSize_0_->setText(qs(o.bannerW));
    m_ui->txtBannerSize_1_->setText(qs(o.bannerH));
    m_ui->chkSougoMikakunin->setChecked(o.sougoMikakunin);
    m_ui->txtSougoMikakunin->setPlainText(qs(o.sougoMikakuninText));
    m_ui->chkDefaultBanner->setChecked(o.defaultBanner);
    m_ui->chkImgHeWiMax->setChecked(o.imgHeWiMax);
}

void UploadWindow::saveSettings() {
    publish::MultiPageOptions o = options();
    publish::saveMultiPageOptions(iniPath(), o);
    // The boxes keep the single-line texts that were stored.
    m_ui->txtSiteView->setPlainText(qs(o.siteViewOrig));
    m_ui->txtGenreView->setPlainText(qs(o.genreViewOrig));
    m_ui->txtSougoMikakunin->setPlainText(qs(o.sougoMikakuninText));
}

void UploadWindow::preview() {
    publish::GenrePageBuilder builder(db(), app().folder, app().settings.bannerFolderName, options(),
                                      publish::stampNow());
    publish::PreviewResult r = publish::multiPagePreview(builder, app().folder);
    QLineEdit* selColor = m_ui->txtGenreViewSelFontColor;
    // The build may correct the colour. The box is updated before the message check, so the
    // correction shows even when the preview stops with a warning.
    if (core::trimSpaces(ss(selColor->text())) != builder.options().selColor)
        selColor->setText(qs(builder.options().selColor));
    if (r.message) {
        prompter().message(Icon::Warning, qs(r.message->title), qs(r.message->text));
        return;
    }
    showPagePreview(this, r.page);
}

void openUploadWindow(QWidget* parent) {
    // Each window lives on the stack and exec() blocks until it closes. A DbError thrown while
    // either window is built or run ends in an error message with the database path.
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
