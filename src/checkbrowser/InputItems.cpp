/*
 * Keeps the check browser's twelve input items and its search URL in the browser section of an ini
 * file, and works out what each one-click button puts on the clipboard. Stored items are laid over
 * the design texts: line breaks are kept as a marker so each value stays on one line, and an empty
 * stored value leaves the design text. oneClickText returns the item text directly for most
 * buttons. For the link page button and the two letter buttons it first checks that the panel is
 * saved and its genre exists, then builds a link URL or fills a request letter template.
 */
#include "checkbrowser/InputItems.h"

#include "checkbrowser/RequestTemplates.h"
#include "core/IniFile.h"
#include "core/TextCodec.h"
#include "sites/SiteListing.h"

namespace checkbrowser {
namespace {

// What each box shows until the user stores a value of their own.
const std::array<const char*, kInputItemCount> kDesignTexts = {
    "リンクの申込みをする自分のサイト名",
    "http://　↑のTOPページURL",
    "http://リンク集のURL（/まで）",
    "名前",
    "100文字以内専用の紹介文\n",
    "50文字以内専用の紹介文\n",
    "30文字以内専用の紹介文\n",
    "info@example.jp",
    "http://バナー画像",
    "キーワード",
    "pass",
    "相互リンクのお願い",
};

// Stands for a line break inside an ini value, since one setting holds one line.
constexpr const char* kLineBreakMarker = "[LMBR]";

} // namespace

InputItems designInputItems() {
    InputItems items;
    for (int k = 0; k < kInputItemCount; ++k)
        items[k] = kDesignTexts[k];
    return items;
}

// CRLF becomes LF first so that each break gives exactly one marker; the text is then passed
// through core::trimSpaces. Example: "a\r\nb" is stored as "a[LMBR]b".
std::string encodeInputItem(const QString& text) {
    QString t = text;
    t.replace("\r\n", "\n");
    std::string s = core::trimSpaces(t.toStdString());
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += kLineBreakMarker;
        else
            out += c;
    }
    return out;
}

// A value that is empty after trimming counts as not stored, so the caller keeps the design text;
// the marker turns back into LF, not CRLF.
std::optional<QString> decodeInputItem(const std::string& stored) {
    std::string s = core::trimSpaces(stored);
    if (s.empty()) return std::nullopt;
    QString t = QString::fromStdString(s);
    t.replace(kLineBreakMarker, "\n");
    return t;
}

std::string inputItemKey(int k) {
    return "txtInputData[" + std::to_string(k) + "]";
}

// Starts from the design texts and replaces only the items with a stored value; fromFile, when
// given, records for each item whether it came from the file.
InputItems readInputItems(const std::string& iniPath, std::array<bool, kInputItemCount>* fromFile) {
    InputItems items = designInputItems();
    for (int k = 0; k < kInputItemCount; ++k) {
        auto v = decodeInputItem(core::readSetting(iniPath, kBrowserSection, inputItemKey(k), 512));
        if (v) items[k] = *v;
        if (fromFile) (*fromFile)[k] = v.has_value();
    }
    return items;
}

void writeInputItems(const std::string& iniPath, const InputItems& items) {
    for (int k = 0; k < kInputItemCount; ++k)
        core::writeSetting(iniPath, kBrowserSection, inputItemKey(k), encodeInputItem(items[k]));
}

// Reading and writing both use the key spelled "SerchURL"; the two must keep the same spelling or
// stored values are no longer found.
QString readSearchUrl(const std::string& iniPath) {
    const std::string v = core::trimSpaces(core::readSetting(iniPath, kBrowserSection, "SerchURL", 512));
    return v.empty() ? QString(kSearchUrlDesignText) : QString::fromStdString(v);
}

void writeSearchUrl(const std::string& iniPath, const QString& url) {
    core::writeSetting(iniPath, kBrowserSection, "SerchURL", core::trimSpaces(url.toStdString()));
}

QString itemLengthText(const QString& text) {
    return QString::number(characterCount(text)) + "文字";
}

// An absent or unparseable entry leaves id at -1, which the count query checks like any other id;
// names are loaded only for a genre that has at least one row in the mode's genre table.
std::optional<sites::GenreNames> selectedGenre(core::Database& db, const core::ModeContext& mode,
                                               const std::optional<std::string>& genreEntry) {
    long long id = -1;
    if (genreEntry)
        if (auto g = sites::genreIdOfEntry(*genreEntry)) id = *g;
    auto st = db.prepare("SELECT COUNT(*) FROM " + mode.genreTable + " WHERE GenreID = ?1");
    st.bind(1, id);
    if (!st.step() || st.integer(0) == 0) return std::nullopt;
    return sites::loadGenreNames(db, mode, id);
}

sites::SiteNotice editingRefusal() {
    return {sites::SiteNotice::Icon::Information, "編集中は利用できません。",
            "サイトデータが編集中です。\nこのボタンを利用するには、サイトデータを保存してください。"};
}

sites::SiteNotice noGenreRefusal() {
    return {sites::SiteNotice::Icon::Warning, "利用できません。", "ジャンルが適切に選択されていません。"};
}

// Button 12 gives empty text, and items 0 to 11 other than 2 copy the item text. Button 2 and the
// two letter buttons need a saved panel, then an existing genre, in that order: an edited panel
// gives the editing refusal even when no genre is chosen. Any other number gives empty text and no
// refusal.
OneClickText oneClickText(int k, const InputItems& items, const PanelState& panel, core::Database& db,
                          const core::ModeContext& mode, const std::string& folder) {
    OneClickText out;
    if (k == kSkipButton) return out;
    if (k >= 0 && k < kInputItemCount && k != 2) {
        out.text = items[k];
        return out;
    }
    if (k != 2 && k != kMailMessageButton && k != kBbsMessageButton) return out;
    if (panel.edited) {
        out.refusal = editingRefusal();
        return out;
    }
    auto genre = selectedGenre(db, mode, panel.genreEntry);
    if (!genre) {
        out.refusal = noGenreRefusal();
        return out;
    }
    if (k == 2) {
        out.text = items[2] + QString::fromStdString(genre->htmlName) + ".html";
        return out;
    }
    const long long genreId = *sites::genreIdOfEntry(*panel.genreEntry);
    out.text = fillRequestLetter(db, mode, folder,
                                 k == kMailMessageButton ? RequestTemplate::Mail : RequestTemplate::Bbs,
                                 panel.siteName, panel.siteUrl, genreId, panel.siteId);
    return out;
}

} // namespace checkbrowser
