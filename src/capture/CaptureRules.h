#pragma once
// Rules of the site capture: its settings, the sizes, the capture marks and the thumbnails.
#include "core/ModeContext.h"

#include <QDate>
#include <QImage>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>
#include <string>

namespace capture {

struct CaptureSettings {
    std::string captureWidth = "120", captureHeight = "120", browserWidth = "800", browserHeight = "600",
                quality = "80", imageAge = "30";
};
CaptureSettings loadCaptureSettings(const std::string& iniPath);
void saveCaptureSettings(const std::string& iniPath, const CaptureSettings& s);

// A quality that is not a whole number from 1 to 100 becomes "80".
std::string correctedQuality(const std::string& quality);

// One step of the layout check: the first box that needs a correction and its new text, in the
// order browser width, browser height, capture width; nullopt when all three are usable.
struct SizeCorrection {
    enum Box { BrowserWidth, BrowserHeight, CaptureWidth } box;
    std::string value;
};
std::optional<SizeCorrection> sizeCorrection(const CaptureSettings& s);

// Capture height = capture width × browser height ÷ browser width, halves to even.
long captureHeight(long captureWidth, long browserWidth, long browserHeight);

// The address a page is captured from. Site addresses may come from other people's exchange
// files, so only web pages are opened: nullopt for file:, javascript: and anything else.
std::optional<QUrl> captureAddress(const QString& text);

// kr_sc/krsc<LinkID>.jpg
std::string thumbnailName(long long linkId);

// Scales a capture to exactly the thumbnail size (smoothly) and writes it as JPEG with the quality
// (above 100 taken as 100). False when the image is empty or the file cannot be written.
QImage scaleCapture(const QImage& capture, int width, int height);
bool writeJpeg(const QImage& image, const std::string& path, int quality);

// The age filter takes the mark off the rows captured recently: fewer than `days` calendar days
// before today (a date after today included, a clock may have been wrong). A row captured `days`
// or more days ago keeps it. A days text that is not a positive number becomes "30".
std::string correctedImageAge(const std::string& days);
bool capturedRecently(const QDate& captured, const QDate& today, int days);

// The site list's columns in pixels for a list `listWidth` pixels wide: fixed widths, and the site
// name (6 parts) and the link text (4 parts) sharing what is left. The list's URL columns are hidden.
constexpr int kListColumns = 10;
std::array<int, kListColumns> listColumnWidths(int listWidth);
constexpr bool isHiddenListColumn(int column) { return column == 7 || column == 8; }

} // namespace capture
