/*
 * Applies the visibility rules to one measured link in a fixed order and returns the first that
 * fails. The contrast test uses the WCAG luminance formula after blending the text colour over its
 * background.
 */
#include "render/Visibility.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

double channel(int value) {
    const double c = std::clamp(value, 0, 255) / 255.0;
    // Converts sRGB to linear light: small values scale linearly, the rest follow the 2.4 power
    // curve.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relativeLuminance(Rgba c) { return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b); }

// The colour a partly transparent text colour shows as over its background.
Rgba drawnOver(Rgba top, Rgba under) {
    const double a = std::clamp(top.alpha, 0.0, 1.0);
    // Example: black at alpha 0.5 over white gives 127.5, rounded to 128 per channel.
    auto mix = [a](int t, int u) { return static_cast<int>(std::lround(t * a + u * (1.0 - a))); };
    return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), 1.0};
}

} // namespace

double contrastRatio(Rgba a, Rgba b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // The 0.05 offset keeps a black colour from dividing by zero; black on white gives 1.05 / 0.05
    // = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Visibility visibility(const RenderedLink& link) {
    if (!link.hasBox) return Visibility::NoBox;
    // A NaN from a broken measurement fails these comparisons the same way: it shows nothing.
    if (!(link.width >= kMinVisibleSide) || !(link.height >= kMinVisibleSide)) return Visibility::NearZeroSize;
    if (!link.insideScrollableArea) return Visibility::OutsidePage;
    if (!(link.opacity > kMaxInvisibleOpacity)) return Visibility::Transparent;
    if (link.clippedByAncestor) return Visibility::Clipped;
    // An image's pixels are not a text colour, so image links skip the contrast test.
    if (!link.showsImage &&
        contrastRatio(drawnOver(link.textColour, link.background), link.background) < kMinVisibleContrast)
        return Visibility::NoContrast;
    return Visibility::Visible;
}

bool allLinksHidden(const std::vector<RenderedLink>& links) {
    return !links.empty() && std::none_of(links.begin(), links.end(), [](const RenderedLink& l) {
        return visibility(l) == Visibility::Visible;
    });
}

} // namespace render
