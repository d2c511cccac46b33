/*
 * Reads, checks and saves the site capture's settings, and derives its sizes, address, thumbnail
 * file and list layout. Settings stay text as typed; whole() and the numeric helpers judge them
 * only when a rule needs a number, and each correction returns a text to put back in its box.
 * Loading falls back to CaptureSettings' defaults for empty keys, so a value that saving trimmed
 * to nothing comes back as its default.
 */
#include "capture/CaptureRules.h"

#include "core/IniFile.h"
#include "core/Numeric.h"

#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace capture {

namespace {
constexpr const char* kSection = "SiteCapture_Section";

// Size 10 keeps at most 9 characters; an empty or missing key gives the fallback.
std::string readCut(const std::string& ini, const char* key, const std::string& fallback) {
    std::string v = core::readSetting(ini, kSection, key, 10); // at most 9 characters
    return v.empty() ? fallback : v;
}

// Only whole numbers within ±1e9 pass, so the cast to long cannot overflow; "2.5" and "abc" give
// nullopt.
std::optional<long> whole(const std::string& s) {
    auto v = core::numericValue(s);
    if (!v || *v != std::floor(*v) || std::fabs(*v) > 1e9) return std::nullopt;
    return static_cast<long>(*v);
}
} // namespace

CaptureSettings loadCaptureSettings(const std::string& ini) {
    CaptureSettings d, s;
    s.captureWidth = readCut(ini, "txtCSize0", d.captureWidth);
    s.captureHeight = readCut(ini, "txtCSize1", d.captureHeight);
    s.browserWidth = readCut(ini, "txtRSize0", d.browserWidth);
    s.browserHeight = readCut(ini, "txtRSize1", d.browserHeight);
    s.quality = readCut(ini, "txtCjpg", d.quality);
    s.imageAge = readCut(ini, "txtImageAge", d.imageAge);
    return s;
}

void saveCaptureSettings(const std::string& ini, const CaptureSettings& s) {
    const std::pair<const char*, const std::string*> keys[] = {
        {"txtCSize0", &s.captureWidth}, {"txtCSize1", &s.captureHeight}, {"txtRSize0", &s.browserWidth},
        {"txtRSize1", &s.browserHeight}, {"txtCjpg", &s.quality},         {"txtImageAge", &s.imageAge}};
    for (const auto& [key, value] : keys) {
        std::string v = *value;
        // Only spaces are trimmed: "  80 " is stored as "80", and all spaces as an empty value.
        size_t b = v.find_first_not_of(' '), e = v.find_last_not_of(' ');
        core::writeSetting(ini, kSection, key, b == std::string::npos ? std::string() : v.substr(b, e - b + 1));
    }
}

// The text is returned as given when valid: "150", "0" or "x" become "80".
std::string correctedQuality(const std::string& quality) {
    auto q = whole(quality);
    return (q && *q >= 1 && *q <= 100) ? quality : "80";
}

// Only the first failing box is reported; the caller corrects it and asks again. Text that is not
// a number gets that box's default, and zero or a negative number gets "100".
std::optional<SizeCorrection> sizeCorrection(const CaptureSettings& s) {
    const struct {
        SizeCorrection::Box box;
        const std::string& text;
        const char* fallback;
    } boxes[] = {{SizeCorrection::BrowserWidth, s.browserWidth, "800"},
                 {SizeCorrection::BrowserHeight, s.browserHeight, "600"},
                 {SizeCorrection::CaptureWidth, s.captureWidth, "120"}};
    for (const auto& b : boxes) {
        // Judged as the whole number the layout will use: 0.4 pixels is zero.
        auto v = core::numericToInt32(b.text);
        if (!v) return SizeCorrection{b.box, b.fallback};
        if (*v <= 0) return SizeCorrection{b.box, "100"};
    }
    return std::nullopt;
}

// nearbyint follows the default round-to-nearest-even mode: 120 × 600 ÷ 800 gives 90, and 1 × 1 ÷
// 2 = 0.5 gives 0.
long captureHeight(long captureWidth, long browserWidth, long browserHeight) {
    return static_cast<long>(std::nearbyint(double(captureWidth) * double(browserHeight) / double(browserWidth)));
}

std::optional<QUrl> captureAddress(const QString& text) {
    // fromUserInput turns "example.com" into an http address; the host check then rejects file:
    // addresses, which have none.
    const QUrl url = QUrl::fromUserInput(text.trimmed());
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https") return std::nullopt;
    return url;
}

std::string thumbnailName(long long linkId) { return "kr_sc/krsc" + std::to_string(linkId) + ".jpg"; }

QImage scaleCapture(const QImage& capture, int width, int height) {
    if (capture.isNull() || width <= 0 || height <= 0) return {};
    return capture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool writeJpeg(const QImage& image, const std::string& path, int quality) {
    if (image.isNull()) return false;
    QImageWriter writer(QString::fromStdString(path), "jpeg");
    writer.setQuality(std::clamp(quality, 0, 100));
    // Converted to RGB32 first, so images with alpha or other formats reach the JPEG writer in a
    // form it takes.
    return writer.write(image.convertToFormat(QImage::Format_RGB32));
}

std::string correctedImageAge(const std::string& days) {
    auto d = whole(days);
    return (d && *d > 0) ? days : "30";
}

bool capturedRecently(const QDate& captured, const QDate& today, int days) {
    // daysTo is negative for a future date, so it counts as recent; with days 30, 29 days ago is
    // recent and 30 is not.
    return captured.isValid() && captured.daysTo(today) < days;
}

std::array<int, kListColumns> listColumnWidths(int listWidth) {
    // The widths are the list's own, in twips (15 to a pixel); 400 twips are kept for its frame
    // and scroll bar.
    constexpr int kTwips = 15;
    constexpr int kWidestWidget = 16777215; // Qt's limit keeps the sums below within an int
    constexpr std::array<int, kListColumns> twips = {700, 1000, 1800, 0, 500, 500, 500, 0, 0, 0};
    constexpr int fixed = 700 + 1000 + 1800 + 500 * 3;
    // A 600-pixel list has 9000 twips: minus 5000 fixed and 400 leaves 3600, giving 144 pixels to
    // column 3 and 96 to column 9.
    const int freeTwips = std::max(0, std::clamp(listWidth, 0, kWidestWidget) * kTwips - fixed - 400);
    std::array<int, kListColumns> widths{};
    for (int c = 0; c < kListColumns; ++c) widths[static_cast<size_t>(c)] = twips[static_cast<size_t>(c)] / kTwips;
    widths[3] = freeTwips * 6 / 10 / kTwips;
    widths[9] = freeTwips * 4 / 10 / kTwips;
    return widths;
}

} // namespace capture
