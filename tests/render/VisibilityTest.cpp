// Whether a measured link can be seen by a visitor, and when a whole page's link back is hidden.
#include "render/Visibility.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using render::Rgba;
using render::Visibility;

TEST(Visibility, ContrastRatioIsWcags) {
    const struct {
        Rgba a, b;
        double ratio;
    } cases[] = {
        {{0, 0, 0}, {255, 255, 255}, 21.0},
        {{255, 255, 255}, {0, 0, 0}, 21.0},
        {{255, 255, 255}, {255, 255, 255}, 1.0},
        {{119, 119, 119}, {255, 255, 255}, 4.48},
        {{255, 0, 0}, {255, 255, 255}, 4.0},
        {{0, 0, 255}, {0, 0, 0}, 2.44},
        {{250, 250, 250}, {255, 255, 255}, 1.04},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(render::contrastRatio(c.a, c.b), c.ratio, 0.01) << c.a.r << "," << c.a.g << "," << c.a.b;
}

render::RenderedLink plainLink() {
    render::RenderedLink l;
    l.width = 120;
    l.height = 18;
    l.textColour = {0, 0, 238};
    l.background = {255, 255, 255};
    return l;
}

TEST(Visibility, EachWayOfHidingALinkIsSeenThrough) {
    const struct {
        const char* trick;
        void (*apply)(render::RenderedLink&);
        Visibility expected;
    } cases[] = {
        {"an ordinary blue link", [](render::RenderedLink&) {}, Visibility::Visible},
        {"display:none", [](render::RenderedLink& l) { l.hasBox = false; }, Visibility::NoBox},
        {"a 1x1 link", [](render::RenderedLink& l) { l.width = l.height = 1; }, Visibility::NearZeroSize},
        {"zero width", [](render::RenderedLink& l) { l.width = 0; }, Visibility::NearZeroSize},
        {"font-size 1px", [](render::RenderedLink& l) { l.height = 1.2; }, Visibility::NearZeroSize},
        {"a size that could not be measured",
         [](render::RenderedLink& l) { l.width = std::numeric_limits<double>::quiet_NaN(); },
         Visibility::NearZeroSize},
        {"2x2 still shows", [](render::RenderedLink& l) { l.width = l.height = 2; }, Visibility::Visible},
        {"left:-9999px", [](render::RenderedLink& l) { l.insideScrollableArea = false; }, Visibility::OutsidePage},
        {"opacity 0", [](render::RenderedLink& l) { l.opacity = 0; }, Visibility::Transparent},
        {"opacity 0.01 from an ancestor", [](render::RenderedLink& l) { l.opacity = 0.01; }, Visibility::Transparent},
        {"opacity 0.3 still shows", [](render::RenderedLink& l) { l.opacity = 0.3; }, Visibility::Visible},
        {"in a 0-height overflow:hidden box", [](render::RenderedLink& l) { l.clippedByAncestor = true; },
         Visibility::Clipped},
        {"white on white", [](render::RenderedLink& l) { l.textColour = {255, 255, 255}; }, Visibility::NoContrast},
        {"near-white on white", [](render::RenderedLink& l) { l.textColour = {245, 245, 245}; },
         Visibility::NoContrast},
        {"black on black",
         [](render::RenderedLink& l) {
             l.textColour = {0, 0, 0};
             l.background = {0, 0, 0};
         },
         Visibility::NoContrast},
        {"dark grey on black",
         [](render::RenderedLink& l) {
             l.textColour = {20, 20, 20};
             l.background = {0, 0, 0};
         },
         Visibility::NoContrast},
        {"transparent text colour", [](render::RenderedLink& l) { l.textColour = {0, 0, 0, 0.0}; },
         Visibility::NoContrast},
        {"black text at 5% alpha", [](render::RenderedLink& l) { l.textColour = {0, 0, 0, 0.05}; },
         Visibility::NoContrast},
        {"black text at 60% alpha", [](render::RenderedLink& l) { l.textColour = {0, 0, 0, 0.6}; },
         Visibility::Visible},
        {"light grey on white, faint but readable", [](render::RenderedLink& l) { l.textColour = {200, 200, 200}; },
         Visibility::Visible},
        {"white on a dark banner",
         [](render::RenderedLink& l) {
             l.textColour = {255, 255, 255};
             l.background = {30, 40, 60};
         },
         Visibility::Visible},
        {"a banner image whose text colour matches the page",
         [](render::RenderedLink& l) {
             l.showsImage = true;
             l.textColour = {255, 255, 255};
         },
         Visibility::Visible},
        {"a 1x1 image", [](render::RenderedLink& l) { l.showsImage = true; l.width = l.height = 1; },
         Visibility::NearZeroSize},
    };
    for (const auto& c : cases) {
        render::RenderedLink link = plainLink();
        c.apply(link);
        EXPECT_EQ(render::visibility(link), c.expected) << c.trick;
    }
}

TEST(Visibility, APageIsHiddenOnlyWhenNoLinkBackCanBeSeen) {
    render::RenderedLink visible = plainLink(), none = plainLink(), white = plainLink();
    none.hasBox = false;
    white.textColour = {255, 255, 255};
    const struct {
        const char* page;
        std::vector<render::RenderedLink> links;
        bool hidden;
    } cases[] = {
        {"no link back at all (not found, not hidden)", {}, false},
        {"one visible link", {visible}, false},
        {"one hidden link", {none}, true},
        {"every link hidden, each its own way", {none, white}, true},
        {"a hidden copy beside a visible one", {white, visible, none}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(render::allLinksHidden(c.links), c.hidden) << c.page;
}

} // namespace
