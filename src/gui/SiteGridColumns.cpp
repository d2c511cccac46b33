/*
 * Works out the site grid's column widths and hidden flags from the grid's width, and applies them
 * to a QTableView. Fixed columns get their twip width in pixels or their header's size hint,
 * whichever is wider; the name and link-text columns share what is left.
 */
#include "gui/SiteGridColumns.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace gui {
namespace {

constexpr int kTwipsPerPixel = 15;
// Zero twips: a column that takes a share of the free room (shared) or none at all.
constexpr int kTwips[] = {700, 700, 700, 0, 500, 500, 500, 0, 0, 0};
// Only the name (3) and link text (9) share; the two addresses (7, 8) have zero twips and are not
// shared, so they end hidden.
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
        // 700 twips give 700 / 15 = 46 pixels and 500 give 33, so six fixed columns take at least
        // 237.
        out[c].pixels = std::max(kTwips[c] / kTwipsPerPixel, headerWidth(c));
        fixedPixels += out[c].pixels;
    }
    // For an 800-pixel grid: (800 - 237) * 15 - 400 = 8045 twips, giving the name 321 pixels and
    // the link text 214; a grid narrower than its fixed columns gives both 0.
    const int freeTwips = std::max(0, (gridWidth - fixedPixels) * kTwipsPerPixel - 400);
    out[SiteGridModel::ColName].pixels = freeTwips * 6 / 10 / kTwipsPerPixel;
    out[SiteGridModel::ColLinkText].pixels = freeTwips * 4 / 10 / kTwipsPerPixel;
    // A shared column squeezed to 0 pixels still stays shown.
    for (int c = 0; c < SiteGridModel::ColumnCount; ++c) out[c].hidden = out[c].pixels == 0 && !kShared[c];
    return out;
}

void applySiteGridColumns(QTableView* grid) {
    QHeaderView* header = grid->horizontalHeader();
    const auto columns = siteGridColumns(grid->width(), [grid, header](int c) {
        // A hidden section has no size hint to give.
        grid->setColumnHidden(c, false);
        return header->sectionSizeHint(c);
    });
    for (int c = 0; c < SiteGridModel::ColumnCount; ++c) {
        grid->setColumnHidden(c, columns[c].hidden);
        grid->setColumnWidth(c, columns[c].pixels);
    }
}

} // namespace gui
