/*
 * Checks that storeChosenBanner and deleteBannerFiles act on site "12"'s img12 banner files
 * whatever the case of their extension, and leave every other file alone. Each case builds a fresh
 * temporary banner folder from its own files plus the same neighbours. It then either stores a
 * chosen picture or deletes, and compares the folder's listing with the expected names plus all
 * the neighbours.
 */
#include "sites/BannerTools.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace sites;

namespace {

namespace fs = std::filesystem;

// Only the direct entries' file names are kept, not their paths, so the result compares with the
// literal names in the cases; the set sorts them.
std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// A site's banner files go whatever the case of their extension (a download keeps the case its
// address wrote); other sites' files, other formats and longer names stay.
TEST(BannerFiles, DeletingAndReplacingIgnoreTheCaseOfTheExtension) {
    // Each neighbour is close to a banner name in one way: a further suffix after the extension, a
    // longer ID, another site's ID, a non-image extension, or a prefix before "img12".
    const std::set<std::string> neighbours = {"img12.GIF.bak", "img120.GIF", "img1.PNG", "img12.txt",
                                              "timg12.JPG"};
    struct Case {
        const char* what;
        std::set<std::string> before;
        const char* chosen; // empty: バナー削除
        std::set<std::string> after;
    };
    const Case cases[] = {
        {"delete", {"img12.GIF", "img12.Jpg", "img12.PNG", "img12.BMP", "img12.gif"}, "", {}},
        {"choose a jpg", {"img12.GIF", "img12.PnG", "img12.BMP"}, "pick.JPEG", {"img12.BMP", "img12.jpg"}},
        {"choose a png", {"img12.JPG", "img12.gif"}, "pick.png", {"img12.png"}},
    };
    const core::ModeContext multi = core::ModeContext::forMode(0);
    for (const Case& c : cases) {
        testing_support::TempFolder dir;
        const std::string folder = dir.file("banner");
        for (const std::string& n : c.before)
            dir.write("banner/" + n, "old");
        for (const std::string& n : neighbours)
            dir.write("banner/" + n, "keep");
        // An empty chosen name selects deletion; otherwise the picture is written beside the
        // banner folder and stored from there.
        if (*c.chosen) {
            dir.write(c.chosen, "new");
            ASSERT_TRUE(storeChosenBanner(folder, multi, "12", dir.file(c.chosen))) << c.what;
        } else {
            deleteBannerFiles(folder, multi, "12");
        }
        // Neighbours are added to each expected set so that any removed neighbour, or any leftover
        // banner, shows as a difference.
        std::set<std::string> expected = c.after;
        expected.insert(neighbours.begin(), neighbours.end());
        EXPECT_EQ(filesIn(folder), expected) << c.what;
    }
}

} // namespace
