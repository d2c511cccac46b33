#pragma once
#include "gui/SiteGridModel.h"

#include <QObject>

#include <array>
#include <functional>
#include <initializer_list>
#include <vector>

class QAction;
class QMenu;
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

// How the main window's grid shows its sites: one line a site, whole rows selected, the columns
// laid out for the grid's width, a menu of row actions on a right-click over a site.
class SiteGridView : public QObject {
    Q_OBJECT
  public:
    SiteGridView(QTableView* grid, SiteGridModel* model, std::initializer_list<QAction*> rowActions);

    // For the grid's width now.
    void layOutColumns();
    // The sites from the current row to the end of the selection, whichever way it was made.
    std::vector<long long> idsFromCurrentRow() const;
    // A site the check has just done stays in sight, ten rows below the top.
    void follow(int row);
    // A site the search found: marked, made current and scrolled to the top, no row selected, as
    // the whole-row highlight would hide the mark.
    void showFound(int row);

  private:
    QTableView* m_grid;
    SiteGridModel* m_model;
    QMenu* m_menu;
};

} // namespace gui
