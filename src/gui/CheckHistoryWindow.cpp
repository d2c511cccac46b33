#include "gui/CheckHistoryWindow.h"

#include "core/CheckHistory.h"
#include "core/Database.h"
#include "gui/App.h"
#include "gui/Controls.h"
#include "gui/Prompter.h"
#include "gui/SiteEditDialog.h"
#include "gui/SiteFields.h"
#include "sites/SiteRecord.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

namespace gui {

CheckHistoryWindow::CheckHistoryWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("frmCheckHistory");
    setWindowTitle("チェック履歴");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel("リンク元チェックごとの、リンクが見つかったサイトの割合（％）"));
    m_chart = new QChartView;
    m_chart->setObjectName("chartLinkShare");
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setMinimumHeight(220);
    layout->addWidget(m_chart, 1);
    layout->addWidget(plainLabel("前回のチェックではリンクがあり、最新のチェックで見つからなかったサイト"));
    m_lost = new QTableWidget(0, 4);
    m_lost->setObjectName("lstLinkLost");
    m_lost->setHorizontalHeaderLabels({"ID", "サイト名", "リンク元URL", "前回のリンク元文字列"});
    m_lost->verticalHeader()->hide();
    m_lost->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lost->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lost->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lost->horizontalHeader()->setStretchLastSection(true);
    m_lost->setToolTip("ダブルクリックでデータ編集");
    layout->addWidget(m_lost, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* edit = namedButton("cmdEditSite", "サイトデータの編集");
    auto* close = namedButton("cmdClose", "閉じる");
    buttons->addWidget(edit);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_lost, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { openSite(row); });
    connect(edit, &QPushButton::clicked, this, [this] { openSite(m_lost->currentRow()); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    resize(760, 600);
    load();
}

CheckHistoryWindow::~CheckHistoryWindow() = default;

void CheckHistoryWindow::load() {
    const int mode = app().mode.mode;
    std::vector<core::CheckRun> runs;
    std::vector<std::pair<sites::SiteRecord, core::LostLink>> lostSites;
    guardedDbStep([&] {
        m_db = core::Database::open(app().path("link.mdb"));
        runs = core::checkRuns(*m_db, mode);
        for (const core::LostLink& lost : core::linksLostInLastRun(*m_db, mode))
            if (auto record = sites::loadSiteRecord(*m_db, app().mode, static_cast<int>(lost.linkId)))
                lostSites.emplace_back(*record, lost);
    });

    auto* chart = new QChart;
    chart->legend()->hide();
    auto* set = new QBarSet("相互リンク率");
    QStringList dates;
    m_shares.clear();
    for (const core::CheckRun& run : runs) {
        m_shares.push_back(run.share());
        *set << run.share();
    }
    for (const std::string& label : core::runLabels(runs)) dates << qs(label);
    auto* series = new QBarSeries;
    series->append(set);
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(dates);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto* y = new QValueAxis;
    y->setRange(0, 100);
    y->setLabelFormat("%d%%");
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    if (runs.empty()) chart->setTitle("まだリンク元チェックの記録がありません。");
    m_chart->setChart(chart);

    m_lost->setRowCount(static_cast<int>(lostSites.size()));
    for (int i = 0; i < static_cast<int>(lostSites.size()); ++i) {
        const auto& [site, lost] = lostSites[static_cast<size_t>(i)];
        // A page read roughly may still carry the link: the row says so rather than claim it gone.
        const QString name = lost.rough ? qs(site.siteName) + " ※" : qs(site.siteName);
        const QStringList cells = {QString::number(site.linkId), name, qs(site.linkRef), qs(lost.linkText)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (lost.rough) item->setToolTip(core::kRoughReadNote);
            m_lost->setItem(i, c, item);
        }
    }
    m_lost->resizeColumnsToContents();
}

void CheckHistoryWindow::openSite(int row) {
    if (row < 0 || row >= m_lost->rowCount()) return;
    const int id = m_lost->item(row, 0)->text().toInt();
    pSiteEdit(id, this);
    m_edited = true;
}

} // namespace gui
