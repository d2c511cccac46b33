#pragma once
// Pixel size of a banner read from the file header, without decoding the image. The format is
// recognised by the first bytes, never by the file name.
#include <cstdint>
#include <string>

namespace publish {

struct ImageSize {
    enum Kind : int32_t { None = 0, Bmp = 1, Gif = 2, Jpeg = 3, Png = 4 };
    int32_t kind = None;
    int32_t width = 0;
    int32_t height = 0;
};

// Kind None for a missing, unreadable, too short or unknown file, a broken JPEG marker chain, or a
// size outside the 32-bit signed range. A bottom-up or top-down BMP both report the row count as
// a positive height.
ImageSize getImageSize(const std::string& path);

} // namespace publish
