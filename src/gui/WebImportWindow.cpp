#include "gui/WebImportWindow.h"

#include "core/Maker.h"
#include "core/Pattern.h"
#include "gui/App.h"
#include "gui/Background.h"
#include "gui/Controls.h"
#include "gui/Prompter.h"
#include "gui/WebView.h"
#include "gui/WheelRouter.h"
#include "sites/PageLinkReport.h"
#include "sites/SiteListing.h"
#include "ui_WebImportWindow.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>

namespace gui {
namespace {

constexpr int kTwips = 15;
const char* const kToList = "現在のページのURLリスト";
const char* const kToBrowser = "閲覧モードに切換";

// The start page and a separator; the second start page lives only on the maker's site.
QStringList fixedAddresses() {
    QStringList list{startPage()};
    if (core::hasMakerSite()) list << QString::fromStdString(core::makerSite()) + "/friends/sp.html";
    list << QString(34, '-');
    return list;
}

} // namespace

WebImportWindow::WebImportWindow(const QString& startUrl, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::WebImportWindow>()) {
    m_db = core::Database::open(app().path("link.mdb"));
    m_ui->setupUi(this);
    restoreArrayNames(this);
    m_ui->cboURL->addItems(fixedAddresses());
    m_ui->cboURL->setCurrentIndex(0);
    QComboBox* const genre = m_ui->cboGenreTitle;
    for (const auto& g : sites::loadGenres(*m_db, app().mode)) genre->addItem(qs(g.text()));
    genre->setCurrentIndex(genre->count() ? 0 : -1);
    m_ui->msgInportList->hide();
    m_ui->fraInfo->hide();
    connectControls();
    QTableWidget* const list = m_ui->msgInportList;
    WheelRouter::instance().route(
        list, [list] { WheelRouter::scrollDown(list); }, [list] { WheelRouter::scrollUp(list); });
    m_ui->webInport->navigate(QUrl(startUrl));
}

WebImportWindow::~WebImportWindow() {
    // The view answers a pending script while it is deleted; it must find the window whole.
    m_closing = true;
    delete m_ui->webInport;
    m_ui->webInport = nullptr;
    WheelRouter::instance().release(m_ui->msgInportList);
}

void WebImportWindow::connectControls() {
    // No button is the window's default (autoDefault off in the form): Return in the link list
    // would press 開く and throw the list and its exclusions away.
    WebView* const web = m_ui->webInport;
    QComboBox* const address = m_ui->cboURL;
    connect(m_ui->cmdURLOpen, &QPushButton::clicked, this, &WebImportWindow::openAddress);
    connect(address->lineEdit(), &QLineEdit::returnPressed, this, &WebImportWindow::openAddress);
    connect(m_ui->cmdMove_0_, &QPushButton::clicked, web, &WebView::goBack);
    connect(m_ui->cmdMove_1_, &QPushButton::clicked, web, &WebView::goForward);
    connect(m_ui->cmdGoHome, &QPushButton::clicked, this, [web] { web->navigate(QUrl(startPage())); });
    // Other programs' browser windows cannot be asked for their addresses here: the list keeps its
    // fixed items.
    connect(m_ui->cmdGetIE, &QPushButton::clicked, this, [address] {
        address->clear();
        address->addItems(fixedAddresses());
    });
    connect(m_ui->cmdChangeMode, &QPushButton::clicked, this, &WebImportWindow::toggleMode);
    connect(m_ui->cmdInport, &QPushButton::clicked, this, &WebImportWindow::startImport);
    connect(web, &WebView::urlChanged, this, [address](const QUrl& url) { address->setEditText(url.toString()); });
    web->reportFrameDocuments();
    connect(web, &WebView::frameDocumentComplete, this, [address](const QUrl& url) { address->setEditText(url.toString()); });
    connect(m_ui->msgInportList, &QTableWidget::customContextMenuRequested, this, &WebImportWindow::showListMenu);
}

WebView* WebImportWindow::browser() const { return m_ui->webInport; }

QTableWidget* WebImportWindow::list() const { return m_ui->msgInportList; }

void WebImportWindow::showListMenu(const QPoint& pos) {
    QTableWidget* const list = m_ui->msgInportList;
    if (list->rowCount() == 0 || !list->indexAt(pos).isValid()) return;
    QMenu menu(this);
    QAction* on = menu.addAction("インポート対象にする");
    on->setObjectName("mnuInportOnOff(0)");
    QAction* off = menu.addAction("インポート対象から外す");
    off->setObjectName("mnuInportOnOff(1)");
    if (QAction* chosen = menu.exec(list->viewport()->mapToGlobal(pos))) setExcluded(chosen == off);
}

void WebImportWindow::setListMode(bool on) {
    m_listMode = on;
    m_ui->msgInportList->setVisible(on);
    m_ui->webInport->setVisible(!on);
    m_ui->cmdChangeMode->setText(on ? kToBrowser : kToList);
    m_ui->cmdInport->setEnabled(on);
}

void WebImportWindow::openAddress() {
    QString url = m_ui->cboURL->currentText().trimmed();
    if (!core::patternMatch(ss(url), "http*")) url = m_ui->cboURL->itemText(0);
    setListMode(false);
    m_ui->webInport->navigate(QUrl(url));
}

void WebImportWindow::toggleMode() {
    if (m_listMode) {
        setListMode(false);
        return;
    }
    // In a world of its own the script sees the real DOM functions, whatever the page replaced.
    m_ui->webInport->evaluateIsolatedJson(sites::pageLinkScript(), [this](const QByteArray& json) {
        if (m_closing) return;
        sites::PageLinkReport report = sites::readPageLinkReport(json);
        // The base must be spelt as the page spells its links: the view's address shows an IDN
        // host in Unicode, while every href carries it in punycode.
        if (report.page.isEmpty()) report.page = m_ui->webInport->url().toString(QUrl::FullyEncoded);
        showList(report.links, report.page);
    });
}

void WebImportWindow::showList(const std::vector<exchange::PageLink>& links, const QString& pageUrl) {
    m_rows = exchange::importRows(links, ss(pageUrl), m_ui->chkInport_0_->isChecked(), m_ui->chkInport_1_->isChecked());
    QTableWidget* const list = m_ui->msgInportList;
    list->setRowCount(static_cast<int>(m_rows.size()));
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r) {
        const auto& row = m_rows[static_cast<size_t>(r)];
        const QString cells[] = {{}, row.banner ? "バナー" : "テキスト", qs(row.name), qs(row.url), qs(row.bannerUrl)};
        for (int c = 0; c < 5; ++c) list->setItem(r, c, new QTableWidgetItem(cells[c]));
        list->item(r, 0)->setTextAlignment(Qt::AlignCenter);
        list->item(r, 1)->setTextAlignment(Qt::AlignCenter);
    }
    setListMode(true);
    // Split as shown: a hidden list has no width of its own yet.
    if (layout()) layout()->activate();
    splitColumns(360);
}

void WebImportWindow::splitColumns(int marginTwips) {
    QTableWidget* const list = m_ui->msgInportList;
    const int freeTwips = std::max(0, list->width() * kTwips - 1700 - marginTwips);
    list->setColumnWidth(0, 700 / kTwips);
    list->setColumnWidth(1, 1000 / kTwips);
    list->setColumnWidth(2, freeTwips * 4 / 10 / kTwips);
    list->setColumnWidth(3, freeTwips * 4 / 10 / kTwips);
    list->setColumnWidth(4, freeTwips * 2 / 10 / kTwips);
}

void WebImportWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    m_ui->fraInfo->setGeometry(rect());
    splitColumns(240);
}

void WebImportWindow::paintRow(int row, bool excluded) {
    QTableWidget* const list = m_ui->msgInportList;
    m_rows[static_cast<size_t>(row)].excluded = excluded;
    list->item(row, 0)->setText(excluded ? "×" : "");
    for (int c = 1; c < 5; ++c) list->item(row, c)->setBackground(excluded ? QColor(255, 0, 0) : QColor(255, 255, 255));
}

void WebImportWindow::setExcluded(bool excluded) {
    QTableWidget* const list = m_ui->msgInportList;
    const int current = list->currentRow();
    int from = current, to = current;
    for (const QModelIndex& i : list->selectionModel()->selectedRows()) {
        from = std::min(from < 0 ? i.row() : from, i.row());
        to = std::max(to, i.row());
    }
    for (int r = std::max(0, from); r <= to && r < list->rowCount(); ++r) paintRow(r, excluded);
}

void WebImportWindow::startImport() {
    if (!m_listMode) return;
    const size_t n = m_rows.size();
    if (n == 0) {
        prompter().message(Icon::Warning, "インポートエラー", "インポートするものがありません。");
        return;
    }
    if (m_ui->cboGenreTitle->currentIndex() < 0) {
        prompter().message(Icon::Warning, "インポートエラー", "インポート先のジャンルが選択されていません。");
        return;
    }
    const std::string entry = ss(m_ui->cboGenreTitle->currentText());
    const auto genreId = sites::genreIdOfEntry(entry);
    if (!genreId) return;
    if (prompter().message(Icon::None, "インポートの確認", qs(exchange::webImportConfirmText(entry)), Buttons::YesNo) !=
        Answer::Yes)
        return;
    const bool describe = prompter().message(Icon::Information, "インポート方法の確認",
                                             "リストに登録されているURLにアクセスして、discription（コメント）を取得しますか？",
                                             Buttons::YesNo) == Answer::Yes;
    const size_t added = importRows(*genreId, describe);
    prompter().message(Icon::None, "インポート完了", qs(exchange::webImportSummaryText(n, added)));
}

size_t WebImportWindow::importRows(long long genreId, bool describe) {
    QFrame* const info = m_ui->fraInfo;
    m_importing = true;
    info->setGeometry(rect());
    info->show();
    info->raise();
    // The progress frame covers the window and its controls are off, so the user's input may
    // run: a close is then answered with the refusal instead of being held back.
    const ParkedControls parked(this, info);
    // Whatever ends the import, a database error among them, the window is free again.
    auto unlock = qScopeGuard([this, info] {
        info->hide();
        m_importing = false;
    });
    exchange::WebImportProgress progress;
    progress.row = [this](size_t i, size_t total, const exchange::ImportRow& row) {
        m_ui->lblInfoInfo->setText(QString("%1件中、%2件目を取得中・・・").arg(total).arg(i + 1));
        m_ui->lblInfoSiteName->setText(qs(row.name));
        m_ui->lblInfoSiteURL->setText(qs(row.url));
        QCoreApplication::processEvents();
    };
    const std::string folder = app().folder;
    return exchange::importWebRows(
        *m_db, app().mode, folder, m_rows, genreId, describe, progress,
        [&folder](const std::string& url, std::string& name, std::string& comment) {
            // The download and the reader run off the window's thread; the window keeps
            // painting and answering meanwhile.
            runInBackground(
                [&] {
                    exchange::fetchDescription(folder, url, name, comment);
                    return true;
                },
                QEventLoop::AllEvents);
        });
}

void WebImportWindow::reject() {
    if (m_importing) {
        // Each fetch is bounded (the download's time limit, the reader's budget), and the window
        // keeps answering meanwhile: the close is refused until the import ends.
        prompter().message(Icon::Error, "インポート完了まで待ってください。", "インポート中です。");
        return;
    }
    WheelRouter::instance().release(m_ui->msgInportList);
    QDialog::reject();
}

void OpenInport(const QString& vURL, QWidget* parent) {
    QString url = vURL.trimmed();
    if (!core::patternMatch(ss(url), "http*")) url = startPage();
    try {
        WebImportWindow window(url, parent);
        window.exec();
    } catch (const core::DbError& e) {
        prompter().message(Icon::Error, "Webページからインポート", "link.mdb を開けませんでした。\n\n" + qs(e.what()));
    }
}

} // namespace gui
