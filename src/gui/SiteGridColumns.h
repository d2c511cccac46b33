#pragma once
#include "gui/SiteGridModel.h"

#include <array>
#include <functional>

class QTableView;

namespace gui {

struct ColumnWidth {
    int pixels = 0;
    bool hidden = false;
};

// The site grid's columns in a grid `gridWidth` pixels wide: the narrow ones as many twips as they
// always had, but never narrower than their headers (headerWidth(column)), as the screen's type may
// be larger than the twips allow for; the site name and the partner's link text share what is left,
// six to four; the two addresses are never shown.
std::array<ColumnWidth, SiteGridModel::ColumnCount> siteGridColumns(int gridWidth,
                                                                    const std::function<int(int column)>& headerWidth);

// Lays the grid's columns out so, for its width now.
void applySiteGridColumns(QTableView* grid);

} // namespace gui
