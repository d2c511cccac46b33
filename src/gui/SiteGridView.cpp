/*
 * Sets up the main window's site grid on a given QTableView and model: fixed row heights and
 * column sizes, a context menu of the row actions, and the column layout from siteGridColumns.
 * Besides that, it answers which LinkIDs a row action works on, keeps a running check in view and
 * shows a search hit. The view holds no data of its own; it reads rows through the model and marks
 * them through it.
 */
#include "gui/SiteGridView.h"

#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

namespace gui {
namespace {

constexpr int kTwipsPerPixel = 15;
// Zero twips: a column that takes a share of the free room (shared) or none at all.
constexpr int kTwips[] = {700, 700, 700, 0, 500, 500, 500, 0, 0, 0};
constexpr bool kShared[] = {false, false, false, true, false, false, false, false, false, true};
static_assert(std::size(kTwips) == SiteGridModel::ColumnCount && std::size(kShared) == SiteGridModel::ColumnCount);

bool isFixed(int column) { return !kShared[column] && kTwips[column] != 0; }

} // namespace

std::array<ColumnWidth, SiteGridModel::ColumnCount> siteGridColumns(int gridWidth,
                                                                    const std::function<int(int column)>& headerWidth) {
    std::array<ColumnWidth, SiteGridModel::ColumnCount> out{};
    int fixedPixels = 0;
    for (int c = 0; c < SiteGridModel::ColumnCount; ++c) {
        if (!isFixed(c)) continue;
        out[c].pixels = std::max(kTwips[c] / kTwipsPerPixel, headerWidth(c));
        fixedPixels += out[c].pixels;
    }
    const int freeTwips = std::max(0, (gridWidth - fixedPixels) * kTwipsPerPixel - 400);
    out[SiteGridModel::ColName].pixels = freeTwips * 6 / 10 / kTwipsPerPixel;
    out[SiteGridModel::ColLinkText].pixels = freeTwips * 4 / 10 / kTwipsPerPixel;
    for (int c = 0; c < SiteGridModel::ColumnCount; ++c) out[c].hidden = out[c].pixels == 0 && !kShared[c];
    return out;
}

SiteGridView::SiteGridView(QTableView* grid, SiteGridModel* model, std::initializer_list<QAction*> rowActions)
    : QObject(grid), m_grid(grid), m_model(model), m_menu(new QMenu(grid->window())) {
    m_grid->setModel(m_model);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are as high as a line of the grid's font plus 6 pixels, and the user cannot resize
    // them.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (QAction* a : rowActions) m_menu->addAction(a);
    connect(m_grid, &QTableView::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A click outside any cell, or on an empty grid, opens no menu.
        if (m_model->rowCount() > 0 && m_grid->indexAt(pos).isValid()) m_menu->popup(m_grid->viewport()->mapToGlobal(pos));
    });
}

void SiteGridView::layOutColumns() {
    QHeaderView* header = m_grid->horizontalHeader();
    // The lambda unhides each fixed column before asking its size hint; the loop below sets the
    // final hidden state and width.
    const auto columns = siteGridColumns(m_grid->width(), [this, header](int c) {
        // A hidden section has no size hint to give.
        m_grid->setColumnHidden(c, false);
        return header->sectionSizeHint(c);
    });
    for (int c = 0; c < SiteGridModel::ColumnCount; ++c) {
        m_grid->setColumnHidden(c, columns[c].hidden);
        m_grid->setColumnWidth(c, columns[c].pixels);
    }
}

std::vector<long long> SiteGridView::idsFromCurrentRow() const {
    std::vector<long long> ids;
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid()) return ids;
    int from = current.row(), to = current.row();
    // The span runs from the lowest to the highest of the current row and the selected rows, so
    // with current 5 and rows 7 and 9 selected it gives rows 5 to 9, the unselected 6 and 8
    // included.
    for (const QModelIndex& i : m_grid->selectionModel()->selectedRows()) {
        from = std::min(from, i.row());
        to = std::max(to, i.row());
    }
    for (int r = from; r <= to; ++r) ids.push_back(m_model->row(r).linkId);
    return ids;
}

void SiteGridView::follow(int row) {
    // Rows under 10 leave the scroll where it is; row 25 scrolls to 15, never past the bar's
    // maximum.
    if (QScrollBar* bar = m_grid->verticalScrollBar(); row - 10 >= 0) bar->setValue(std::min(row - 10, bar->maximum()));
}

void SiteGridView::showFound(int row) {
    m_grid->selectionModel()->clearSelection();
    // NoUpdate moves the current index without selecting anything, so the selection cleared above
    // stays empty.
    m_grid->selectionModel()->setCurrentIndex(m_model->index(row, SiteGridModel::ColName), QItemSelectionModel::NoUpdate);
    m_model->markFound(row);
    m_grid->scrollTo(m_model->index(row, SiteGridModel::ColName), QAbstractItemView::PositionAtTop);
}

} // namespace gui
