#pragma once
// The fields of one site record, as the site editor and the check browser's site panel both show
// them, and what the two do alike with them: read the form, check the address for duplicates,
// paste exchange data, fill request letters, colour the ticked boxes.
#include "core/Database.h"
#include "gui/Prompter.h"
#include "sites/SiteEditRules.h"
#include "sites/SiteRecord.h"

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace gui {

struct SiteFields {
    QLabel* lblSiteId = nullptr;
    std::array<QLineEdit*, 6> line{}; // txtSiteData(0..3) and (5); index 4 is the comment box
    QPlainTextEdit* comment = nullptr;
    QComboBox* genre = nullptr;
    std::array<QCheckBox*, 3> checks{};
    QLineEdit* linkText = nullptr;
    QLabel* commentCount = nullptr; // lblCommentCnt

    // Makes the widgets with their names (the text boxes select all on entry); edited is called for
    // every edit of a text, the comment or the genre (ticking a state box is no edit). The caller
    // lays them out.
    static SiteFields create(const std::function<void()>& edited);

    // In the one-page collection the comment box is locked with "使用しません。" (it has no comments).
    void applyModeRules() const;
    sites::SiteForm read() const;
    // Empties the fields for a new record with that ID (ID and sort number).
    void clearForNew(int id) const;
    // Shows a stored record; the genre entry whose ID equals its genre is selected, if any.
    void show(int id, const sites::SiteRecord& r) const;
    void recolourChecks() const;
    // Stores the record with the save rules; the ID, sort and address boxes show what was stored.
    // When the loaded row has gone meanwhile the user may store the record as a new one. False
    // (after the refusal box) when the record was not stored.
    bool save(core::Database* db, sites::EditedSite& site) const;
    void checkRepetition(core::Database* db, const sites::EditedSite& site) const;
    // Returns true when a value was put into a box.
    bool pasteExchangeData(core::Database* db, const sites::EditedSite& site) const;
    void fillRequest(core::Database* db, int siteId, int buttonIndex) const;
};

// A rule's box through the prompt seam.
Answer showSiteNotice(const sites::SiteNotice& n, Buttons buttons = Buttons::Ok);

// Runs a database step; an engine error stops it with a message instead of ending the program.
void guardedDbStep(const std::function<void()>& step);

} // namespace gui
