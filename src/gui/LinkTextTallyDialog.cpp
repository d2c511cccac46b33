/*
 * Shows the tally of link texts for the current mode in a two-column grid of text and count.
 * Banner rows are highlighted yellow, and a final row holds the total of all counts. link.mdb is
 * opened only for the query, and its scope closes it before the grid is filled.
 */
#include "gui/LinkTextTallyDialog.h"

#include "core/Database.h"
#include "gui/App.h"
#include "sites/LinkTextTally.h"
#include "ui_LinkTextTallyDialog.h"

#include <QTableWidget>

namespace gui {

LinkTextTallyDialog::LinkTextTallyDialog(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::LinkTextTallyDialog>()) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    m_ui->setupUi(this);
    QTableWidget* grid = m_ui->msgList;
    // Widths are in twips divided by 15 with integer division: 4000/15 gives 266 pixels and 800/15
    // gives 53.
    grid->setColumnWidth(0, 4000 / 15);
    grid->setColumnWidth(1, 800 / 15);

    std::vector<sites::TallyRow> rows;
    {
        auto db = core::Database::open(app().path("link.mdb"));
        rows = sites::linkTextTally(*db, app().mode);
    }
    // With no rows, the grid stays empty and gets no total row either.
    if (rows.empty()) return;
    long long total = 0;
    // The extra row holds the total.
    grid->setRowCount(static_cast<int>(rows.size()) + 1);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& row = rows[static_cast<size_t>(r)];
        auto* text = new QTableWidgetItem(qs(row.linkText));
        auto* count = new QTableWidgetItem(QString::number(row.count));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (row.banner) {
            text->setBackground(QColor(255, 255, 128));
            count->setBackground(QColor(255, 255, 128));
        }
        grid->setItem(r, 0, text);
        grid->setItem(r, 1, count);
        total += row.count;
    }
    // The total row sits at index rows.size(), directly after the last tally row.
    const int last = static_cast<int>(rows.size());
    grid->setItem(last, 0, new QTableWidgetItem("****** 合 計 ******"));
    auto* sum = new QTableWidgetItem(QString::number(total));
    sum->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->setItem(last, 1, sum);
}

LinkTextTallyDialog::~LinkTextTallyDialog() = default;

QTableWidget* LinkTextTallyDialog::grid() const {
    return m_ui->msgList;
}

} // namespace gui
