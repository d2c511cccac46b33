#pragma once
// What the site editor validates, stores and says: the save rules, the duplicate-URL check and
// the reading of pasted exchange data. The editor window and the check browser's site panel both
// call these; neither holds a rule of its own.
#include "core/Database.h"
#include "core/ModeContext.h"
#include "sites/SiteRecord.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sites {

// A box for the window to show. Line breaks in text are "\n"; an empty title means the
// program's title.
struct SiteNotice {
    enum class Icon { None, Information, Warning, Error } icon = Icon::None;
    std::string title;
    std::string text;
};

// The editor's fields as typed.
struct SiteForm {
    std::string siteName;
    std::string siteUrl;
    std::string linkRef;
    std::string bannerUrl;
    std::string comment; // ignored in the one-page link collection
    std::string sortText;
    std::string linkText;
    std::optional<std::string> genreEntry; // nullopt when no genre is selected
    bool view = false;
    bool sinsei = false;
    bool checked = false;
};

// The first failing input check, in the order the user is told about them.
std::optional<SiteNotice> validateSiteForm(const SiteForm& form);

// Every "%7E" and "%7e" becomes "~".
std::string replaceTildeEscapes(std::string_view url);

// The duplicate rule of a save: nullopt when the save may go on. "none" is never a duplicate.
std::optional<SiteNotice> duplicateRuleOnSave(const std::vector<UrlMatch>& matches, int linkId,
                                              const std::string& url);

// The duplicate-check button: the precondition warning, or the report of what was found.
std::optional<SiteNotice> duplicateCheckRefusal(const std::string& url);
SiteNotice duplicateCheckReport(const std::vector<UrlMatch>& matches, int linkId, const std::string& url);

// The row an editor's record stands for. Other windows and programs store sites while the editor
// is open (a web import takes the free IDs), so a new record owns no row until it is saved and
// takes its ID then, and a loaded record writes only over its own row as it was shown.
struct EditedSite {
    int shownId = 0;                  // the ID the editor shows
    std::optional<SiteRecord> loaded; // the row as shown; nullopt for a new record

    static EditedSite fresh(int id) { return {id, std::nullopt}; }
    static EditedSite of(const SiteRecord& r) { return {r.linkId, r}; }
    bool isNew() const { return !loaded; }
    // The ID the duplicate rules take as this record's own: none for a new record, whose shown ID
    // another site may hold by now.
    int ownId() const;
};

// Whether the editor's loaded row is still stored as it was shown; the link text (which the checks
// write meanwhile) and the request time do not count. False for a new record.
bool stillTheLoadedRow(core::Database& db, const core::ModeContext& mode, const EditedSite& site);

struct SaveOutcome {
    bool saved = false;
    std::optional<SiteNotice> refusal; // set when not saved
    // The loaded row was deleted or changed since it was shown: refusal is then the Yes/No question
    // whether to store the record as a new one (site.loaded reset, then save again).
    bool rowGone = false;
};

// The whole save of the editor's record: validation, the "%7E" replacement (written back into
// form.siteUrl and form.linkRef even when the save is then refused, so the window shows it), the
// duplicate rule and the insert or update with the request-time rules. A new record is stored
// under its shown ID while that is free, else under the next free one (its sort number follows
// when it still is the shown ID); a loaded record only over its row as loaded. On success site
// holds the stored row. nowIso is the time stored as SinseiDateTime when a request is recorded.
SaveOutcome saveSiteForm(core::Database& db, const core::ModeContext& mode, EditedSite& site, SiteForm& form,
                         const std::string& nowIso);
// The question of a save whose loaded row linkId was deleted or changed meanwhile (Yes/No).
SiteNotice rowGoneQuestion(int linkId);

// The record as the editor shows it: the sort box shows the stored number, empty when none.
std::string sortText(const SiteRecord& r);

// ---- exchange data pasted from the clipboard ----

struct PastedSite {
    std::string siteName; // SN
    std::string siteUrl;  // SU
    std::string linkRef;  // LU
    std::string comment;  // CO
    bool empty() const { return siteName.empty() && siteUrl.empty() && linkRef.empty() && comment.empty(); }
};
PastedSite readPastedSite(std::string_view clipboardText);

SiteNotice pasteNothingCopied();
SiteNotice pasteOverwriteQuestion(int shownId); // OK/Cancel
SiteNotice pasteReplaceQuestion(std::string_view label, std::string_view current,
                                std::string_view value); // Yes/No
SiteNotice pasteDone();

// ---- closing ----
SiteNotice closeWhileProbing();
SiteNotice closeWithUnsavedChanges(); // Yes/No

} // namespace sites
