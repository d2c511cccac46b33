#pragma once
// The one-page link collection: BasePage_top.html with one block per genre, each block expanded
// from a template in the [[...]] language over the genre's visible sites.
#include "core/Database.h"
#include "publish/PageOptions.h"
#include "publish/PageText.h"
#include "publish/Records.h"

#include <string>
#include <string_view>
#include <vector>

namespace publish {

// Built-in block templates of the output modes 0..3; mode 4 falls back to kOriginalFallback.
extern const char* const kBlockTemplates[4];
extern const char* const kOriginalFallback;
// What the template box shows for a genre without a stored template of its own.
extern const char* const kOriginalBoxDefault;

// The credit entry: the first site entry of the page shows the maker instead of a site.
struct CreditFlag {
    bool pending = true;
};

// The genre's sites as the template walks them: the current record moves only forward.
struct SiteCursor {
    const std::vector<SiteRecord>* sites = nullptr;
    size_t pos = 0;
    bool remains() const { return sites && pos < sites->size(); }
    const SiteRecord& current() const { return (*sites)[pos]; }
};

// Limits that keep any template finite. Nested counted loops multiply (50 to the power of the
// depth), so one block may write at most maxOutput bytes, take at most maxSteps steps (a tag
// handled or a loop repetition) and nest loops and filler blocks at most maxDepth deep. A step
// may read a whole loop body again (finding its closing tag, its filler block), so the bytes read
// and written are counted as well: at most maxWork of them. Beyond a limit the block keeps what
// it wrote so far and ends with a red error; the page is still built.
struct ExpandLimits {
    size_t maxOutput = 8 * 1024 * 1024;
    size_t maxSteps = 2'000'000;
    int maxDepth = 20;
    size_t maxWork = 64 * 1024 * 1024;
};

// What one expansion cost: steps taken and bytes read or written.
struct ExpandStats {
    size_t steps = 0;
    size_t work = 0;
};

// How one site entry is written: what [[SiteName]] and [[SiteBanner]] give.
class TopFieldWriter {
  public:
    virtual ~TopFieldWriter() = default;
    virtual std::string siteName(const SiteRecord& s) const = 0;
    virtual std::string siteBanner(const SiteRecord& s) const = 0;
};

// Expands one template. The lower-cased text is searched; the original is copied.
std::string expandTemplate(CreditFlag& credit, SiteCursor& records, std::string_view text,
                           const TopFieldWriter& fields, const ExpandLimits& limits = {},
                           ExpandStats* stats = nullptr);

// Position of the closing tag matching an opener of kind ("loop" or "loopnodata") whose "]]" is
// at position p of the lower-cased text; npos when there is none.
size_t findClosingTag(std::string_view lower, std::string_view kind, size_t p);

// A site name longer than twice the limit in Shift_JIS bytes becomes its first `limit` characters
// and the tail. A negative limit counts as 0.
std::string shortenSiteName(std::string_view name, int limit, std::string_view tail);

struct BuildMessage {
    std::string title;
    std::string text; // lines separated by "\n"
};

struct TopPageResult {
    std::string page;                    // empty when the page could not be built
    std::optional<BuildMessage> message; // set when the failure is told to the user
};

class TopPageBuilder : public TopFieldWriter {
  public:
    TopPageBuilder(core::Database& db, std::string folder, std::string iniPath, std::string bannerFolderName,
                   OnePageOptions options, UpdateStamp stamp, ExpandLimits limits = {});

    const std::vector<GenreRecord>& genres() const { return m_genres; }

    TopPageResult buildTopPage();
    std::string renderGenreBlock(CreditFlag& credit, int genreId);
    std::string makeTopBannerTag(const SiteRecord& s) const;

    std::string siteName(const SiteRecord& s) const override;
    std::string siteBanner(const SiteRecord& s) const override { return makeTopBannerTag(s); }

  private:
    core::Database& m_db;
    std::string m_folder;
    std::string m_ini;
    std::string m_bannerFolderName;
    OnePageOptions m_opt;
    UpdateStamp m_stamp;
    ExpandLimits m_limits;
    std::vector<GenreRecord> m_genres;
    int m_nameLimit = 15;
    std::string m_tail;
    bool m_sizeFlag = false;
};

} // namespace publish
