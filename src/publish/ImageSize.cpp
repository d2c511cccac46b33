/*
 * Reads the pixel width and height of a BMP, GIF, JPEG or PNG file straight from its header bytes.
 * getImageSize reads the first four bytes to pick the format by its signature, then the matching
 * reader reopens the file and reads only as much as that header needs. JPEG is the exception: it
 * is read whole so its marker chain can be walked. Every reader passes its numbers through sized,
 * so any failure or out-of-range value comes back as a default ImageSize of kind None.
 */
#include "publish/ImageSize.h"

#include <cstdio>
#include <limits>
#include <string_view>
#include <vector>

namespace publish {
namespace {

// Reads at most limit bytes from the start of the file (0: the whole file).
bool readHead(const std::string& path, size_t limit, std::vector<unsigned char>& out) {
    // Reading goes on in 64 KiB blocks until the limit is reached, so more than limit bytes may be
    // read; the resize below cuts the result back. A file shorter than the limit still succeeds
    // with fewer bytes, so each caller checks the size itself.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    unsigned char buf[65536];
    size_t n;
    while ((limit == 0 || out.size() < limit) && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    bool bad = std::ferror(f);
    std::fclose(f);
    if (limit != 0 && out.size() > limit) out.resize(limit);
    return !bad;
}

uint32_t le(const std::vector<unsigned char>& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | b[at + i];
    return v;
}

uint32_t be(const std::vector<unsigned char>& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | b[at + i];
    return v;
}

bool startsWith(const std::vector<unsigned char>& b, std::string_view sig) {
    if (b.size() < sig.size()) return false;
    for (size_t i = 0; i < sig.size(); ++i)
        if (b[i] != static_cast<unsigned char>(sig[i])) return false;
    return true;
}

ImageSize sized(int32_t kind, int64_t w, int64_t h) {
    constexpr int64_t max = std::numeric_limits<int32_t>::max();
    if (w < 0 || h < 0 || w > max || h > max) return {};
    return {kind, static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

ImageSize readBmp(const std::string& path) {
    std::vector<unsigned char> b;
    if (!readHead(path, 54, b) || !startsWith(b, "BM") || b.size() < 26) return {};
    // A negative height marks a top-down bitmap; its rows are as many as the absolute value.
    int64_t h = static_cast<int32_t>(le(b, 22, 4));
    return sized(ImageSize::Bmp, le(b, 18, 4), h < 0 ? -h : h);
}

ImageSize readGif(const std::string& path) {
    std::vector<unsigned char> b;
    if (!readHead(path, 13, b) || !startsWith(b, "GIF") || b.size() < 10) return {};
    return sized(ImageSize::Gif, le(b, 6, 2), le(b, 8, 2));
}

ImageSize readPng(const std::string& path) {
    std::vector<unsigned char> b;
    if (!readHead(path, 29, b) || !startsWith(b, "\x89PNG") || b.size() < 24) return {};
    return sized(ImageSize::Png, be(b, 16, 4), be(b, 20, 4));
}

ImageSize readJpeg(const std::string& path) {
    std::vector<unsigned char> b;
    if (!readHead(path, 0, b) || !startsWith(b, "\xFF\xD8")) return {};
    size_t pos = 2;
    // Each segment starts with 0xFF and a marker byte, then a two-byte big-endian length that
    // counts itself but not the marker, so the next segment starts at pos + 2 + length. Markers
    // C0–C3 and C9–CB are start-of-frame segments, whose header holds the height at pos+5 and the
    // width at pos+7. Any byte other than 0xFF where a segment should start ends the walk with
    // kind None.
    while (b.size() >= 4 && pos < b.size() - 4 && b[pos] == 0xFF) {
        unsigned char m = b[pos + 1];
        if (m == 0xC0 || m == 0xC1 || m == 0xC2 || m == 0xC3 || m == 0xC9 || m == 0xCA || m == 0xCB) {
            if (pos + 9 > b.size()) return {}; // the frame header is cut off
            return sized(ImageSize::Jpeg, be(b, pos + 7, 2), be(b, pos + 5, 2));
        }
        pos += 2 + be(b, pos + 2, 2);
    }
    return {};
}

} // namespace

ImageSize getImageSize(const std::string& path) {
    std::vector<unsigned char> head;
    if (!readHead(path, 4, head) || head.size() <= 1) return {};
    if (startsWith(head, "BM")) return readBmp(path);
    if (startsWith(head, "GIF")) return readGif(path);
    if (startsWith(head, "\xFF\xD8")) return readJpeg(path);
    if (startsWith(head, "\x89PNG")) return readPng(path);
    return {};
}

} // namespace publish
