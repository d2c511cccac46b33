/*
 * Runs the window where one link collection is worked on. load opens link.mdb and fills the genre
 * list. Choosing an entry turns it into a SiteQuery through entryQuery; fillGrid loads the rows
 * into SiteGridModel, and updateCounters sets the labels. Grid clicks open the check browser or
 * the site editor, then re-read single rows; searches, extraction and several dialogs list the
 * entry again. The batch check belongs to ListedSitesCheck: checkClicked starts it or offers to
 * stop it, the check button's text tells whether one runs, and checkEnded restores the controls.
 * m_listing and m_importing guard against re-entry while events run.
 */
#include "gui/MainWindow.h"

#include "batchcheck/Coordinator.h"
#include "core/CheckHistory.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/BulkChangeDialog.h"
#include "gui/CheckBrowserWindow.h"
#include "gui/CheckHistoryWindow.h"
#include "gui/Controls.h"
#include "gui/ExchangeImport.h"
#include "gui/GenreEditDialog.h"
#include "gui/GenreEntryList.h"
#include "gui/LinkTextTallyDialog.h"
#include "gui/ListedSitesCheck.h"
#include "gui/OpenExternal.h"
#include "gui/Prompter.h"
#include "gui/SiteCaptureWindow.h"
#include "gui/SiteEditDialog.h"
#include "gui/SiteGridModel.h"
#include "gui/SiteGridView.h"
#include "gui/UploadWindow.h"
#include "gui/WebImportWindow.h"
#include "gui/WheelRouter.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>

namespace gui {
namespace {
// The button's text also serves as the check state: checkRunning compares against this exact
// string.
const char* const kCheckButtonText = "リンク元チェック";
} // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::MainWindow>()) {
    m_ui->setupUi(this);
    restoreArrayNames(this);
    setAttribute(Qt::WA_DeleteOnClose);
    selectAllOnEntry(m_ui->txtSerch);
    // However small the window, the box shows an address.
    m_ui->txtSerch->setMinimumWidth(m_ui->txtSerch->fontMetrics().horizontalAdvance("http://www.example.co.jp/") + 12);
    // 現ジャンル shows two lines once a genre is listed; their room is kept from the start, so that
    // the first listing moves none of the buttons above.
    m_ui->lblCnt_5_->setMinimumSize(
        m_ui->lblCnt_5_->fontMetrics().boundingRect(QRect(), 0, "確認 / 申請 / 全 (件)\n00000 / 00000 / 00000").size());
    m_genres = new GenreEntryList(m_ui->lstGenreTitle);
    m_model = new SiteGridModel(this);
    // The concern source lists the link concerns of the site's latest check in the current mode.
    // It gives an empty list until load has opened the database.
    m_model->setConcernSource([this](long long linkId) {
        QStringList out;
        if (!m_db) return out;
        if (auto last = core::latestCheck(*m_db, app().mode.mode, linkId))
            for (const std::string& c : core::linkConcerns(*last)) out << qs(c);
        return out;
    });
    m_gridView = new SiteGridView(m_ui->msgList, m_model, {m_ui->mnuChange, m_ui->mnuCheckHistory});
    // busy() is m_importing, so a check's summary waits until an import is over.
    m_check = std::make_unique<ListedSitesCheck>(*m_model, [this] { return m_importing; });
    connectControls();
    m_gridView->layOutColumns();
}

// Releases the grid's wheel routing whether or not closeEvent already did so.
MainWindow::~MainWindow() { WheelRouter::instance().release(m_ui->msgList); }

void MainWindow::connectControls() {
    connect(m_ui->cmdSerch_0_, &QPushButton::clicked, this, [this] { search(true); });
    connect(m_ui->cmdSerch_1_, &QPushButton::clicked, this, [this] { search(false); });
    connect(m_ui->cmdSerachUpDir, &QPushButton::clicked, this, &MainWindow::upOneLevel);
    connect(m_ui->cmdExtraction, &QPushButton::clicked, this, &MainWindow::extract);
    connect(m_ui->cmdHelp, &QPushButton::clicked, this, [] { openExternally(manualPage("index.html")); });

    connect(m_genres, &GenreEntryList::chosen, this, &MainWindow::listSelected);
    // A click has listed the entry by then (or is still asking which sites to show).
    connect(m_genres, &GenreEntryList::released, this, [this] {
        const int index = m_genres->selected();
        // m_listing blocks a release that arrives while listSelected is still asking its question.
        // The index test skips relisting the entry already shown.
        if (!m_listing && index >= 0 && index != m_listedEntry) listSelected();
    });

    connect(m_ui->cmdGenreEdit, &QPushButton::clicked, this, &MainWindow::openGenreEditor);
    connect(m_ui->cmdCheck, &QPushButton::clicked, this, &MainWindow::checkClicked);
    connect(m_ui->cmdMakeLink, &QPushButton::clicked, this, [this] { openUploadWindow(this); });
    // A new site is listed only when the user lists its genre again.
    connect(m_ui->cmdNewSite, &QPushButton::clicked, this, [this] { pSiteEdit(-1, this); });
    connect(m_ui->cmdInportLas, &QPushButton::clicked, this, &MainWindow::importExchangeFile);
    connect(m_ui->cmdCheckBrowser, &QPushButton::clicked, this, [this] {
        // Relists only when pCheckBrowser returns true and the user agrees. askRelist is not asked
        // otherwise.
        if (pCheckBrowser(-1, startPage(), 0, this) && askRelist()) listSelected();
    });
    connect(m_ui->cmdInport, &QPushButton::clicked, this, [this] {
        // Wheel routing for the grid is off while OpenInport runs and comes back when it returns.
        routeWheel(false);
        OpenInport({}, this);
        routeWheel(true);
    });
    connect(m_ui->cmdSiteCapture, &QPushButton::clicked, this, [this] {
        if (app().mode.onePage())
            prompter().message(Icon::Information, "サイトキャプチャ",
                               "サイトキャプチャは、『複数ページ型リンク集』でのみ利用できます。");
        else
            openSiteCapture(this);
    });
    connect(m_ui->cmdShowLinkRefText, &QPushButton::clicked, this, &MainWindow::openLinkTextTally);

    connect(m_ui->msgList, &QTableView::clicked, this, [this](const QModelIndex& i) { gridClicked(i.row(), i.column()); });
    connect(m_ui->msgList, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { gridDoubleClicked(i.row()); });
    connect(m_ui->mnuChange, &QAction::triggered, this, &MainWindow::openBulkChange);
    connect(m_ui->mnuCheckHistory, &QAction::triggered, this, &MainWindow::openCheckHistory);
    connect(m_check.get(), &ListedSitesCheck::rowChecked, m_gridView, &SiteGridView::follow);
    connect(m_check.get(), &ListedSitesCheck::ended, this, &MainWindow::checkEnded);
}

QTableView* MainWindow::grid() const { return m_ui->msgList; }
QPushButton* MainWindow::checkButton() const { return m_ui->cmdCheck; }
batchcheck::Coordinator* MainWindow::runningCheck() const { return m_check->running(); }

void MainWindow::setCheckDrivers(std::unique_ptr<batchcheck::Clock> clock, std::unique_ptr<batchcheck::Launcher> launcher) {
    m_check->setDrivers(std::move(clock), std::move(launcher));
}

void MainWindow::routeWheel(bool on) {
    // Wheel steps are routed to the grid's own scrolling, one callback for each direction.
    if (on)
        WheelRouter::instance().route(m_ui->msgList, [g = m_ui->msgList] { WheelRouter::scrollDown(g); },
                                      [g = m_ui->msgList] { WheelRouter::scrollUp(g); });
    else
        WheelRouter::instance().release(m_ui->msgList);
}

QString MainWindow::modeCaption() {
    return "【" + qs(app().settings.titleName) + "】" + (app().mode.onePage() ? "１ページ完結型" : "複数ページ型") +
           "リンク集 Ver.2.23";
}

// If opening or reading the database throws, load stops there. LoginWindow::openMode catches
// core::DbError and deletes the window.
void MainWindow::load() {
    m_db = core::Database::open(app().path("link.mdb"));
    rebuildGenreList();
    const QString caption = modeCaption();
    m_ui->lblMode->setText(caption);
    m_ui->lblMode->setStyleSheet(app().mode.onePage() ? "color: rgb(255,0,0); font-weight: bold;"
                                                      : "color: rgb(0,0,255); font-weight: bold;");
    setWindowTitle(caption);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The window gets a normal size of three quarters of the available area, centred, before
        // being maximized. For example, an available 1920×1040 gives 1440×780.
        resize(screen->availableGeometry().size() * 3 / 4);
        move(screen->availableGeometry().center() - rect().center());
    }
    setWindowState(windowState() | Qt::WindowMaximized);
    routeWheel(true);
}

void MainWindow::rebuildGenreList() {
    m_genres->fill(sites::loadGenres(*m_db, app().mode));
    // After a rebuild no entry counts as listed, so the next release lists again even at the same
    // index.
    m_listedEntry = -1;
}

std::vector<std::string> MainWindow::genreEntries() const { return m_genres->genreEntries(); }

void MainWindow::selectEntry(int index) {
    m_genres->selectQuietly(index);
    listSelected();
}

std::optional<sites::SiteQuery> MainWindow::entryQuery(int index, const std::optional<std::string>& name) {
    // The all-sites entry asks each time whether to include the special sites, also when
    // extracting.
    if (index == GenreEntryList::kAllSites) {
        const bool special = prompter().message(Icon::None, "表示範囲の選択", "ダメサイト、保留サイト　も表示しますか？",
                                                Buttons::YesNo) == Answer::Yes;
        return sites::allSitesQuery(app().mode, special, name);
    }
    if (index == GenreEntryList::kMismatches) return sites::mismatchQuery(app().mode, name);
    auto id = m_genres->genreIdOf(index);
    // A genre entry with no genre id gives no query, and the caller then leaves the grid
    // untouched.
    if (!id) return std::nullopt;
    return sites::genreQuery(app().mode, *id, name);
}

void MainWindow::listSelected() {
    const int index = m_genres->selected();
    if (index < 0) return;
    // m_listing stays true for the whole call and is rolled back on every return path.
    const QScopedValueRollback<bool> listing(m_listing, true);
    const auto query = entryQuery(index, std::nullopt);
    if (!query) return;
    WaitCursor wait;
    auto [applied, confirmed] = fillGrid(*query);
    m_listedEntry = index;
    updateCounters(applied, confirmed);
    m_ui->msgList->setFocus();
}

std::pair<int, int> MainWindow::fillGrid(const sites::SiteQuery& query) {
    const core::ProgramSettings& s = app().settings;
    sites::GridFill fill = sites::fillGrid(*m_db, query, s.sinseiInterval, core::todayIsoDate());
    // m_listed becomes true at the first listing and is never cleared. checkClicked refuses to
    // start until it is true.
    m_listed = true;
    // Updates are off while rows and columns change, so the grid repaints once.
    m_ui->msgList->setUpdatesEnabled(false);
    m_model->setRows(std::move(fill.rows), s.sinseiColors);
    m_gridView->layOutColumns();
    m_ui->msgList->setUpdatesEnabled(true);
    return {fill.applied, fill.confirmed};
}

void MainWindow::updateCounters(int applied, int confirmed) {
    // These totals cover the whole mode's table; lblCnt_5_ shows the listed rows instead. For
    // example, with 120 applied and 90 confirmed, lblCnt_4_ shows 30.
    const sites::Counters c = sites::countSites(*m_db, app().mode);
    m_ui->lblCnt_0_->setText(qs(sites::countText(c.total)));
    m_ui->lblCnt_1_->setText(qs(sites::countText(c.valid)));
    m_ui->lblRitu_0_->setText(qs(sites::rateText(c.valid, c.total)));
    m_ui->lblCnt_2_->setText(qs(sites::countText(c.applied)));
    m_ui->lblCnt_3_->setText(qs(sites::countText(c.confirmed)));
    m_ui->lblCnt_4_->setText(qs(sites::countText(c.applied - c.confirmed)));
    m_ui->lblRitu_1_->setText(qs(sites::rateText(c.confirmed, c.applied)));
    m_ui->lblCnt_5_->setText(
        QString("確認 / 申請 / 全 (件)\n%1 / %2 / %3").arg(confirmed).arg(applied).arg(m_model->rowCount()));
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_gridView->layOutColumns();
}

void MainWindow::refreshRow(int row) {
    // Guards against rows that are no longer in the grid, for example after a relisting.
    if (row < 0 || row >= m_model->rowCount()) return;
    if (auto values = sites::refreshRow(*m_db, app().mode, m_model->row(row).linkId)) m_model->refresh(row, *values);
}

void MainWindow::gridClicked(int row, int column) {
    if (row < 0 || row >= m_model->rowCount()) return;
    // The site is re-read on every click, so even plain columns refresh the row. A site missing
    // from the database leaves the row as it is.
    const auto site = sites::refreshRow(*m_db, app().mode, m_model->row(row).linkId);
    if (!site) return;
    if (column != SiteGridModel::ColTop && column != SiteGridModel::ColRef) {
        m_model->refresh(row, *site); // just read: no second query
        return;
    }
    // ColTop opens the site's address and ColRef opens its link reference page.
    const bool addedSite = pCheckBrowser(static_cast<int>(site->linkId),
                                         qs(column == SiteGridModel::ColTop ? site->siteUrl : site->linkRef), 0, this);
    if (addedSite && askRelist()) {
        listSelected();
        return;
    }
    refreshRow(row); // the check browser may have changed the site
}

bool MainWindow::askRelist() {
    return prompter().message(Icon::None, "新規サイトの追加を行いましたか？",
                              "現在のジャンルを再読込みしますか？\n\n"
                              "チェックブラウザ上で、現在のジャンルに新規サイトの追加を行った場合は再読込みを"
                              "行ってください。",
                              Buttons::YesNo) == Answer::Yes;
}

void MainWindow::gridDoubleClicked(int row) {
    if (row < 0 || row >= m_model->rowCount()) return;
    const long long id = m_model->row(row).linkId;
    // The row is refreshed only when pSiteEdit returns this site's own id.
    if (pSiteEdit(static_cast<int>(id), this) == id) refreshRow(row);
}

std::vector<long long> MainWindow::selectedSiteIds() const { return m_gridView->idsFromCurrentRow(); }

void MainWindow::openBulkChange() {
    BulkChangeDialog dialog(this, *this);
    dialog.exec();
    // The entry is listed again whatever the dialog did.
    listSelected();
}

void MainWindow::openGenreEditor() {
    {
        GenreEditDialog dialog(this);
        dialog.exec();
    }
    rebuildGenreList();
}

void MainWindow::openCheckHistory() {
    CheckHistoryWindow window(this);
    window.exec();
    // Relists only when the history window reports edited sites.
    if (window.sitesEdited()) listSelected();
}

void MainWindow::openLinkTextTally() {
    LinkTextTallyDialog dialog(this);
    dialog.exec();
}

void MainWindow::search(bool byUrl) {
    const std::string text = ss(m_ui->txtSerch->text());
    // A blank or spaces-only search does nothing.
    if (core::trimSpaces(text).empty()) return;
    const auto found = sites::searchSites(*m_db, app().mode.siteTable, byUrl, text);
    if (found.empty()) {
        // When nothing is found in this mode, the other mode's table is searched, and its results
        // go into the not-found message.
        const auto other = sites::searchSites(*m_db, sites::otherSiteTable(app().mode), byUrl, text);
        const sites::MessageText m = sites::notFoundMessage(app().mode, other);
        prompter().message(Icon::Information, qs(m.title), qs(m.text));
        return;
    }
    const int n = static_cast<int>(found.size());
    // i counts from 1 for the "i / n" box. With 3 matches, boxes read 1/3 and 2/3, and none
    // follows the third.
    for (int i = 1; i <= n; ++i) {
        const sites::FoundSite& site = found[static_cast<size_t>(i - 1)];
        // With the all-sites entry selected, the genre entry is never changed.
        if (m_genres->selected() != GenreEntryList::kAllSites) {
            // Listing again would clear the marks of earlier matches in the same genre; an
            // extraction may have left the site out, though.
            if (const int e = m_genres->entryOfGenre(site.genreId);
                e >= 0 && (e != m_listedEntry || m_model->findRow(site.linkId) < 0))
                selectEntry(e);
        }
        // A match not in the grid shows nothing in that round, but the next box is still asked.
        if (const int row = m_model->findRow(site.linkId); row >= 0) m_gridView->showFound(row);
        if (i < n) {
            Answer a = prompter().message(
                Icon::None, "複数の候補があります。",
                QString("%1 / %2\n条件にマッチするサイトが複数あります。\n次を探しますか？").arg(i).arg(n), Buttons::YesNo);
            // No ends the search, and the grid stays on the last shown match.
            if (a == Answer::No) break;
        }
    }
    m_ui->msgList->setFocus();
}

void MainWindow::upOneLevel() { m_ui->txtSerch->setText(qs(sites::upOneLevel(ss(m_ui->txtSerch->text())))); }

void MainWindow::extract() {
    const std::string t = core::trimSpaces(ss(m_ui->txtSerch->text()));
    // Without a selected entry, the all-sites entry is selected and listed first.
    if (m_genres->selected() < 0) selectEntry(GenreEntryList::kAllSites);
    const int index = m_genres->selected();
    const auto query = entryQuery(index, t);
    if (!query) return;
    {
        WaitCursor wait;
        fillGrid(*query);
        m_listedEntry = index;
    }
    prompter().message(Icon::Information, "サイトデータの抽出",
                       m_genres->selectedText() + "から、\nサイト名に " + qs(t) + " を含むデータを抽出しました。");
}

void MainWindow::importExchangeFile() {
    ExchangeImportSteps steps;
    // During an import the whole window is disabled, and closeEvent refuses to close. The caption
    // returns once the import ends.
    steps.importing = [this](bool on) {
        m_importing = on;
        setEnabled(!on); // the import runs to its end; the window stays painted meanwhile
        if (!on) setWindowTitle(modeCaption());
    };
    steps.progress = [this](size_t done, size_t total) {
        setWindowTitle(QString("%1 (%2 / %3)").arg(modeCaption()).arg(done).arg(total));
        // ExcludeUserInputEvents lets painting and timers run but keeps clicks and keys out.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    steps.imported = [this] { listSelected(); };
    const int index = m_genres->selected();
    // A genre name is given only when a real genre entry (kFirstGenre or above) is selected.
    gui::importExchangeFile(*m_db, app().mode, app().folder,
                            index >= GenreEntryList::kFirstGenre ? m_genres->selectedText() : QString(), steps);
}

bool MainWindow::checkRunning() const { return m_ui->cmdCheck->text() != kCheckButtonText; }

void MainWindow::setCheckControlsEnabled(bool on) {
    // The controls that list, edit or search are disabled during a check. cmdCheck stays enabled,
    // so it can offer to stop.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_ui->lstGenreTitle, m_ui->cmdGenreEdit, m_ui->cmdNewSite, m_ui->cmdInport,
                                         m_ui->cmdMakeLink, m_ui->cmdShowLinkRefText, m_ui->cmdHelp, m_ui->cmdSerachUpDir,
                                         m_ui->cmdSerch_0_, m_ui->cmdSerch_1_, m_ui->txtSerch, m_ui->msgList, m_ui->Label2})
        w->setEnabled(on);
}

void MainWindow::checkClicked() {
    if (checkRunning()) {
        m_check->offerToStop();
        return;
    }
    if (!m_listed) return;
    // The worker count is vorlick + 1, so vorlick 2 gives 3 workers. The lambda runs only when the
    // check really starts, so a refused question leaves the controls as they are.
    m_check->askAndStart(*m_db, app().mode, app().folder, app().settings.iniPath, app().settings.vorlick + 1, [this] {
        setCheckControlsEnabled(false);
        m_ui->cmdCheck->setText("中断");
    });
}

void MainWindow::checkEnded(const QString& summary, bool lost) {
    // The text is reset first, so checkRunning is already false while the summary box is open.
    m_ui->cmdCheck->setText(kCheckButtonText);
    prompter().message(lost ? Icon::Warning : Icon::Information, "完了", summary);
    setCheckControlsEnabled(true);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window manager's close still arrives while the import lets events run; the import needs
    // the database to its end.
    if (m_importing) {
        event->ignore();
        return;
    }
    if (checkRunning()) {
        prompter().message(Icon::Error, "リンク元チェック中です。", "リンク元チェック中は、終了することができません。");
        event->ignore();
        return;
    }
    event->accept();
    routeWheel(false);
    // The database closes only after the import and check guards above have passed.
    m_db.reset();
    // The mode-selection window comes back and runs its start-up again.
    if (!showModeSelection()) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

} // namespace gui
