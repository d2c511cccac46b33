/*
 * Builds the one-page upload window's composition panel: a list of published genres, five
 * output-mode buttons per genre, a per-genre template box and number boxes for banner size and
 * site-name length. Choosing a genre reads its stored mode and template from the window's ini
 * file. Choosing a mode or leaving the template box writes them straight back, so only the page
 * options wait for saveSettings. The event filter checks the number boxes when focus leaves them.
 * Upload and preview both build the top page from the options as they stand at that moment.
 */
#include "gui/UploadTopWindow.h"

#include "gui/App.h"
#include "gui/Controls.h"
#include "gui/OpenExternal.h"
#include "gui/PagePreviewWindow.h"
#include "gui/Prompter.h"
#include "gui/UploadServerPanel.h"
#include "publish/Choosers.h"
#include "publish/Preview.h"
#include "publish/TopPage.h"
#include "ui_UploadTopWindow.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>

namespace gui {

UploadTopWindow::UploadTopWindow(QWidget* parent)
    : UploadWindowBase("frmUpLoadTop", true, "BasePage_top.html", "timg_default", parent),
      m_ui(std::make_unique<Ui::UploadTopWindow>()) {
    // setupUi must run first, because the next two calls work on the widgets it creates.
    m_ui->setupUi(compositionPanel());
    restoreArrayNames(compositionPanel());
    attachSharedControls(*m_ui);
    // Each item reads "name_id", for example "Games_12". selectGenre takes the ID from after the
    // last "_", so a genre name that contains "_" still parses.
    for (const auto& g : publish::publishedTopGenres(db()))
        m_ui->lstGenreList->addItem(qs(g.genreName + "_" + std::to_string(g.genreId)));
    m_mode = new QButtonGroup(this);
    m_modes = {m_ui->optOutputGenre_0_, m_ui->optOutputGenre_1_, m_ui->optOutputGenre_2_,
               m_ui->optOutputGenre_3_, m_ui->optOutputGenre_4_};
    // Button IDs 0 to 4 equal the index in m_modes, so the ID chooseMode gets both indexes m_modes
    // and is the mode value it stores.
    for (int i = 0; i < m_modes.size(); ++i)
        m_mode->addButton(m_modes[i], i);
    // Leaving these boxes stores the template or checks the number typed (eventFilter).
    const QList<QWidget*> watched = {m_ui->txtOutputGenre, m_ui->txtSiteNameMaxLength, m_ui->txtBannerSize_0_,
                                     m_ui->txtBannerSize_1_};
    for (QWidget* box : watched)
        box->installEventFilter(this);

    connect(m_ui->lstGenreList, &QListWidget::currentRowChanged, this, &UploadTopWindow::selectGenre);
    // idToggled fires for the button being unchecked as well as the one being checked; only the
    // newly checked button is acted on.
    connect(m_mode, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on) chooseMode(id);
    });
    // Any change sets the flag, including the clear and load that selectGenre does.
    connect(m_ui->txtOutputGenre, &QPlainTextEdit::textChanged, this, [this] { m_templateChanged = true; });
    connect(m_ui->cmdHelpOriginal, &QPushButton::clicked, this,
            [] { openExternally(manualPage("TopBaseLayout.html")); });

    // With no genres the list stays empty and showEvent closes the window.
    if (m_ui->lstGenreList->count()) m_ui->lstGenreList->setCurrentRow(0);
    applyOptions(publish::loadOnePageOptions(iniPath()));
    // A new builder is made on each call, so the upload uses the options and timestamp of that
    // moment.
    serverPanel()->buildOnePage = [this] {
        publish::TopPageBuilder builder(db(), app().folder, iniPath(), app().settings.bannerFolderName,
                                        options(), publish::stampNow());
        return builder.buildTopPage();
    };
}

UploadTopWindow::~UploadTopWindow() = default;

publish::OnePageOptions UploadTopWindow::options() const {
    publish::OnePageOptions o;
    o.bannerW = ss(m_ui->txtBannerSize_0_->text());
    o.bannerH = ss(m_ui->txtBannerSize_1_->text());
    o.defaultBanner = m_ui->chkDefaultBanner->isChecked();
    o.imgHeWiMax = m_ui->chkImgHeWiMax->isChecked();
    o.siteNameMaxLength = ss(m_ui->txtSiteNameMaxLength->text());
    // Index 1 gives 1; any other index, including -1 for an empty box, gives 0.
    o.siteNameMaxTail = m_ui->cboSiteNameTail->currentIndex() == 1 ? 1 : 0;
    return o;
}

void UploadTopWindow::applyOptions(const publish::OnePageOptions& o) {
    m_ui->txtBannerSize_0_->setText(qs(o.bannerW));
    m_ui->txtBannerSize_1_->setText(qs(o.bannerH));
    m_ui->chkDefaultBanner->setChecked(o.defaultBanner);
    m_ui->chkImgHeWiMax->setChecked(o.imgHeWiMax);
    m_ui->txtSiteNameMaxLength->setText(qs(o.siteNameMaxLength));
    m_ui->cboSiteNameTail->setCurrentIndex(o.siteNameMaxTail);
}

void UploadTopWindow::selectGenre(int row) {
    // m_genreId still holds the previous genre here, so a pending template edit is stored under
    // that genre before the switch.
    if (m_templateChanged) storeTemplate();
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while every button is cleared.
    m_mode->setExclusive(false);
    for (auto* b : m_modes) {
        b->setChecked(false);
        b->setStyleSheet({});
    }
    m_mode->setExclusive(true);
    m_ui->txtOutputGenre->setEnabled(false);
    m_ui->txtOutputGenre->clear();
    // While the ID is -1, chooseMode and storeTemplate write nothing, so a row of -1 leaves a
    // disabled, empty panel.
    m_genreId = -1;
    if (row < 0) return;
    // The genre ID is the text after the last "_".
    const QString entry = m_ui->lstGenreList->item(row)->text();
    m_genreId = entry.mid(entry.lastIndexOf('_') + 1).toInt();
    const int mode = publish::storedGenreMode(iniPath(), m_genreId);
    // The toggle also colours the button and enables the template box for mode 4 only. A negative
    // stored mode leaves every button unchecked and the box disabled.
    if (mode >= 0) m_modes[mode]->setChecked(true); // stores the value again, as a choice does
    const std::string stored = publish::storedGenreOriginal(iniPath(), m_genreId);
    // When the genre has no stored template, the default text is shown.
    m_ui->txtOutputGenre->setPlainText(
        qs(stored.empty() ? std::string(publish::kOriginalBoxDefault) : stored));
}

void UploadTopWindow::chooseMode(int mode) {
    // A toggle while no genre is selected is not stored.
    if (m_genreId < 0) return;
    publish::storeGenreMode(iniPath(), m_genreId, mode);
    for (int i = 0; i < m_modes.size(); ++i)
        m_modes[i]->setStyleSheet(i == mode ? "color: magenta;" : "color: black;");
    m_ui->txtOutputGenre->setEnabled(mode == 4);
}

void UploadTopWindow::storeTemplate() {
    if (m_genreId >= 0)
        publish::storeGenreOriginal(iniPath(), m_genreId, ss(m_ui->txtOutputGenre->toPlainText()));
    m_templateChanged = false;
}

// Example: typing "12a" into the site-name box gives a warning and resets the box to "15".
void UploadTopWindow::checkNumberBox(QLineEdit* box, const char* message, const char* reset) {
    if (m_checking || publish::isShortWholeNumber(ss(box->text()))) return;
    m_checking = true; // the warning itself takes the focus
    prompter().message(Icon::Warning, "入力エラー", message);
    m_checking = false;
    box->setText(reset);
    // The focus is set back on the next event-loop pass, after the focus change caused by leaving
    // the box has finished.
    QTimer::singleShot(0, box, [box] { box->setFocus(); });
}

bool UploadTopWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // The template is stored before the reason check, so switching to another window still
        // saves it.
        if (watched == m_ui->txtOutputGenre && m_templateChanged) storeTemplate();
        // Switching to another window is no leaving of the box.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return UploadWindowBase::eventFilter(watched, event);
        if (watched == m_ui->txtSiteNameMaxLength)
            checkNumberBox(m_ui->txtSiteNameMaxLength, "サイト名文字数に数字以外が入力されました。", "15");
        if (watched == m_ui->txtBannerSize_0_)
            checkNumberBox(m_ui->txtBannerSize_0_, "バナーサイズに数字以外が入力されました。", "88");
        if (watched == m_ui->txtBannerSize_1_)
            checkNumberBox(m_ui->txtBannerSize_1_, "バナーサイズに数字以外が入力されました。", "31");
    }
    // The event always passes on to the base filter and is never consumed here.
    return UploadWindowBase::eventFilter(watched, event);
}

void UploadTopWindow::showEvent(QShowEvent* event) {
    UploadWindowBase::showEvent(event);
    // The empty-genre check runs only on the first show.
    if (m_checkedGenres) return;
    m_checkedGenres = true;
    // Checked once the window is on screen, as the user then sees why it closes again.
    QTimer::singleShot(0, this, [this] {
        if (m_ui->lstGenreList->count()) return;
        prompter().message(Icon::Warning, "出力データがありません。",
                           "出力対象のジャンルが登録されていません。\n"
                           "出力するには、１つ以上のジャンルを作成しサイトデータを登録してください。");
        closeWithoutSaving();
    });
}

void UploadTopWindow::saveSettings() {
    // Only the page options are saved here, because genre modes and templates are written as they
    // change.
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
    // When there is neither a message nor a page, nothing is shown.
    if (r.page.empty()) return;
    showPagePreview(this, r.page);
}

} // namespace gui
