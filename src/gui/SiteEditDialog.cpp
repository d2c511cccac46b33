/*
 * Edits one site record. SiteFields builds the record's boxes before the form, placeFields puts
 * them into the form's grid, and load opens link.mdb, fills the genres and shows the record, or a
 * new record with the next free LinkID when none is found. The save buttons go through
 * SiteFields::save, and every close goes through reject, which refuses while a link probe runs and
 * asks before dropping unsaved edits. m_edited is set by the boxes' change callback and cleared
 * after each load, save or new record.
 */
#include "gui/SiteEditDialog.h"

#include "batchcheck/Coordinator.h"
#include "checkbrowser/RequestTemplates.h"
#include "core/CheckHistory.h"
#include "core/Database.h"
#include "core/IniFile.h"
#include "core/Schema.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/BannerTools.h"
#include "gui/Controls.h"
#include "gui/KeisaiIraiDialog.h"
#include "gui/LinkProbe.h"
#include "gui/Prompter.h"
#include "gui/SiteFields.h"
#include "gui/SiteGridModel.h"
#include "sites/SiteRecord.h"
#include "ui_SiteEditDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

namespace gui {
int pSiteEdit(int linkId, QWidget* parent) {
    SiteEditDialog dialog(linkId, parent);
    dialog.exec();
    return dialog.siteId();
}

// m_site starts as a fresh record under linkId; load replaces it when that ID is found.
SiteEditDialog::SiteEditDialog(int linkId, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::SiteEditDialog>()),
      m_site(sites::EditedSite::fresh(linkId)) {
    // The record's boxes lead the tab order, ahead of all the form makes: the first of them has the
    // focus when the window opens.
    m_fields = SiteFields::create([this] { markEdited(); });
    QWidget* const boxes[] = {m_fields.lblSiteId, m_fields.line[5], m_fields.line[0],      m_fields.line[1],
                              m_fields.line[2],   m_fields.genre,   m_fields.checks[0],    m_fields.checks[1],
                              m_fields.checks[2], m_fields.line[3], m_fields.commentCount, m_fields.comment,
                              m_fields.linkText};
    for (QWidget* box : boxes)
        box->setParent(this);
    m_ui->setupUi(this);
    restoreArrayNames(this);
    placeFields();
    // Must run before the dialog can close: reject reads m_probe, which is created here.
    connectControls();
    load();
}

SiteEditDialog::~SiteEditDialog() = default;

void SiteEditDialog::placeFields() {
    Ui::SiteEditDialog& ui = *m_ui;
    QGridLayout* grid = ui.grid;
    // A grid shares a spanning cell's room among its columns in the order the cells were added:
    // the form's spanning cells are added again among the record's boxes, in the order the window
    // has always had, or its columns would come out otherwise.
    for (QLayout* row : {static_cast<QLayout*>(ui.stateChecks), static_cast<QLayout*>(ui.bannerButtons)}) {
        grid->removeItem(row);
        // Unparented so the same layout can be added again by addLayout below.
        row->setParent(nullptr);
    }
    grid->removeWidget(ui.fraBanner);
    // Rows from the top: the ID with line[5], line[0] to line[2], the genre, the state boxes,
    // line[3] with the banner buttons, the banner frame, the comment and the link text; the
    // record's boxes start in column 1.
    grid->addWidget(m_fields.lblSiteId, 0, 1);
    grid->addWidget(m_fields.line[5], 0, 3);
    for (int i : {0, 1, 2})
        grid->addWidget(m_fields.line[i], 1 + i, 1, 1, 3);
    grid->addWidget(m_fields.genre, 4, 1, 1, 3);
    // The boxes' own state is not an edit: closing after only ticking them asks nothing.
    for (int i = 0; i < 3; ++i)
        ui.stateChecks->insertWidget(i, m_fields.checks[i]);
    grid->addLayout(ui.stateChecks, 5, 1, 1, 3);
    grid->addWidget(m_fields.line[3], 6, 1, 1, 2);
    grid->addLayout(ui.bannerButtons, 6, 3, 1, 2);
    grid->addWidget(ui.fraBanner, 7, 1, 1, 4);
    ui.commentCaption->insertWidget(1, m_fields.commentCount);
    grid->addWidget(m_fields.comment, 8, 1, 1, 4);
    grid->addWidget(m_fields.linkText, 9, 1, 1, 4);
    // The buttons beside the boxes come in the tab order where they stand.
    setTabOrder(m_fields.line[1], ui.cmdCheckRepetition);
    setTabOrder(m_fields.line[3], ui.cmdOpenBanner);
    setTabOrder(ui.cmdOpenBanner, ui.cmdBannerDelete);
}

void SiteEditDialog::connectControls() {
    Ui::SiteEditDialog& ui = *m_ui;
    QPushButton* const requests[] = {ui.cmdKeisaiIrai_0_, ui.cmdKeisaiIrai_1_, ui.cmdKeisaiIrai_2_,
                                     ui.cmdKeisaiIrai_3_};
    for (int i = 0; i < 4; ++i) {
        // Button 2 opens the template editor; buttons 0, 1 and 3 fill a request with their own
        // index.
        if (i == 2)
            connect(requests[i], &QPushButton::clicked, this, &SiteEditDialog::editTemplates);
        else
            connect(requests[i], &QPushButton::clicked, this, [this, i] { fillRequest(i); });
    }
    selectAllOnEntry(ui.txtToolBanner);
    connect(ui.cmdSaveSiteData_0_, &QPushButton::clicked, this, [this] { save(); });
    connect(ui.cmdSaveSiteData_1_, &QPushButton::clicked, this, &SiteEditDialog::saveAndNew);
    connect(ui.cmdSaveSiteData_2_, &QPushButton::clicked, this, &SiteEditDialog::saveAndClose);
    // The cancel button takes the same path as closing, unsaved-edit question included.
    connect(ui.cmdSaveSiteData_3_, &QPushButton::clicked, this, &SiteEditDialog::reject);
    m_probe = new LinkProbe(this, m_fields.linkText);
    // The probe gets the own-site address and line[2]'s text as they stand at the click.
    connect(ui.cmdGetLinkText, &QPushButton::clicked, this,
            [this] { m_probe->start(m_ui->txtMyURL->text(), m_fields.line[2]->text()); });
    // The ID is read at each use, so after save-and-new the tools follow the new record's ID.
    m_bannerTools = new BannerTools(this, ui.fraBanner, m_fields.line[3], ui.txtToolBanner,
                                    [this] { return m_fields.lblSiteId->text().trimmed(); });
    connect(ui.cmdOpenBanner, &QPushButton::clicked, m_bannerTools, &BannerTools::chooseFile);
    connect(ui.cmdBannerDelete, &QPushButton::clicked, m_bannerTools, &BannerTools::deleteFiles);
    connect(ui.cmdToolBannerDownload, &QPushButton::clicked, m_bannerTools, &BannerTools::download);
    connect(ui.cmdCheckRepetition, &QPushButton::clicked, this, &SiteEditDialog::checkRepetition);
    connect(ui.cmdKorvaneDataPaste, &QPushButton::clicked, this, &SiteEditDialog::pasteExchangeData);

    // The marks take what the other columns leave, so the list never scrolls sideways.
    for (const auto& [column, width] : {std::pair{0, 120}, {1, 150}, {2, 44}})
        ui.lstCheckHistory->setColumnWidth(column, width);
    // Columns 0 to 2 take 120 + 150 + 44 = 314 px, and column 3 stretches over the rest.
    ui.lstCheckHistory->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    // A check from the editor's own button is part of the history too.
    connect(m_probe, &LinkProbe::checked, this, [this](const QString& linkRef, const QString& text) {
        // m_db is null once reject has reset it, or if load never opened it.
        if (!m_db) return;
        // Only the row shown is this record's: a new record's ID may be another site's by its save.
        guarded([&] {
            // The check is stored under the shown ID together with the third state box's tick, and
            // the list is redrawn afterwards.
            if (sites::stillTheLoadedRow(*m_db, app().mode, m_site))
                recordProbeCheck(*m_db, m_site.shownId, linkRef, text, m_fields.checks[2]->isChecked(),
                                 "probe");
        });
        showHistory();
    });
}

void SiteEditDialog::showHistory() {
    QTableWidget* const list = m_ui->lstCheckHistory;
    // Cleared first, so a new record or a missing database leaves the list empty.
    list->setRowCount(0);
    if (!m_db || m_site.isNew()) return;
    std::vector<core::CheckRecord> history;
    guarded([&] { history = core::siteHistory(*m_db, app().mode.mode, m_site.shownId); });
    list->setRowCount(static_cast<int>(history.size()));
    for (int i = 0; i < static_cast<int>(history.size()); ++i) {
        const core::CheckRecord& r = history[static_cast<size_t>(i)];
        const std::vector<std::string> concerns = core::linkConcerns(r);
        QStringList marks, tips;
        for (const std::string& c : concerns)
            tips << qs(c);
        // One mark stands for any number of concerns; the tooltip lists each concern, one per
        // line, on every cell of the row.
        if (!concerns.empty()) marks << SiteGridModel::kConcernMark;
        // The status shows "―" when the record has no facts or a zero status; for example facts
        // with status 404 show 404.
        const QStringList cells = {qs(core::displayDateTime(r.checkedAt)), qs(core::resultCaption(r)),
                                   r.hasFacts && r.httpStatus ? QString::number(r.httpStatus) : QString("―"),
                                   marks.join(' ')};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (!tips.isEmpty()) item->setToolTip(tips.join('\n'));
            list->setItem(i, c, item);
        }
    }
}

void SiteEditDialog::guarded(const std::function<void()>& step) {
    guardedDbStep(step);
}

void SiteEditDialog::load() {
    const core::ModeContext& mode = app().mode;
    // Mode rules are applied before the boxes are filled.
    m_fields.applyModeRules();
    m_ui->txtMyURL->setText(qs(batchcheck::offeredOwnUrl(app().settings.iniPath)));

    guarded([&] {
        m_db = core::Database::open(app().path("link.mdb"));
        for (const sites::GenreEntry& g : sites::loadGenres(*m_db, mode))
            m_fields.genre->addItem(qs(g.text()));
        // Starts with no genre selected.
        m_fields.genre->setCurrentIndex(-1);
        std::optional<sites::SiteRecord> r = sites::loadSiteRecord(*m_db, mode, m_site.shownId);
        if (!r) {
            // A record that is not found, such as a new linkId, is shown as a new one under the
            // next free LinkID in the mode's site table.
            showNewRecord(core::nextFreeId(*m_db, app().mode.siteTable, "LinkID"));
            return;
        }
        m_site = sites::EditedSite::of(*r);
        m_fields.show(m_site.shownId, *r);
        showHistory();
        // The banner is shown only when its URL is not blank after trimming.
        if (!core::trimSpaces(r->bannerUrl).empty())
            m_ui->fraBanner->showBanner(core::trimSpaces(r->bannerUrl));
    });
    recolourChecks();
    // Cleared last, since filling the boxes may have run the edit callback.
    m_edited = false;
}

void SiteEditDialog::showNewRecord(int id) {
    m_site = sites::EditedSite::fresh(id);
    m_fields.clearForNew(id);
    m_ui->lstCheckHistory->setRowCount(0);
    // The banner frame is hidden, as a new record has no banner yet.
    m_ui->fraBanner->hide();
    m_edited = false;
}

sites::SiteForm SiteEditDialog::readForm() const {
    return m_fields.read();
}

bool SiteEditDialog::save() {
    // On failure m_edited stays set, so closing still asks.
    if (!m_fields.save(m_db.get(), m_site)) return false;
    m_edited = false;
    return true;
}

void SiteEditDialog::saveAndNew() {
    if (!save()) return;
    // The next free ID is looked up after the save has been written.
    guarded([&] { showNewRecord(core::nextFreeId(*m_db, app().mode.siteTable, "LinkID")); });
}

void SiteEditDialog::saveAndClose() {
    // After a save m_edited is clear, so reject closes without asking unless a probe is running.
    if (save()) reject();
}

void SiteEditDialog::reject() {
    // While a probe runs, the notice is shown and the dialog stays open.
    if (m_probe->running()) {
        showSiteNotice(sites::closeWhileProbing());
        return;
    }
    if (m_edited && showSiteNotice(sites::closeWithUnsavedChanges(), Buttons::YesNo) == Answer::No) return;
    // The database is released before the dialog closes, so the probe's checked handler finds m_db
    // null afterwards.
    m_db.reset();
    QDialog::reject();
}

void SiteEditDialog::checkRepetition() {
    m_fields.checkRepetition(m_db.get(), m_site);
}

void SiteEditDialog::pasteExchangeData() {
    m_fields.pasteExchangeData(m_db.get(), m_site);
}

void SiteEditDialog::fillRequest(int buttonIndex) {
    m_fields.fillRequest(m_db.get(), m_site.shownId, buttonIndex);
}

void SiteEditDialog::editTemplates() {
    KeisaiIraiDialog editor(this);
    editor.exec();
}

void SiteEditDialog::recolourChecks() {
    m_fields.recolourChecks();
}

} // namespace gui
