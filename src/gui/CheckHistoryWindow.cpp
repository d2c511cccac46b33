/*
 * Shows the link-check history: load opens the collection database, reads every batch check run of
 * the current mode and the links lost in the last run, keeping only those whose site record still
 * loads. Each run's share becomes one bar of a 0 to 100 per cent chart and is also kept in
 * m_shares, in the same order; each lost link becomes one row of lstLinkLost. A double-click or
 * the edit button hands a row to openSite, which opens the site editor and marks the window as
 * edited.
 */
#include "gui/CheckHistoryWindow.h"

#include "core/CheckHistory.h"
#include "core/Database.h"
#include "gui/App.h"
#include "gui/Controls.h"
#include "gui/Prompter.h"
#include "gui/SiteEditDialog.h"
#include "gui/SiteFields.h"
#include "sites/SiteRecord.h"
#include "ui_CheckHistoryWindow.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QPushButton>
#include <QTableWidget>
#include <QValueAxis>

namespace gui {

CheckHistoryWindow::CheckHistoryWindow(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CheckHistoryWindow>()) {
    m_ui->setupUi(this);
    restoreArrayNames(this);
    QTableWidget* lost = m_ui->lstLinkLost;
    connect(lost, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { openSite(row); });
    // With no row selected currentRow is -1, which openSite turns away.
    connect(m_ui->cmdEditSite, &QPushButton::clicked, this, [this, lost] { openSite(lost->currentRow()); });
    connect(m_ui->cmdClose, &QPushButton::clicked, this, &QDialog::accept);
    load();
}

CheckHistoryWindow::~CheckHistoryWindow() = default;

QTableWidget* CheckHistoryWindow::lostList() const {
    return m_ui->lstLinkLost;
}

void CheckHistoryWindow::load() {
    const int mode = app().mode.mode;
    std::vector<core::CheckRun> runs;
    std::vector<std::pair<sites::SiteRecord, core::LostLink>> lostSites;
    // All reads happen in one guarded step; the opened database stays held in m_db for the
    // window's life.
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
    // Cleared first so that a second load does not append to the previous run's values.
    m_shares.clear();
    for (const core::CheckRun& run : runs) {
        m_shares.push_back(run.share());
        *set << run.share();
    }
    for (const std::string& label : core::runLabels(runs))
        dates << qs(label);
    auto* series = new QBarSeries;
    series->append(set);
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(dates);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto* y = new QValueAxis;
    y->setRange(0, 100);
    // A share of 75 is labelled "75%".
    y->setLabelFormat("%d%%");
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    // With no runs the chart keeps its axes but has no bars, so the title explains the empty
    // chart.
    if (runs.empty()) chart->setTitle("まだリンク元チェックの記録がありません。");
    m_ui->chartLinkShare->setChart(chart);

    m_ui->lstLinkLost->setRowCount(static_cast<int>(lostSites.size()));
    for (int i = 0; i < static_cast<int>(lostSites.size()); ++i) {
        const auto& [site, lost] = lostSites[static_cast<size_t>(i)];
        // A page read roughly may still carry the link: the row says so rather than claim it gone.
        const QString name = lost.rough ? qs(site.siteName) + " ※" : qs(site.siteName);
        // Column 0 holds the link id that openSite reads back to open the editor.
        const QStringList cells = {QString::number(site.linkId), name, qs(site.linkRef), qs(lost.linkText)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (lost.rough) item->setToolTip(core::kRoughReadNote);
            m_ui->lstLinkLost->setItem(i, c, item);
        }
    }
    m_ui->lstLinkLost->resizeColumnsToContents();
}

void CheckHistoryWindow::openSite(int row) {
    if (row < 0 || row >= m_ui->lstLinkLost->rowCount()) return;
    // Every row written by load has all four cells set, so item(row, 0) exists for any row in
    // range.
    const int id = m_ui->lstLinkLost->item(row, 0)->text().toInt();
    pSiteEdit(id, this);
    // Set whenever the editor was opened from here, whatever was done in it.
    m_edited = true;
}

} // namespace gui
