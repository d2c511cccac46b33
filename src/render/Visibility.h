#pragma once
// Whether a link on a rendered page can be seen, from what a browser measures of it. The
// measuring is the render program's; the rules are here so that they hold without a browser.
#include <vector>

namespace render {

struct Rgba {
    int r = 0, g = 0, b = 0; // 0..255
    double alpha = 1.0;      // 0..1
};

// One link as the browser laid it out.
struct RenderedLink {
    bool hasBox = true;                 // false: display:none, visibility:hidden, removed from the page
    double width = 0, height = 0;       // CSS pixels of its box
    bool insideScrollableArea = true;   // some of the box lies where a visitor can scroll to
    double opacity = 1.0;               // effective: its own and its ancestors' multiplied
    bool clippedByAncestor = false;     // an ancestor's overflow or clip leaves none of it showing
    bool showsImage = false;            // an image carries it: its colours are not a text's
    Rgba textColour;                    // computed, its alpha included
    Rgba background{255, 255, 255, 1.0}; // what lies behind the text, as drawn (opaque)
};

// Below either, a visitor cannot make the link out. Contrast 1.5 is a third of what readable text
// needs, and far below any colour a page chooses to be read; a link under 2 px a side is a dot.
inline constexpr double kMinVisibleContrast = 1.5;
inline constexpr double kMinVisibleSide = 2.0;
// Effective opacity at or under this is a transparent link: nothing of it shows on any background.
inline constexpr double kMaxInvisibleOpacity = 0.05;

// Why a link cannot be seen, for the overlay and the tooltip; Visible when it can.
enum class Visibility { Visible, NoBox, NearZeroSize, OutsidePage, Transparent, Clipped, NoContrast };

// The WCAG contrast ratio of two opaque colours, 1 (the same) to 21 (black on white).
double contrastRatio(Rgba a, Rgba b);

// The first reason in the order above; a text colour that is itself partly transparent is judged as
// it is drawn, over the background.
Visibility visibility(const RenderedLink& link);

// The page is "hidden" when it has links back and none of them can be seen. A page without any is
// not: that is "not found", not a hidden link.
bool allLinksHidden(const std::vector<RenderedLink>& links);

} // namespace render
