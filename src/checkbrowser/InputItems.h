#pragma once
// The twelve input items of the check browser (the facts a link request asks for again and
// again), how they are kept in data.ini, and what each one-click button puts on the clipboard.
#include "core/Database.h"
#include "core/ModeContext.h"
#include "sites/SiteEditRules.h"

#include <QString>

#include <array>
#include <optional>
#include <string>

namespace checkbrowser {

// Item k is txtInputData(k) and one-click button cmdDataInput(k); the captions, boxes and buttons
// are the check browser's form.
constexpr int kInputItemCount = 12;
constexpr int kSkipButton = 12;
constexpr int kMailMessageButton = 20;
constexpr int kBbsMessageButton = 21;

using InputItems = std::array<QString, kInputItemCount>;

InputItems designInputItems();

// The stored form of an item: trimmed, each line break written as "[LMBR]".
std::string encodeInputItem(const QString& text);
// Back from the stored form; nullopt when the stored value is empty (the design text stays).
std::optional<QString> decodeInputItem(const std::string& stored);

// "txtInputData[3]"
std::string inputItemKey(int k);
constexpr const char* kBrowserSection = "VorlickBrw_Section";

// Reads the items of data.ini over the design texts; `fromFile` tells which ones were stored.
InputItems readInputItems(const std::string& iniPath, std::array<bool, kInputItemCount>* fromFile = nullptr);
void writeInputItems(const std::string& iniPath, const InputItems& items);

// The search URL of the link overlay: the stored value, or the box's design text.
constexpr const char* kSearchUrlDesignText = "http://サイトURL";
QString readSearchUrl(const std::string& iniPath);
void writeSearchUrl(const std::string& iniPath, const QString& url);

// Counter under an introduction item: "37文字".
QString itemLengthText(const QString& text);

// What the panel shows of the record being edited, as the one-click buttons need it.
struct PanelState {
    bool edited = false;
    std::optional<std::string> genreEntry; // nullopt when no genre is selected
    QString siteName;
    QString siteUrl;
    int siteId = 0;
};

// The genre of a panel entry when it exists in the genre table: its names, else nullopt.
std::optional<sites::GenreNames> selectedGenre(core::Database& db, const core::ModeContext& mode,
                                               const std::optional<std::string>& genreEntry);

sites::SiteNotice editingRefusal(); // unsaved panel edits
sites::SiteNotice noGenreRefusal(); // no genre, or one that does not exist

struct OneClickText {
    std::optional<sites::SiteNotice> refusal; // set: show it, nothing goes to the clipboard
    QString text;
};
// The text that one-click button k (0 … 12, 20, 21) puts on the clipboard.
OneClickText oneClickText(int k, const InputItems& items, const PanelState& panel, core::Database& db,
                          const core::ModeContext& mode, const std::string& folder);

} // namespace checkbrowser
