/*
 * Checks getImageSize on test images of each kind it knows. The kind comes from the file's
 * content, not its extension, as jpeg_named.gif shows, and a top-down BMP with a negative height
 * reports it as positive. A truncated, broken, empty, unknown or missing file, an unreadable file
 * and a folder each give kind None with width and height 0.
 */
#include "publish/ImageSize.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using publish::getImageSize;
using publish::ImageSize;

TEST(ImageSizeTest, HeadersOfEveryKindAndBrokenFiles) {
    struct Case {
        const char* file;
        int kind, width, height;
    } cases[] = {
        {"gif_88x31.gif", ImageSize::Gif, 88, 31},
        {"png_200x40.png", ImageSize::Png, 200, 40},
        {"bmp_120x60.bmp", ImageSize::Bmp, 120, 60},
        {"bmp_topdown_120x-60.bmp", ImageSize::Bmp, 120, 60},
        {"bmp_4billion.bmp", ImageSize::None, 0, 0},
        {"jpeg_baseline_468x60.jpg", ImageSize::Jpeg, 468, 60},
        {"jpeg_progressive_88x31.jpg", ImageSize::Jpeg, 88, 31},
        {"jpeg_named.gif", ImageSize::Jpeg, 120, 60},
        {"jpeg_lossless_c5.jpg", ImageSize::None, 0, 0},
        {"jpeg_broken_chain.jpg", ImageSize::None, 0, 0},
        {"jpeg_truncated.jpg", ImageSize::None, 0, 0},
        {"jpeg_zero_length_segment.jpg", ImageSize::None, 0, 0},
        {"gif_truncated.gif", ImageSize::None, 0, 0},
        {"empty.gif", ImageSize::None, 0, 0},
        {"one_byte.png", ImageSize::None, 0, 0},
        {"unknown.bmp", ImageSize::None, 0, 0},
        {"no-such-file.gif", ImageSize::None, 0, 0},
    };
    for (const auto& c : cases) {
        ImageSize s = getImageSize(testing_support::testData(std::string("publish/") + c.file));
        EXPECT_EQ(s.kind, c.kind) << c.file;
        EXPECT_EQ(s.width, c.width) << c.file;
        EXPECT_EQ(s.height, c.height) << c.file;
    }
}

TEST(ImageSizeTest, UnreadableFileAndFolderGiveNoSize) {
    testing_support::TempFolder dir;
    dir.write("locked.gif", "GIF89aXXXX");
    ::chmod(dir.file("locked.gif").c_str(), 0);
    // chmod 0 does not keep root from reading, so the check runs only where access really fails.
    if (::access(dir.file("locked.gif").c_str(), R_OK) != 0) { // root reads everything
        EXPECT_EQ(getImageSize(dir.file("locked.gif")).kind, ImageSize::None);
    }
    // Writing sub/x makes sub a folder, which is then asked for as if it were an image.
    dir.write("sub/x", "");
    EXPECT_EQ(getImageSize(dir.file("sub")).kind, ImageSize::None);
}
