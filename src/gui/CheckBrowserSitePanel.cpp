/*
 * The site-data panel beside the check browser. It places the shared SiteFields boxes into its
 * form, wires its buttons to SiteFields, LinkProbe, BannerTools and its own handlers, and tracks
 * which record is shown and whether it was edited. open must run first to set the database and
 * genre list; loadSite then fills the boxes for one record or starts a new one. Database steps run
 * through guarded, and several actions return early when no database was given.
 */
#include "gui/CheckBrowserSitePanel.h"
#include "gui/SiteFields.h"

#include "batchcheck/Coordinator.h"
#include "checkbrowser/RequestTemplates.h"
#include "core/IniFile.h"
#include "core/Schema.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/BannerTools.h"
#include "gui/Controls.h"
#include "gui/KeisaiIraiDialog.h"
#include "gui/LinkProbe.h"
#include "sites/SiteListing.h"
#include "sites/SiteRecord.h"
#include "ui_CheckBrowserSitePanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>

namespace gui {

CheckBrowserSitePanel::CheckBrowserSitePanel(QWidget* parent)
    : QFrame(parent), m_ui(std::make_unique<Ui::CheckBrowserSitePanel>()) {
    m_ui->setupUi(this);
    restoreArrayNames(this);
    // connectControls uses the boxes that placeFields creates, so placeFields runs first.
    placeFields();
    connectControls();
}

CheckBrowserSitePanel::~CheckBrowserSitePanel() = default;

// The record's boxes are made by SiteFields, which the site editor shares: they go into the cells
// the form leaves for them, and into the tab order where they stand.
void CheckBrowserSitePanel::placeFields() {
    Ui::CheckBrowserSitePanel& ui = *m_ui;
    m_fields = SiteFields::create([this] { markEdited(); });
    QGridLayout* grid = ui.siteFieldGrid;
    grid->addWidget(m_fields.lblSiteId, 0, 1);
    grid->addWidget(m_fields.line[5], 0, 3);
    grid->addWidget(m_fields.line[0], 1, 1, 1, 3);
    // The address takes the whole row, its check the row below: beside the button the box was
    // too narrow for any address.
    grid->addWidget(m_fields.line[1], 2, 1, 1, 3);
    grid->addWidget(m_fields.line[2], 4, 1, 1, 3);
    grid->addWidget(m_fields.genre, 5, 1, 1, 2);
    // In two rows: the three boxes side by side are wider than the panel.
    for (int i = 0; i < 3; ++i)
        ui.stateChecks->addWidget(m_fields.checks[i], i / 2, i % 2);
    grid->addWidget(m_fields.line[3], 7, 1, 1, 3);
    ui.commentCaptionColumn->insertWidget(1, m_fields.commentCount);
    grid->addWidget(m_fields.comment, 10, 1, 1, 3);
    grid->addWidget(m_fields.linkText, 11, 1, 1, 3);
    // The tab order runs through this list from first to last; each entry is chained to the one
    // before it.
    QWidget* const order[] = {
        ui.cmdSaveSiteData_1_, m_fields.line[5],      m_fields.line[0],      ui.cmdOpenURL_0_,
        m_fields.line[1],      ui.cmdCheckRepetition, ui.cmdOpenURL_1_,      m_fields.line[2],
        m_fields.genre,        ui.cmdGoDame,          m_fields.checks[0],    m_fields.checks[1],
        m_fields.checks[2],    m_fields.line[3],      ui.cmdOpenBanner,      ui.cmdBannerDelete,
        m_fields.comment,      m_fields.linkText,     ui.cmdKorvaneDataPaste};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void CheckBrowserSitePanel::connectControls() {
    Ui::CheckBrowserSitePanel& ui = *m_ui;
    connect(ui.cmdSaveSiteData_0_, &QPushButton::clicked, this, [this] { save(); });
    connect(ui.cmdSaveSiteData_1_, &QPushButton::clicked, this, &CheckBrowserSitePanel::toNew);
    connect(ui.cmdOpenURL_0_, &QPushButton::clicked, this,
            [this] { emit openAddress(m_fields.line[1]->text()); });
    connect(ui.cmdOpenURL_1_, &QPushButton::clicked, this,
            [this] { emit openAddress(m_fields.line[2]->text()); });
    connect(ui.cmdCheckRepetition, &QPushButton::clicked, this, &CheckBrowserSitePanel::checkRepetition);
    connect(ui.cmdGoDame, &QPushButton::clicked, this, &CheckBrowserSitePanel::goDame);
    connect(ui.cmdKorvaneDataPaste, &QPushButton::clicked, this, &CheckBrowserSitePanel::pasteExchangeData);
    for (QPushButton* b : {ui.cmdKeisaiIrai_0_, ui.cmdKeisaiIrai_1_, ui.cmdKeisaiIrai_3_})
        connect(b, &QPushButton::clicked, this,
                [this, i = b->objectName().section('(', 1).chopped(1).toInt()] { fillRequest(i); });
    connect(ui.cmdKeisaiIrai_2_, &QPushButton::clicked, this, [this] {
        // The request-template editor runs modally over this panel.
        KeisaiIraiDialog editor(this);
        editor.exec();
    });

    // The probe's browser covers this panel while it waits.
    m_probe = new LinkProbe(this, m_fields.linkText, LinkProbe::Mode::Panel);
    connect(ui.cmdGetLinkText, &QPushButton::clicked, this,
            [this] { m_probe->start(m_ui->txtMyURL->text(), m_fields.line[2]->text()); });
    connect(m_probe, &LinkProbe::checked, this, [this](const QString& linkRef, const QString& text) {
        // A check that finishes with no database is dropped.
        if (!m_db) return;
        // Only the row shown is this record's: a new record's ID may be another site's by now.
        guardedDbStep([&] {
            if (sites::stillTheLoadedRow(*m_db, app().mode, m_site))
                recordProbeCheck(*m_db, m_site.shownId, linkRef, text, m_fields.checks[2]->isChecked(), "browser");
        });
    });

    selectAllOnEntry(ui.txtToolBanner);
    m_bannerTools = new BannerTools(this, ui.fraBanner, m_fields.line[3], ui.txtToolBanner,
                                    [this] { return m_fields.lblSiteId->text().trimmed(); });
    connect(ui.cmdOpenBanner, &QPushButton::clicked, m_bannerTools, &BannerTools::chooseFile);
    connect(ui.cmdBannerDelete, &QPushButton::clicked, m_bannerTools, &BannerTools::deleteFiles);
    connect(ui.cmdToolBannerDownload, &QPushButton::clicked, m_bannerTools, &BannerTools::download);
}

void CheckBrowserSitePanel::guarded(const std::function<void()>& step) { guardedDbStep(step); }

void CheckBrowserSitePanel::open(core::Database* db) {
    m_db = db;
    m_fields.applyModeRules();
    // The own-URL box is filled even without a database.
    m_ui->txtMyURL->setText(qs(batchcheck::offeredOwnUrl(app().settings.iniPath)));
    if (!m_db) return;
    guarded([&] {
        for (const sites::GenreEntry& g : sites::loadGenres(*m_db, app().mode))
            m_fields.genre->addItem(qs(g.text()));
    });
    // Leaves no genre chosen after the list is filled.
    m_fields.genre->setCurrentIndex(-1);
}

bool CheckBrowserSitePanel::loadSite(int id) {
    // A probe's late answer belongs to the record it was started for.
    if (m_probe) m_probe->abandon();
    // m_site is set before the database step, so with no database, or with a failed load, it still
    // carries the requested ID.
    m_site = sites::EditedSite::fresh(id);
    bool isNew = false;
    guarded([&] {
        if (!m_db) return;
        std::optional<sites::SiteRecord> r = sites::loadSiteRecord(*m_db, app().mode, id);
        if (!r) {
            // A missing record turns into a new one under the next free LinkID, not under the
            // requested ID.
            showNewRecord(core::nextFreeId(*m_db, app().mode.siteTable, "LinkID"));
            isNew = true;
            return;
        }
        m_site = sites::EditedSite::of(*r);
        // The previous genre choice is cleared before the record's fields are shown.
        m_fields.genre->setCurrentIndex(-1);
        m_fields.show(id, *r);
        m_ui->fraBanner->hide();
        // A banner is shown only for a non-blank URL; otherwise the frame stays hidden from the
        // line above.
        if (!core::trimSpaces(r->bannerUrl).empty())
            m_ui->fraBanner->showBanner(core::trimSpaces(r->bannerUrl));
    });
    recolourChecks();
    // Cleared after the fields are filled, so a freshly loaded record starts unedited.
    m_edited = false;
    return isNew;
}

void CheckBrowserSitePanel::showNewRecord(int id) {
    // Also reached from toNew, so a pending probe is dropped there as well.
    if (m_probe) m_probe->abandon();
    m_site = sites::EditedSite::fresh(id);
    m_fields.clearForNew(id);
    m_ui->fraBanner->hide();
    m_edited = false;
}

bool CheckBrowserSitePanel::probeRunning() const {
    return m_probe && m_probe->running();
}

std::optional<std::string> CheckBrowserSitePanel::genreEntry() const {
    // No selected genre gives nullopt rather than an empty string.
    if (m_fields.genre->currentIndex() < 0) return std::nullopt;
    return ss(m_fields.genre->currentText());
}
QString CheckBrowserSitePanel::siteName() const {
    return m_fields.line[0]->text();
}
QString CheckBrowserSitePanel::siteUrl() const {
    return m_fields.line[1]->text();
}
QString CheckBrowserSitePanel::linkRef() const {
    return m_fields.line[2]->text();
}

sites::SiteForm CheckBrowserSitePanel::readForm() const { return m_fields.read(); }

bool CheckBrowserSitePanel::save() {
    // A failed save keeps the edited mark, so closing the window still asks before discarding.
    if (!m_fields.save(m_db, m_site)) return false;
    m_edited = false;
    return true;
}

void CheckBrowserSitePanel::toNew() {
    // Unsaved edits need a Yes; without edits the switch is immediate.
    if (m_edited &&
        prompter().message(Icon::None, "確認",
                           "編集された箇所があります。\n保存せずに新規登録に変更してもよろしいですか？",
                           Buttons::YesNo) == Answer::No)
        return;
    if (!m_db) return;
    guarded([&] { showNewRecord(core::nextFreeId(*m_db, app().mode.siteTable, "LinkID")); });
    // Emitted only when the switch went ahead with a database; the window then counts a new
    // record.
    emit newRecordStarted();
}

void CheckBrowserSitePanel::goDame() {
    // Picks the first genre whose text ends in "_1"; if none does, the choice is unchanged.
    for (int i = 0; i < m_fields.genre->count(); ++i)
        if (m_fields.genre->itemText(i).endsWith("_1")) {
            m_fields.genre->setCurrentIndex(i);
            return;
        }
}

void CheckBrowserSitePanel::checkRepetition() { m_fields.checkRepetition(m_db, m_site); }

void CheckBrowserSitePanel::pasteExchangeData() { m_fields.pasteExchangeData(m_db, m_site); }

void CheckBrowserSitePanel::fillRequest(int buttonIndex) {
    m_fields.fillRequest(m_db, m_site.shownId, buttonIndex);
}

void CheckBrowserSitePanel::recolourChecks() { m_fields.recolourChecks(); }

} // namespace gui
