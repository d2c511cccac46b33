#include "gui/LinkTextTallyDialog.h"

#include "core/Database.h"
#include "gui/App.h"
#include "sites/LinkTextTally.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace gui {

LinkTextTallyDialog::LinkTextTallyDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("frmLinkRefText");
    setWindowTitle("リンク元文字列の集計");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    m_grid = new QTableWidget(0, 2);
    m_grid->setObjectName("msgList");
    m_grid->setHorizontalHeaderLabels({"リンク文字列", "件数"});
    m_grid->verticalHeader()->setVisible(false);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setColumnWidth(0, 4000 / 15);
    m_grid->setColumnWidth(1, 800 / 15);
    layout->addWidget(m_grid);
    setFixedSize(4800 / 15 + 40, 400);

    std::vector<sites::TallyRow> rows;
    {
        auto db = core::Database::open(app().path("link.mdb"));
        rows = sites::linkTextTally(*db, app().mode);
    }
    if (rows.empty()) return;
    long long total = 0;
    m_grid->setRowCount(static_cast<int>(rows.size()) + 1);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& row = rows[static_cast<size_t>(r)];
        auto* text = new QTableWidgetItem(qs(row.linkText));
        auto* count = new QTableWidgetItem(QString::number(row.count));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (row.banner) {
            text->setBackground(QColor(255, 255, 128));
            count->setBackground(QColor(255, 255, 128));
        }
        m_grid->setItem(r, 0, text);
        m_grid->setItem(r, 1, count);
        total += row.count;
    }
    const int last = static_cast<int>(rows.size());
    m_grid->setItem(last, 0, new QTableWidgetItem("****** 合 計 ******"));
    auto* sum = new QTableWidgetItem(QString::number(total));
    sum->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_grid->setItem(last, 1, sum);
}

} // namespace gui
