#pragma once
// Listing-request and reply letters: the three template files of each link collection, their
// placeholders, the site's rank in its genre, and the red marking of tags in the editor.
#include "core/Database.h"
#include "core/ModeContext.h"

#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace checkbrowser {

// In the order of the editor's boxes txtText(0..2).
enum class RequestTemplate { Bbs = 0, Mail = 1, Reply = 2 };

std::string templateFileName(const core::ModeContext& mode, RequestTemplate t);
// "掲示板", "メール", "掲載返事".
QString templateLabel(RequestTemplate t);

// The built-in letter a missing or empty template shows in the editor; ends with a line break.
QString sampleLetter();
// Font of the editor boxes and the sample letter.
constexpr const char* kTemplateFontFamily = "ＭＳ Ｐゴシック";
constexpr int kTemplateFontPoints = 9;

struct TemplateText {
    QString text;         // lines joined by "\n", no line break after the last one; empty when missing
    bool readable = true; // false when some bytes could not be decoded (they show as U+FFFD)
};
// Reads a template file: CP932, or UTF-8 when the bytes are valid UTF-8 (with or without BOM),
// so a file saved by another editor keeps its text.
TemplateText readTemplateFile(const std::string& path);
// Writes the text followed by one line break, CP932 with CR LF; false on failure.
bool writeTemplateFile(const std::string& path, const QString& text);
// Before replacing a file whose bytes could not all be decoded, keeps them as path + ".bak"
// (an existing backup is kept), so that nothing the user wrote is lost.
void keepUndecodableOriginal(const std::string& path);

struct TemplateValues {
    QString siteName;
    QString siteUrl;
    QString genreName;
    QString genreFileName;
    int siteRank = 1;
};
// Replaces every occurrence of the five tags, exactly and case-sensitively, in table order.
QString fillTemplate(QString text, const TemplateValues& v);

// 1-based position of siteId among the sites of genreId ordered by Sinsei, Checked, View, Sort
// (ties by LinkID); the number of those sites + 1 when siteId is not among them.
int siteRank(core::Database& db, const core::ModeContext& mode, long long genreId, int siteId);

// The whole fill of a site-editor button: template file of the mode, genre values, rank.
QString fillRequestLetter(core::Database& db, const core::ModeContext& mode, const std::string& folder,
                          RequestTemplate t, const QString& siteName, const QString& siteUrl,
                          long long genreId, int siteId);
// Number of characters (code points) of a text, as the program reports lengths.
int characterCount(const QString& text);
// "メール用データ（12文字）を、\nクリップボードに保存しました。"
QString clipboardSavedText(RequestTemplate t, const QString& filled);

// Spans (start, length) of the text to draw red: each "[++" ... "++]" pair, the span starting at
// the last "[++" before the closing mark. A "[++" without a following "++]" ends the marking.
std::vector<std::pair<int, int>> tagSpans(const QString& text);

} // namespace checkbrowser
