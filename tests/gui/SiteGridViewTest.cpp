// The site grid's columns, its run of rows from the current one, and the row a check keeps in
// sight: rules of the grid, tested on a grid of its own.
#include "gui/SiteGridModel.h"
#include "gui/SiteGridView.h"

#include <QAction>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace gui;

// siteGridColumns gets the grid width and a callback giving each column's header width. The ID,
// TOP and REF columns take 46 px each and 表示, 申請 and 確認 take 33 px each. The cases' numbers split
// what is left 3:2 between the name and the link text: 735 becomes 441 and 294. When the 申請 header
// needs 80 px, it takes 47 px more, so the shared 688 becomes 413 and 275.
TEST(SiteGridViewTest, NarrowColumnsKeepTheirTwipsOrTheirHeadersAndTheNameAndLinkTextShareTheRest) {
    using M = SiteGridModel;
    // sinseiHeader is the header width the callback reports for ColSinsei; every other column
    // reports 0, so only its twips count.
    struct Case {
        const char* what;
        int gridWidth;
        int sinseiHeader;
        int sinsei, name, linkText;
    };
    // The fixed columns: 700 twips = 46 px (ID, TOP, REF), 500 twips = 33 px (表示, 申請, 確認).
    for (const Case& c : {Case{"wide grid", 1000, 0, 33, 441, 294},
                          Case{"a header wider than its twips", 1000, 80, 80, 413, 275},
                          Case{"grid narrower than the fixed columns", 200, 0, 33, 0, 0}}) {
        // The lambda captures the case by reference, so each pass of the loop reports that case's
        // header width.
        const auto columns = siteGridColumns(c.gridWidth, [&](int column) { return column == M::ColSinsei ? c.sinseiHeader : 0; });
        EXPECT_EQ(columns[M::ColId].pixels, 46) << c.what;
        EXPECT_EQ(columns[M::ColChecked].pixels, 33) << c.what;
        EXPECT_EQ(columns[M::ColSinsei].pixels, c.sinsei) << c.what;
        EXPECT_EQ(columns[M::ColName].pixels, c.name) << c.what;
        EXPECT_EQ(columns[M::ColLinkText].pixels, c.linkText) << c.what;
        // The shared columns stay, however narrow; the addresses never show.
        for (int col : {M::ColUrl, M::ColLinkRef}) EXPECT_TRUE(columns[col].hidden) << c.what << " " << col;
        for (int col : {M::ColId, M::ColTop, M::ColRef, M::ColName, M::ColView, M::ColSinsei, M::ColChecked, M::ColLinkText})
            EXPECT_FALSE(columns[col].hidden) << c.what << " " << col;
    }
}

namespace {

// Row r holds linkId 1000 + r, so the expected ids below read directly as row numbers.
class SiteGridViewRows : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<sites::GridRow> rows(100);
        for (size_t i = 0; i < rows.size(); ++i) rows[i].linkId = static_cast<long long>(i) + 1000;
        model.setRows(std::move(rows), {});
        // With per-item scrolling the vertical scroll bar's value counts rows, which lets the
        // follow and showFound tests compare it with row numbers.
        grid.setVerticalScrollMode(QAbstractItemView::ScrollPerItem); // as the main window's form has it
    }
    // A negative current leaves no current index, and a negative from selects nothing. NoUpdate
    // moves the current index without selecting its row.
    void select(int current, int from, int to) {
        if (current >= 0) grid.selectionModel()->setCurrentIndex(model.index(current, 0), QItemSelectionModel::NoUpdate);
        if (from >= 0)
            grid.selectionModel()->select(QItemSelection(model.index(from, 0), model.index(to, 0)),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    SiteGridModel model;
    QTableView grid;
    QAction action{"row action"};
    // Members are built in declaration order, so the model, the grid and the action already exist
    // when the view is given pointers to them.
    SiteGridView view{&grid, &model, {&action}};
};

} // namespace

TEST_F(SiteGridViewRows, TheRunOfSitesGoesFromTheCurrentRowToTheFarEndOfTheSelection) {
    struct Case {
        const char* what;
        int current, from, to;
        std::vector<long long> ids;
    };
    // In both selection cases the ids come out in ascending row order, whether the current row is
    // the top or the bottom of the selection.
    for (const Case& c : {Case{"nothing current", -1, -1, -1, {}}, Case{"current only", 4, -1, -1, {1004}},
                          Case{"selected downwards", 2, 2, 4, {1002, 1003, 1004}},
                          Case{"selected upwards", 3, 1, 3, {1001, 1002, 1003}}}) {
        // Cleared before each case so that one case's selection and current row do not carry into
        // the next.
        grid.selectionModel()->clear();
        select(c.current, c.from, c.to);
        EXPECT_EQ(view.idsFromCurrentRow(), c.ids) << c.what;
    }
}

TEST_F(SiteGridViewRows, AFinishedSiteIsKeptInSightTenRowsBelowTheTop) {
    grid.resize(400, 200);
    grid.show();
    QScrollBar* bar = grid.verticalScrollBar();
    // Waits up to 30 s for the shown grid to lay out its 100 rows, so the scroll bar's range is
    // real before follow is called.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 20; }, 30000));
    // follow(5) clamps 5 − 10 to 0, follow(30) gives 20, and follow(99) gives 89 or the bar's
    // maximum if that is smaller.
    view.follow(5);
    EXPECT_EQ(bar->value(), 0) << "the first rows are in sight from the top";
    view.follow(30);
    EXPECT_EQ(bar->value(), 20);
    view.follow(99);
    EXPECT_EQ(bar->value(), std::min(89, bar->maximum()));
}

TEST_F(SiteGridViewRows, AFoundSiteIsMarkedCurrentAndAtTheTopWithNoRowSelected) {
    grid.resize(400, 200);
    grid.show();
    QScrollBar* bar = grid.verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 20; }, 30000));
    // Rows 1 to 3 are selected first, so the empty selection checked below shows that showFound
    // cleared it.
    select(1, 1, 3);
    view.showFound(40);
    EXPECT_TRUE(grid.selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(grid.currentIndex().row(), 40);
    EXPECT_EQ(grid.currentIndex().column(), SiteGridModel::ColName);
    // A bar value of 40 puts the found row at the top of the view.
    EXPECT_EQ(bar->value(), 40);
    EXPECT_TRUE(model.cellBackground(40, SiteGridModel::ColName).isValid()) << "the found mark";
}
