/*
 * Tests the check browser's panel layout rules: which left panel shows after a button press, and
 * the rectangles panelRects gives each area. The rectangles depend on the window size, the bottom
 * bar height, the side panel shown and whether the one-click column is on. Rectangles are compared
 * as "x,y wxh" strings.
 */
#include "checkbrowser/PanelLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace checkbrowser;

namespace {

// An empty QRect prints as "none", marking an area that is not shown.
std::string str(const QRect& r) {
    if (r == QRect()) return "none";
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

} // namespace

// The left side shows one panel at a time: its own button puts it away, another button replaces it.
TEST(PanelLayoutTest, EachSideButtonShowsItsPanelOrPutsItAway) {
    const struct {
        SidePanel shown, pressed, after;
    } cases[] = {
        {SidePanel::SiteEdit, SidePanel::SiteEdit, SidePanel::None},
        {SidePanel::SiteEdit, SidePanel::Favourites, SidePanel::Favourites},
        {SidePanel::Favourites, SidePanel::SiteTree, SidePanel::SiteTree},
        {SidePanel::SiteTree, SidePanel::SiteTree, SidePanel::None},
        {SidePanel::None, SidePanel::SiteEdit, SidePanel::SiteEdit},
        {SidePanel::None, SidePanel::Favourites, SidePanel::Favourites},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sideAfterPress(c.shown, c.pressed), c.after)
            << static_cast<int>(c.shown) << " then " << static_cast<int>(c.pressed);
}

// The browsers take what the side panel and the one-click column leave; the button rows are 48
// pixels high, the trees 289 wide, the site panel 369, the column 81.
TEST(PanelLayoutTest, BrowsersTakeTheRoomTheSideAndTheColumnLeave) {
    const struct {
        QSize window;
        SidePanel side;
        bool column;
        const char *sideRect, *columnRect, *browsers;
    } cases[] = {
        {{1024, 700}, SidePanel::SiteEdit, false, "0,48 369x632", "none", "369,48 655x632"},
        {{1024, 700}, SidePanel::SiteEdit, true, "0,48 369x632", "369,48 81x632", "450,48 574x632"},
        {{1024, 700}, SidePanel::Favourites, true, "0,48 289x632", "289,48 81x632", "370,48 654x632"},
        {{1024, 700}, SidePanel::SiteTree, false, "0,48 289x632", "none", "289,48 735x632"},
        {{1024, 700}, SidePanel::None, true, "none", "0,48 81x632", "81,48 943x632"},
        {{1024, 700}, SidePanel::None, false, "none", "none", "0,48 1024x632"},
        // Too small a window: nothing comes out of negative size.
        {{300, 50}, SidePanel::SiteEdit, true, "0,48 369x0", "369,48 81x0", "450,48 0x0"},
    };
    for (const auto& c : cases) {
        // 20 is the bottom bar height. For 1024x700 with the site panel and column, the height is
        // 700-48-20=632 and the browsers start at 369+81=450 with a width of 1024-450=574. For the
        // 300x50 window, the same sums go negative and come out as 0.
        const PanelRects r = panelRects(c.window, 20, c.side, c.column);
        const std::string where = std::to_string(c.window.width()) + "x" + std::to_string(c.window.height()) +
                                  " side " + std::to_string(static_cast<int>(c.side)) + " column " +
                                  std::to_string(c.column);
        EXPECT_EQ(str(r.side), c.sideRect) << where;
        EXPECT_EQ(str(r.column), c.columnRect) << where;
        EXPECT_EQ(str(r.browsers), c.browsers) << where;
        EXPECT_EQ(str(r.top), "0,0 " + std::to_string(c.window.width()) + "x48") << where;
        EXPECT_EQ(str(r.bottom), "0," + std::to_string(c.window.height() - 20) + " " +
                                     std::to_string(c.window.width()) + "x20")
            << where;
        // The input settings area covers the full width below the button row, ignores the bottom
        // bar, and has its height clamped at 0.
        EXPECT_EQ(str(r.inputSettings), "0,48 " + std::to_string(c.window.width()) + "x" +
                                            std::to_string(std::max(0, c.window.height() - 48)))
            << where;
    }
}
