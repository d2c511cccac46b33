#include "gui/MainWindow.h"

#include "batchcheck/CheckPacer.h"
#include "batchcheck/Coordinator.h"
#include "core/CheckHistory.h"
#include "core/ProgramFolder.h"
#include "core/TagValue.h"
#include "core/TextCodec.h"
#include "exchange/ExchangeFile.h"
#include "gui/App.h"
#include "gui/Controls.h"
#include "gui/BulkChangeDialog.h"
#include "gui/CheckBrowserWindow.h"
#include "gui/CheckHistoryWindow.h"
#include "gui/GenreEditDialog.h"
#include "gui/LinkTextTallyDialog.h"
#include "gui/OpenExternal.h"
#include "gui/Prompter.h"
#include "gui/SiteCaptureWindow.h"
#include "gui/SiteEditDialog.h"
#include "gui/SiteGridModel.h"
#include "gui/UploadWindow.h"
#include "gui/WebImportWindow.h"
#include "gui/WheelRouter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <array>

namespace gui {
namespace {

constexpr int kTwipsPerPixel = 15;
const char* const kCheckButtonText = "リンク元チェック";
const char* const kLightYellow = "background-color: rgb(255,255,192);";

} // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    setObjectName("frmMain");
    setAttribute(Qt::WA_DeleteOnClose);
    buildLayout();
}

MainWindow::~MainWindow() { WheelRouter::instance().release(m_grid); }

void MainWindow::setCheckDrivers(std::unique_ptr<batchcheck::Clock> clock, std::unique_ptr<batchcheck::Launcher> launcher) {
    m_clock = std::move(clock);
    m_launcher = std::move(launcher);
}

void MainWindow::buildLayout() {
    auto* root = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    m_lblMode = new QLabel;
    m_lblMode->setObjectName("lblMode");
    top->addWidget(m_lblMode);
    top->addSpacing(16);
    auto* searchLabel = new QLabel("検索＆抽出");
    searchLabel->setObjectName("Label2");
    top->addWidget(searchLabel);
    m_txtSerch = new QLineEdit;
    m_txtSerch->setObjectName("txtSerch");
    selectAllOnEntry(m_txtSerch);
    // However small the window, the box shows an address.
    m_txtSerch->setMinimumWidth(m_txtSerch->fontMetrics().horizontalAdvance("http://www.example.co.jp/") + 12);
    top->addWidget(m_txtSerch, 1);
    auto* byUrl = namedButton("cmdSerch(0)", "URL");
    auto* byName = namedButton("cmdSerch(1)", "サイト名");
    auto* upDir = namedButton("cmdSerachUpDir", "URLを１階層↑に");
    auto* extraction = namedButton("cmdExtraction", "抽出");
    auto* help = namedButton("cmdHelp", "ヘルプ");
    help->setStyleSheet(kLightYellow);
    for (auto* b : {byUrl, byName, upDir, extraction, help}) top->addWidget(b);
    connect(byUrl, &QPushButton::clicked, this, [this] { search(true); });
    connect(byName, &QPushButton::clicked, this, [this] { search(false); });
    connect(upDir, &QPushButton::clicked, this, &MainWindow::upOneLevel);
    connect(extraction, &QPushButton::clicked, this, &MainWindow::extract);
    connect(help, &QPushButton::clicked, this, [] { openExternally(manualPage("index.html")); });
    root->addLayout(top);

    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    m_lstGenre = new QListWidget;
    m_lstGenre->setObjectName("lstGenreTitle");
    m_lstGenre->installEventFilter(this);
    m_lstGenre->viewport()->installEventFilter(this);
    connect(m_lstGenre, &QListWidget::itemClicked, this, [this] { listSelected(); });
    connect(m_lstGenre, &QListWidget::currentRowChanged, this, [this] {
        if (m_keyboardListing) listSelected();
    });
    left->addWidget(m_lstGenre, 1);

    auto* genreEdit = namedButton("cmdGenreEdit", "ジャンルの編集");
    auto* newSite = namedButton("cmdNewSite", "サイトの新規追加");
    newSite->setStyleSheet(kLightYellow);
    auto* inport = namedButton("cmdInport", "Webからインポート");
    auto* inportLas = namedButton("cmdInportLas", "krs形式のインポート");
    auto* makeLink = namedButton("cmdMakeLink", "リンク集の更新");
    m_cmdCheck = namedButton("cmdCheck", kCheckButtonText);
    auto* checkBrowser = namedButton("cmdCheckBrowser", "チェックブラウザ");
    auto* capture = namedButton("cmdSiteCapture", "サイトキャプチャ");
    for (auto* b : {genreEdit, newSite, inport, inportLas, makeLink, m_cmdCheck, checkBrowser, capture}) left->addWidget(b);
    connect(genreEdit, &QPushButton::clicked, this, &MainWindow::openGenreEditor);
    connect(m_cmdCheck, &QPushButton::clicked, this, &MainWindow::checkClicked);
    connect(makeLink, &QPushButton::clicked, this, [this] { openUploadWindow(this); });
    // A new site is listed only when the user lists its genre again.
    connect(newSite, &QPushButton::clicked, this, [this] { pSiteEdit(-1, this); });
    connect(inportLas, &QPushButton::clicked, this, &MainWindow::importExchangeFile);
    connect(checkBrowser, &QPushButton::clicked, this, [this] {
        if (pCheckBrowser(-1, startPage(), 0, this) && askRelist()) listSelected();
    });
    connect(inport, &QPushButton::clicked, this, [this] {
        WheelRouter::instance().release(m_grid);
        OpenInport({}, this);
        WheelRouter::instance().route(m_grid, [this] { vbWheelMinus(); }, [this] { vbWheelPlus(); });
    });
    connect(capture, &QPushButton::clicked, this, [this] {
        if (app().mode.onePage())
            prompter().message(Icon::Information, "サイトキャプチャ", "サイトキャプチャは、『複数ページ型リンク集』でのみ利用できます。");
        else
            openSiteCapture(this);
    });

    auto* counters = new QGridLayout;
    const struct {
        const char* label;
        QLabel** field;
        const char* name;
        const char* initial;
    } fields[] = {
        {"登録全件数", &m_lblCnt[0], "lblCnt(0)", "件"},   {"有効件数", &m_lblCnt[1], "lblCnt(1)", "件"},
        {"有効稼働率", &m_lblRitu[0], "lblRitu(0)", "％"}, {"申請件数", &m_lblCnt[2], "lblCnt(2)", "件"},
        {"リンク確認", &m_lblCnt[3], "lblCnt(3)", "件"},   {"リンク未確認", &m_lblCnt[4], "lblCnt(4)", "件"},
        {"相互承認率", &m_lblRitu[1], "lblRitu(1)", "％"}, {"現ジャンル", &m_lblCnt[5], "lblCnt(5)", "件"},
    };
    int line = 0;
    for (const auto& f : fields) {
        *f.field = new QLabel(QString::fromUtf8(f.initial));
        (*f.field)->setObjectName(f.name);
        (*f.field)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        counters->addWidget(new QLabel(QString::fromUtf8(f.label)), line, 0);
        counters->addWidget(*f.field, line, 1);
        ++line;
    }
    // 現ジャンル shows two lines once a genre is listed; their room is kept from the start, so that
    // the first listing moves none of the buttons above.
    const QFontMetrics metrics = m_lblCnt[5]->fontMetrics();
    m_lblCnt[5]->setMinimumSize(metrics.boundingRect(QRect(), 0, "確認 / 申請 / 全 (件)\n00000 / 00000 / 00000").size());
    left->addLayout(counters);
    auto* tally = namedButton("cmdShowLinkRefText", "リンク文字集計");
    connect(tally, &QPushButton::clicked, this, &MainWindow::openLinkTextTally);
    left->addWidget(tally);
    body->addLayout(left);

    m_model = new SiteGridModel(this);
    m_model->setConcernSource([this](long long linkId) {
        QStringList out;
        if (!m_db) return out;
        if (auto last = core::latestCheck(*m_db, app().mode.mode, linkId))
            for (const std::string& c : core::linkConcerns(*last)) out << qs(c);
        return out;
    });
    m_grid = new QTableView;
    m_grid->setObjectName("msgList");
    m_grid->setToolTip("ダブルクリックでデータ編集");
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->setWordWrap(false);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QTableView::clicked, this, [this](const QModelIndex& i) { gridClicked(i.row(), i.column()); });
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { gridDoubleClicked(i.row()); });
    m_popup = new QMenu(this);
    QAction* change = m_popup->addAction("一括変更メニュー");
    change->setObjectName("mnuChange");
    connect(change, &QAction::triggered, this, &MainWindow::openBulkChange);
    QAction* history = m_popup->addAction("チェック履歴");
    history->setObjectName("mnuCheckHistory");
    connect(history, &QAction::triggered, this, &MainWindow::openCheckHistory);
    connect(m_grid, &QTableView::customContextMenuRequested, this, [this](const QPoint& pos) {
        QModelIndex i = m_grid->indexAt(pos);
        if (m_model->rowCount() > 0 && i.isValid()) m_popup->popup(m_grid->viewport()->mapToGlobal(pos));
    });
    body->addWidget(m_grid, 1);
    root->addLayout(body, 1);
    applyColumnWidths();
}

QString MainWindow::modeCaption() {
    return "【" + qs(app().settings.titleName) + "】" + (app().mode.onePage() ? "１ページ完結型" : "複数ページ型") +
           "リンク集 Ver.2.23";
}

void MainWindow::load() {
    m_db = core::Database::open(app().path("link.mdb"));
    rebuildGenreList();
    const QString caption = modeCaption();
    m_lblMode->setText(caption);
    m_lblMode->setStyleSheet(app().mode.onePage() ? "color: rgb(255,0,0); font-weight: bold;"
                                                  : "color: rgb(0,0,255); font-weight: bold;");
    setWindowTitle(caption);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        resize(screen->availableGeometry().size() * 3 / 4);
        move(screen->availableGeometry().center() - rect().center());
    }
    setWindowState(windowState() | Qt::WindowMaximized);
    WheelRouter::instance().route(m_grid, [this] { vbWheelMinus(); }, [this] { vbWheelPlus(); });
}

void MainWindow::rebuildGenreList() {
    const QSignalBlocker block(m_lstGenre);
    m_lstGenre->clear();
    m_lstGenre->addItem("全て表示");
    m_lstGenre->addItem("状態が一致しないサイト");
    for (const auto& g : sites::loadGenres(*m_db, app().mode)) m_lstGenre->addItem(qs(g.text()));
    m_lstGenre->setCurrentRow(-1);
    m_listedEntry = -1;
}

std::vector<std::string> MainWindow::genreEntries() const {
    std::vector<std::string> out;
    for (int i = 2; i < m_lstGenre->count(); ++i) out.push_back(ss(m_lstGenre->item(i)->text()));
    return out;
}

int MainWindow::selectedEntry() const {
    // Tabbing into the list makes its first entry current without selecting it.
    const QListWidgetItem* item = m_lstGenre->currentItem();
    return item && item->isSelected() ? m_lstGenre->currentRow() : -1;
}

QString MainWindow::selectedEntryText() const {
    const int index = selectedEntry();
    return index >= 0 ? m_lstGenre->item(index)->text() : QString();
}

void MainWindow::selectEntry(int index) {
    {
        const QSignalBlocker block(m_lstGenre);
        m_lstGenre->setCurrentRow(index);
    }
    listSelected();
}

std::optional<bool> MainWindow::askSpecialGenres() {
    return prompter().message(Icon::None, "表示範囲の選択", "ダメサイト、保留サイト　も表示しますか？", Buttons::YesNo) ==
           Answer::Yes;
}

void MainWindow::listSelected() {
    const int index = selectedEntry();
    if (index < 0) return;
    const QScopedValueRollback<bool> listing(m_listing, true);
    sites::SiteQuery query;
    if (index == 0) {
        const bool special = *askSpecialGenres();
        query = sites::allSitesQuery(app().mode, special);
    } else if (index == 1) {
        query = sites::mismatchQuery(app().mode);
    } else {
        auto id = sites::genreIdOfEntry(ss(m_lstGenre->item(index)->text()));
        if (!id) return;
        query = sites::genreQuery(app().mode, *id);
    }
    WaitCursor wait;
    auto [applied, confirmed] = fillGrid(query);
    m_listedEntry = index;
    updateCounters(applied, confirmed);
    m_grid->setFocus();
}

std::pair<int, int> MainWindow::fillGrid(const sites::SiteQuery& query) {
    const core::ProgramSettings& s = app().settings;
    sites::GridFill fill = sites::fillGrid(*m_db, query, s.sinseiInterval, core::todayIsoDate());
    m_listed = true;
    m_grid->setUpdatesEnabled(false);
    m_model->setRows(std::move(fill.rows), s.sinseiColors);
    applyColumnWidths();
    m_grid->setUpdatesEnabled(true);
    return {fill.applied, fill.confirmed};
}

void MainWindow::updateCounters(int applied, int confirmed) {
    const sites::Counters c = sites::countSites(*m_db, app().mode);
    m_lblCnt[0]->setText(qs(sites::countText(c.total)));
    m_lblCnt[1]->setText(qs(sites::countText(c.valid)));
    m_lblRitu[0]->setText(qs(sites::rateText(c.valid, c.total)));
    m_lblCnt[2]->setText(qs(sites::countText(c.applied)));
    m_lblCnt[3]->setText(qs(sites::countText(c.confirmed)));
    m_lblCnt[4]->setText(qs(sites::countText(c.applied - c.confirmed)));
    m_lblRitu[1]->setText(qs(sites::rateText(c.confirmed, c.applied)));
    m_lblCnt[5]->setText(QString("確認 / 申請 / 全 (件)\n%1 / %2 / %3").arg(confirmed).arg(applied).arg(m_model->rowCount()));
}

void MainWindow::applyColumnWidths() {
    static const int twips[] = {700, 700, 700, 0, 500, 500, 500, 0, 0, 0};
    const bool shared[] = {false, false, false, true, false, false, false, false, false, true};
    // A fixed column is never narrower than its header: the screen's type may be larger than the
    // twips allow for.
    std::array<int, SiteGridModel::ColumnCount> pixels{};
    int fixedPixels = 0;
    for (int c = 0; c < SiteGridModel::ColumnCount; ++c) {
        if (shared[c] || twips[c] == 0) continue;
        m_grid->setColumnHidden(c, false);
        pixels[c] = std::max(twips[c] / kTwipsPerPixel, m_grid->horizontalHeader()->sectionSizeHint(c));
        fixedPixels += pixels[c];
    }
    const int freeTwips = std::max(0, (m_grid->width() - fixedPixels) * kTwipsPerPixel - 400);
    pixels[SiteGridModel::ColName] = freeTwips * 6 / 10 / kTwipsPerPixel;
    pixels[SiteGridModel::ColLinkText] = freeTwips * 4 / 10 / kTwipsPerPixel;
    for (int c = 0; c < SiteGridModel::ColumnCount; ++c) {
        m_grid->setColumnHidden(c, pixels[c] == 0 && !shared[c]);
        m_grid->setColumnWidth(c, pixels[c]);
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyColumnWidths();
}

void MainWindow::refreshRow(int row) {
    if (row < 0 || row >= m_model->rowCount()) return;
    if (auto values = sites::refreshRow(*m_db, app().mode, m_model->row(row).linkId)) m_model->refresh(row, *values);
}

void MainWindow::gridClicked(int row, int column) {
    if (row < 0 || row >= m_model->rowCount()) return;
    const auto site = sites::refreshRow(*m_db, app().mode, m_model->row(row).linkId);
    if (!site) return;
    if (column != SiteGridModel::ColTop && column != SiteGridModel::ColRef) {
        m_model->refresh(row, *site); // just read: no second query
        return;
    }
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
                              "チェックブラウザ上で、現在のジャンルに新規サイトの追加を行った場合は再読込みを行ってください。",
                              Buttons::YesNo) == Answer::Yes;
}

void MainWindow::gridDoubleClicked(int row) {
    if (row < 0 || row >= m_model->rowCount()) return;
    const long long id = m_model->row(row).linkId;
    if (pSiteEdit(static_cast<int>(id), this) == id) refreshRow(row);
}

std::vector<long long> MainWindow::selectedSiteIds() const {
    std::vector<long long> ids;
    QModelIndex current = m_grid->currentIndex();
    if (!current.isValid()) return ids;
    int from = current.row(), to = current.row();
    for (const QModelIndex& i : m_grid->selectionModel()->selectedRows()) {
        from = std::min(from, i.row());
        to = std::max(to, i.row());
    }
    for (int r = from; r <= to; ++r) ids.push_back(m_model->row(r).linkId);
    return ids;
}

void MainWindow::openBulkChange() {
    BulkChangeDialog dialog(this, *this);
    dialog.exec();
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
    if (window.sitesEdited()) listSelected();
}

void MainWindow::openLinkTextTally() {
    LinkTextTallyDialog dialog(this);
    dialog.exec();
}

void MainWindow::search(bool byUrl) {
    const std::string text = ss(m_txtSerch->text());
    if (core::trimSpaces(text).empty()) return;
    const auto found = sites::searchSites(*m_db, app().mode.siteTable, byUrl, text);
    if (found.empty()) {
        const auto other = sites::searchSites(*m_db, sites::otherSiteTable(app().mode), byUrl, text);
        const sites::MessageText m = sites::notFoundMessage(app().mode, other);
        prompter().message(Icon::Information, qs(m.title), qs(m.text));
        return;
    }
    const int n = static_cast<int>(found.size());
    for (int i = 1; i <= n; ++i) {
        const sites::FoundSite& site = found[static_cast<size_t>(i - 1)];
        if (selectedEntry() != 0) {
            for (int e = 2; e < m_lstGenre->count(); ++e) {
                if (sites::genreIdOfEntry(ss(m_lstGenre->item(e)->text())) == site.genreId) {
                    // Listing again would clear the marks of earlier matches in the same genre; an
                    // extraction may have left the site out, though.
                    if (e != m_listedEntry || m_model->findRow(site.linkId) < 0) selectEntry(e);
                    break;
                }
            }
        }
        const int row = m_model->findRow(site.linkId);
        if (row >= 0) {
            // The whole-row highlight of a selected row would hide the yellow mark.
            m_grid->selectionModel()->clearSelection();
            m_grid->selectionModel()->setCurrentIndex(m_model->index(row, SiteGridModel::ColName),
                                                      QItemSelectionModel::NoUpdate);
            m_model->markFound(row);
            m_grid->scrollTo(m_model->index(row, SiteGridModel::ColName), QAbstractItemView::PositionAtTop);
        }
        if (i < n) {
            Answer a = prompter().message(Icon::None, "複数の候補があります。",
                                          QString("%1 / %2\n条件にマッチするサイトが複数あります。\n次を探しますか？").arg(i).arg(n),
                                          Buttons::YesNo);
            if (a == Answer::No) break;
        }
    }
    m_grid->setFocus();
}

void MainWindow::upOneLevel() { m_txtSerch->setText(qs(sites::upOneLevel(ss(m_txtSerch->text())))); }

void MainWindow::extract() {
    const std::string t = core::trimSpaces(ss(m_txtSerch->text()));
    if (selectedEntry() < 0) selectEntry(0);
    const int index = selectedEntry();
    sites::SiteQuery query;
    if (index == 0) {
        const bool special = *askSpecialGenres();
        query = sites::allSitesQuery(app().mode, special, t);
    } else if (index == 1) {
        query = sites::mismatchQuery(app().mode, t);
    } else {
        auto id = sites::genreIdOfEntry(ss(m_lstGenre->item(index)->text()));
        if (!id) return;
        query = sites::genreQuery(app().mode, *id, t);
    }
    {
        WaitCursor wait;
        fillGrid(query);
        m_listedEntry = index;
    }
    prompter().message(Icon::Information, "サイトデータの抽出",
                       selectedEntryText() + "から、\nサイト名に " + qs(t) + " を含むデータを抽出しました。");
}

void MainWindow::importExchangeFile() {
    const int index = selectedEntry();
    if (index < 2) {
        prompter().message(Icon::Warning, "ジャンルが選択されていません。",
                           "インポート先のジャンルが選択されていません。先にジャンルを選択してください。");
        return;
    }
    const QString path =
        prompter().openFile("krs形式のインポート", qs(app().folder), "(KR形式:*.krs) (*.krs)");
    if (path.isEmpty()) return;
    auto text = exchange::readJoinedExchangeText(ss(path));
    if (!text) {
        prompter().message(Icon::Warning, "ファイルを読み込めません。", "ファイルを読み込めませんでした。\n" + path);
        return;
    }
    const std::vector<std::string> blocks = exchange::collectBlocks(*text);
    if (blocks.empty()) {
        prompter().message(Icon::Warning, "ソラノワデータがありません。",
                           "このファイルには、【ソラノワ】のデータが含まれていませんでした。\nファイルを確認してください。");
        return;
    }
    const std::string memo = core::tagValue(*text, "ExMemo");
    const std::string entry = ss(selectedEntryText());
    if (prompter().message(Icon::None, "ソラノワのインポート", qs(exchange::importConfirmText(memo, blocks.size(), entry)),
                           Buttons::YesNo) != Answer::Yes)
        return;

    exchange::ImportQuestions questions;
    questions.overwrite = [](const std::string& title, const std::string& text) {
        return prompter().message(Icon::Information, qs(title), qs(text), Buttons::YesNo) == Answer::Yes;
    };
    questions.move = [](const std::string& title, const std::string& text) {
        return prompter().message(Icon::None, qs(title), qs(text), Buttons::YesNo) == Answer::Yes;
    };
    questions.progress = [this](size_t done, size_t total) {
        setWindowTitle(QString("%1 (%2 / %3)").arg(modeCaption()).arg(done).arg(total));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    exchange::ImportCounts counts;
    {
        WaitCursor wait;
        setEnabled(false); // the import runs to its end; the window stays painted meanwhile
        const QScopedValueRollback<bool> importing(m_importing, true);
        // A database error ends the import with its box; the window must not stay locked.
        const auto restore = qScopeGuard([this] {
            setEnabled(true);
            setWindowTitle(modeCaption());
        });
        counts = exchange::importBlocks(*m_db, app().mode, blocks, entry, questions);
    }
    listSelected();
    prompter().message(Icon::None, "インポート完了", qs(exchange::importSummaryText(memo, counts)));
}

bool MainWindow::checkRunning() const { return m_cmdCheck->text() != kCheckButtonText; }

void MainWindow::setCheckControlsEnabled(bool on) {
    for (const char* name : {"lstGenreTitle", "cmdGenreEdit", "cmdNewSite", "cmdInport", "cmdMakeLink", "cmdShowLinkRefText",
                             "cmdHelp", "cmdSerachUpDir", "cmdSerch(0)", "cmdSerch(1)", "txtSerch", "msgList", "Label2"})
        if (auto* w = findChild<QWidget*>(name)) w->setEnabled(on);
}

void MainWindow::checkClicked() {
    if (checkRunning()) {
        if (!m_check || m_check->done()) return; // its summary is on its way
        // Nothing new starts while the user thinks it over, so the summary counts only what ran
        // before the answer; answers of running jobs are still taken.
        m_check->hold(true);
        const bool stop = prompter().message(Icon::None, "リンクチェック",
                                             "リンクチェックを中断してもよろしいですか？\n\n"
                                             "現在、実行中のサイトチェックが完了した時点で終了します。",
                                             Buttons::YesNo) == Answer::Yes;
        if (!m_check) return;
        if (stop)
            m_check->cancel();
        else
            m_check->hold(false);
        if (m_pacer) m_pacer->step();
        return;
    }
    if (!m_listed) return;
    // Without a work folder that takes files every site would come back as "not found".
    if (const auto problem = batchcheck::workFolderProblem(app().folder)) {
        prompter().message(Icon::Error, "リンク元チェック", qs(*problem));
        return;
    }
    const std::string ini = app().settings.iniPath;
    auto answer = prompter().input("サイトURLの入力", "自分のサイトのURLを入力してください。",
                                   qs(batchcheck::offeredOwnUrl(ini)));
    if (!answer || !batchcheck::ownUrlAccepted(ss(*answer))) return;
    const std::string ownUrl = ss(*answer);
    batchcheck::storeOwnUrl(ini, ownUrl);
    const bool full = prompter().message(Icon::None, "チェック方式の選択", "はい　→　完全チェック\nいいえ　→　簡易チェック",
                                         Buttons::YesNo) == Answer::Yes;

    setCheckControlsEnabled(false);
    m_cmdCheck->setText("中断");
    if (full)
        for (int r = 0; r < m_model->rowCount(); ++r) m_model->setLinkTextCell(r, {});
    if (!m_clock) m_clock = std::make_unique<batchcheck::SteadyClock>();
    if (!m_launcher) m_launcher = std::make_unique<batchcheck::SpawnLauncher>();

    batchcheck::Coordinator::Events events;
    events.started = [this](int checkedRow, long long linkId) {
        const int row = listedRow(checkedRow, linkId);
        if (row < 0) return;
        m_model->setLinkTextCell(row, batchcheck::kProgressText);
        m_model->setChecking(row, true);
    };
    events.finished = [this](int checkedRow, long long linkId, const std::string& text) {
        const int row = listedRow(checkedRow, linkId);
        if (row < 0) return; // listed no more: its result is in the database all the same
        if (QScrollBar* bar = m_grid->verticalScrollBar(); row - 10 >= 0) bar->setValue(std::min(row - 10, bar->maximum()));
        const bool confirmed = m_model->row(row).checked == "○";
        m_model->setCheckedCell(row, qs(m_model->row(row).checked), batchcheck::resultCheckMark(text, confirmed));
        m_model->setChecking(row, false);
        m_model->setLinkTextCell(row, text.empty() ? QStringLiteral("none") : qs(text));
        m_model->setLinkTextMarked(row, batchcheck::isNameMarker(text));
    };
    // Nothing was stored for the site: the row shows again what the database holds.
    events.lost = [this](int checkedRow, long long linkId) {
        const int row = listedRow(checkedRow, linkId);
        if (row < 0) return;
        m_model->setChecking(row, false);
        refreshRow(row);
    };
    // The cell's mark comes from the site's last history row, written with the result.
    events.stored = [this](const std::vector<long long>& linkIds) {
        for (long long id : linkIds)
            if (const int row = m_model->findRow(id); row >= 0) m_model->forgetConcerns(row);
    };
    m_check = std::make_unique<batchcheck::Coordinator>(app().folder, *m_db, app().mode, ownUrl, app().settings.vorlick + 1,
                                                        batchcheck::selectRows(m_model->rows(), full), *m_clock,
                                                        *m_launcher, std::move(events));
    m_pacer = std::make_unique<batchcheck::CheckPacer>(*m_check, app().folder);
    connect(m_pacer.get(), &batchcheck::CheckPacer::finished, this, [this] {
        // Called from the pacer's own signal: it goes once that returns.
        m_pacer.release()->deleteLater();
        // The time is the check's own, however long a box keeps its summary waiting.
        m_checkElapsedMs = m_check->elapsedMs();
        finishCheck();
    });
    m_pacer->start();
}

int MainWindow::listedRow(int checkedRow, long long linkId) const {
    // Extraction and re-listing stay open during a check, so the grid may hold other sites by now.
    if (checkedRow >= 0 && checkedRow < m_model->rowCount() && m_model->row(checkedRow).linkId == linkId)
        return checkedRow;
    return m_model->findRow(linkId);
}

void MainWindow::finishCheck() {
    // The summary never lands on a box the user is still answering (the cancel question, the close
    // refusal, an import's question): it comes once that box has closed.
    if (prompter().openBoxes() > 0 || QApplication::activeModalWidget() || m_importing) {
        QTimer::singleShot(kSummaryRetryMs, this, &MainWindow::finishCheck);
        return;
    }
    if (!m_check) return;
    const long long elapsed = m_checkElapsedMs;
    const int finished = m_check->finishedJobs();
    const int lost = m_check->lostJobs();
    m_check.reset();
    m_cmdCheck->setText(kCheckButtonText);
    std::string summary = batchcheck::summaryText(m_model->rowCount(), finished, elapsed);
    if (lost > 0) summary += "\n\n" + batchcheck::lostText(lost);
    prompter().message(lost > 0 ? Icon::Warning : Icon::Information, "完了", qs(summary));
    setCheckControlsEnabled(true);
}

void MainWindow::vbWheelMinus() { WheelRouter::scrollDown(m_grid); }
void MainWindow::vbWheelPlus() { WheelRouter::scrollUp(m_grid); }

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_lstGenre && event->type() == QEvent::KeyPress) {
        // Moving through the list with the keys lists each entry, as a click does.
        m_keyboardListing = true;
        QTimer::singleShot(0, this, [this] { m_keyboardListing = false; });
    } else if (m_lstGenre && watched == m_lstGenre->viewport() &&
               (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
               !m_lstGenre->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).isValid()) {
        // A click below the entries would take the selection off the genre the grid still shows,
        // and what acts on the chosen genre would find none.
        return true;
    } else if (m_lstGenre && watched == m_lstGenre->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // A press dragged to another entry, or off the list, highlights an entry without a click;
        // it is listed once the list has taken the release. A click has listed it by then (or is
        // still asking which sites to show).
        QTimer::singleShot(0, this, [this] {
            const int index = selectedEntry();
            if (!m_listing && index >= 0 && index != m_listedEntry) listSelected();
        });
    }
    return QWidget::eventFilter(watched, event);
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
    WheelRouter::instance().release(m_grid);
    m_db.reset();
    // The mode-selection window comes back and runs its start-up again.
    if (!showModeSelection()) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

} // namespace gui
