#include "gui/WebImportWindow.h"

#include "core/Maker.h"
#include "core/Pattern.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/Controls.h"
#include "gui/Background.h"
#include "gui/Prompter.h"
#include "gui/WebView.h"
#include "gui/WheelRouter.h"
#include "sites/SiteListing.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QVBoxLayout>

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

const char* WebImportWindow::linkScript() {
    return R"JS((function () {
  var out = [];
  var els = document.getElementsByTagName('a');
  for (var i = 0; i < els.length; i++) {
    var e = els[i];
    var fc = e.firstChild;
    while (fc && fc.nodeType === 3 && !/\S/.test(fc.nodeValue)) fc = fc.nextSibling;
    var img = fc && fc.nodeType === 1 && fc.tagName === 'IMG';
    out.push({href: e.hasAttribute('href') ? e.href : '', text: e.innerText || '', html: e.innerHTML, first: fc ? fc.nodeName : '',
              alt: img ? (fc.getAttribute('alt') || '') : '', src: img ? fc.src : ''});
  }
  return {page: location.href, links: out};
})())JS";
}

WebImportWindow::WebImportWindow(const QString& startUrl, QWidget* parent) : QDialog(parent) {
    setObjectName("frmInport");
    setWindowTitle("Webページからインポート");
    m_db = core::Database::open(app().path("link.mdb"));
    auto* root = new QVBoxLayout(this);

    auto* nav = new QHBoxLayout;
    nav->addWidget(new QLabel("URL"));
    m_url = new QComboBox;
    m_url->setObjectName("cboURL");
    m_url->setEditable(true);
    m_url->addItems(fixedAddresses());
    m_url->setCurrentIndex(0);
    nav->addWidget(m_url, 1);
    // No button is the window's default (namedButton): Return in the link list would press 開く and
    // throw the list and its exclusions away.
    auto* open = namedButton("cmdURLOpen", "開く");
    auto* back = namedButton("cmdMove(0)", "<<");
    auto* forward = namedButton("cmdMove(1)", ">>");
    auto* home = namedButton("cmdGoHome", "ホームへ");
    auto* getIe = namedButton("cmdGetIE", "起動しているIEのURLを、URｌリスト（↑↑）に加える");
    for (auto* b : {open, back, forward, home, getIe}) nav->addWidget(b);
    root->addLayout(nav);
    root->addWidget(new QLabel("インポートするURLを入力し、「開く」をクリックしてください。"));

    auto* options = new QHBoxLayout;
    m_filters[0] = new QCheckBox("同一ドメイン内のリンクは対象外");
    m_filters[1] = new QCheckBox("URLに ?　= を含む場合は対象外");
    for (int i = 0; i < 2; ++i) {
        m_filters[i]->setObjectName(QString("chkInport(%1)").arg(i));
        m_filters[i]->setChecked(true);
        options->addWidget(m_filters[i]);
    }
    m_changeMode = namedButton("cmdChangeMode", kToList);
    options->addWidget(m_changeMode);
    options->addWidget(new QLabel("インポート先"));
    m_genre = new QComboBox;
    m_genre->setObjectName("cboGenreTitle");
    for (const auto& g : sites::loadGenres(*m_db, app().mode)) m_genre->addItem(qs(g.text()));
    m_genre->setCurrentIndex(m_genre->count() ? 0 : -1);
    options->addWidget(m_genre);
    m_import = namedButton("cmdInport", "インポート開始");
    m_import->setEnabled(false);
    options->addWidget(m_import);
    root->addLayout(options);
    root->addWidget(new QLabel("リスト内をクリックして、インポート対象から外すサイトを【赤】に変更します。"));
    root->addWidget(new QLabel("全てのリンクをインポートする場合は必要ありません。"));

    m_web = new WebView;
    m_web->setObjectName("webInport");
    root->addWidget(m_web, 1);
    m_list = new QTableWidget(0, 5);
    m_list->setObjectName("msgInportList");
    m_list->setHorizontalHeaderLabels({"", "リンク種", "サイト名（リンク文字）", "URL", "バナーURL"});
    m_list->verticalHeader()->setVisible(false);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->hide();
    root->addWidget(m_list, 1);

    m_info = new QFrame(this);
    m_info->setObjectName("fraInfo");
    m_info->setAutoFillBackground(true);
    auto* info = new QGridLayout(m_info);
    m_infoCount = new QLabel("件中、件目を取得中・・・");
    m_infoCount->setObjectName("lblInfoInfo");
    m_infoName = new QLabel;
    m_infoName->setObjectName("lblInfoSiteName");
    m_infoUrl = new QLabel;
    m_infoUrl->setObjectName("lblInfoSiteURL");
    info->addWidget(m_infoCount, 0, 0, 1, 2);
    info->addWidget(new QLabel("サイト名"), 1, 0);
    info->addWidget(m_infoName, 1, 1);
    info->addWidget(new QLabel("サイトURL"), 2, 0);
    info->addWidget(m_infoUrl, 2, 1);
    info->setRowStretch(3, 1);
    m_info->hide();

    connect(open, &QPushButton::clicked, this, &WebImportWindow::openAddress);
    connect(m_url->lineEdit(), &QLineEdit::returnPressed, this, &WebImportWindow::openAddress);
    connect(back, &QPushButton::clicked, m_web, &WebView::goBack);
    connect(forward, &QPushButton::clicked, m_web, &WebView::goForward);
    connect(home, &QPushButton::clicked, this, [this] { m_web->navigate(QUrl(startPage())); });
    // Other programs' browser windows cannot be asked for their addresses here: the list keeps its
    // fixed items.
    connect(getIe, &QPushButton::clicked, this, [this] {
        m_url->clear();
        m_url->addItems(fixedAddresses());
    });
    connect(m_changeMode, &QPushButton::clicked, this, &WebImportWindow::toggleMode);
    connect(m_import, &QPushButton::clicked, this, &WebImportWindow::startImport);
    connect(m_web, &WebView::urlChanged, this, [this](const QUrl& url) { m_url->setEditText(url.toString()); });
    m_web->reportFrameDocuments();
    connect(m_web, &WebView::frameDocumentComplete, this, [this](const QUrl& url) { m_url->setEditText(url.toString()); });
    connect(m_list, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (m_list->rowCount() == 0 || !m_list->indexAt(pos).isValid()) return;
        QMenu menu(this);
        QAction* on = menu.addAction("インポート対象にする");
        on->setObjectName("mnuInportOnOff(0)");
        QAction* off = menu.addAction("インポート対象から外す");
        off->setObjectName("mnuInportOnOff(1)");
        if (QAction* chosen = menu.exec(m_list->viewport()->mapToGlobal(pos))) setExcluded(chosen == off);
    });

    WheelRouter::instance().route(
        m_list, [this] { WheelRouter::scrollDown(m_list); }, [this] { WheelRouter::scrollUp(m_list); });
    resize(900, 650);
    m_web->navigate(QUrl(startUrl));
}

WebImportWindow::~WebImportWindow() {
    // The view answers a pending script while it is deleted; it must find the window whole.
    m_closing = true;
    delete m_web;
    m_web = nullptr;
    WheelRouter::instance().release(m_list);
}

void WebImportWindow::setListMode(bool on) {
    m_listMode = on;
    m_list->setVisible(on);
    m_web->setVisible(!on);
    m_changeMode->setText(on ? kToBrowser : kToList);
    m_import->setEnabled(on);
}

void WebImportWindow::openAddress() {
    QString url = m_url->currentText().trimmed();
    if (!core::patternMatch(ss(url), "http*")) url = m_url->itemText(0);
    setListMode(false);
    m_web->navigate(QUrl(url));
}

void WebImportWindow::toggleMode() {
    if (m_listMode) {
        setListMode(false);
        return;
    }
    // In a world of its own the script sees the real DOM functions, whatever the page replaced.
    m_web->evaluateIsolatedJson(linkScript(), [this](const QByteArray& json) {
        if (m_closing) return;
        const QJsonObject report = QJsonDocument::fromJson(json).object();
        // The base must be spelt as the page spells its links: the view's address shows an IDN
        // host in Unicode, while every href carries it in punycode.
        QString pageUrl = report["page"].toString();
        if (pageUrl.isEmpty()) pageUrl = m_web->url().toString(QUrl::FullyEncoded);
        std::vector<exchange::PageLink> links;
        for (const QJsonValue& v : report["links"].toArray()) {
            const QJsonObject o = v.toObject();
            links.push_back({ss(o["href"].toString()), ss(o["text"].toString()), ss(o["html"].toString()),
                             ss(o["first"].toString()), ss(o["alt"].toString()), ss(o["src"].toString())});
        }
        showList(links, pageUrl);
    });
}

void WebImportWindow::showList(const std::vector<exchange::PageLink>& links, const QString& pageUrl) {
    m_rows = exchange::importRows(links, ss(pageUrl), m_filters[0]->isChecked(), m_filters[1]->isChecked());
    m_list->setRowCount(static_cast<int>(m_rows.size()));
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r) {
        const auto& row = m_rows[static_cast<size_t>(r)];
        const QString cells[] = {{}, row.banner ? "バナー" : "テキスト", qs(row.name), qs(row.url), qs(row.bannerUrl)};
        for (int c = 0; c < 5; ++c) m_list->setItem(r, c, new QTableWidgetItem(cells[c]));
        m_list->item(r, 0)->setTextAlignment(Qt::AlignCenter);
        m_list->item(r, 1)->setTextAlignment(Qt::AlignCenter);
    }
    setListMode(true);
    // Split as shown: a hidden list has no width of its own yet.
    if (layout()) layout()->activate();
    splitColumns(360);
}

void WebImportWindow::splitColumns(int marginTwips) {
    const int freeTwips = std::max(0, m_list->width() * kTwips - 1700 - marginTwips);
    m_list->setColumnWidth(0, 700 / kTwips);
    m_list->setColumnWidth(1, 1000 / kTwips);
    m_list->setColumnWidth(2, freeTwips * 4 / 10 / kTwips);
    m_list->setColumnWidth(3, freeTwips * 4 / 10 / kTwips);
    m_list->setColumnWidth(4, freeTwips * 2 / 10 / kTwips);
}

void WebImportWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    m_info->setGeometry(rect());
    splitColumns(240);
}

void WebImportWindow::paintRow(int row, bool excluded) {
    m_rows[static_cast<size_t>(row)].excluded = excluded;
    m_list->item(row, 0)->setText(excluded ? "×" : "");
    for (int c = 1; c < 5; ++c) m_list->item(row, c)->setBackground(excluded ? QColor(255, 0, 0) : QColor(255, 255, 255));
}

void WebImportWindow::setExcluded(bool excluded) {
    const int current = m_list->currentRow();
    int from = current, to = current;
    for (const QModelIndex& i : m_list->selectionModel()->selectedRows()) {
        from = std::min(from < 0 ? i.row() : from, i.row());
        to = std::max(to, i.row());
    }
    for (int r = std::max(0, from); r <= to && r < m_list->rowCount(); ++r) paintRow(r, excluded);
}

void WebImportWindow::startImport() {
    if (!m_listMode) return;
    const size_t n = m_rows.size();
    if (n == 0) {
        prompter().message(Icon::Warning, "インポートエラー", "インポートするものがありません。");
        return;
    }
    if (m_genre->currentIndex() < 0) {
        prompter().message(Icon::Warning, "インポートエラー", "インポート先のジャンルが選択されていません。");
        return;
    }
    const std::string entry = ss(m_genre->currentText());
    const auto genreId = sites::genreIdOfEntry(entry);
    if (!genreId) return;
    if (prompter().message(Icon::None, "インポートの確認", qs(exchange::webImportConfirmText(entry)), Buttons::YesNo) !=
        Answer::Yes)
        return;
    const bool describe = prompter().message(Icon::Information, "インポート方法の確認",
                                             "リストに登録されているURLにアクセスして、discription（コメント）を取得しますか？",
                                             Buttons::YesNo) == Answer::Yes;
    m_importing = true;
    m_info->setGeometry(rect());
    m_info->show();
    m_info->raise();
    size_t added = 0;
    {
        // The progress frame covers the window and its controls are off, so the user's input may
        // run: a close is then answered with the refusal instead of being held back.
        const ParkedControls parked(this, m_info);
        // Whatever ends the import, a database error among them, the window is free again.
        auto unlock = qScopeGuard([this] {
            m_info->hide();
            m_importing = false;
        });
        exchange::WebImportProgress progress;
        progress.row = [this](size_t i, size_t total, const exchange::ImportRow& row) {
            m_infoCount->setText(QString("%1件中、%2件目を取得中・・・").arg(total).arg(i + 1));
            m_infoName->setText(qs(row.name));
            m_infoUrl->setText(qs(row.url));
            QCoreApplication::processEvents();
        };
        const std::string folder = app().folder;
        added = exchange::importWebRows(
            *m_db, app().mode, folder, m_rows, *genreId, describe, progress,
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
    prompter().message(Icon::None, "インポート完了", qs(exchange::webImportSummaryText(n, added)));
}

void WebImportWindow::reject() {
    if (m_importing) {
        // Each fetch is bounded (the download's time limit, the reader's budget), and the window
        // keeps answering meanwhile: the close is refused until the import ends.
        prompter().message(Icon::Error, "インポート完了まで待ってください。", "インポート中です。");
        return;
    }
    WheelRouter::instance().release(m_list);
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
