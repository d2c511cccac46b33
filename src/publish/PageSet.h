#pragma once
// The pages of one multi-page publication, in the order they are sent: every published genre page,
// then the link map. The upload run and korvane-cli both write exactly these texts.
#include "core/Database.h"
#include "publish/GenrePage.h"

#include <optional>
#include <string>
#include <vector>

namespace publish {

class MultiPageSet {
  public:
    // base: the text of BasePage.html as readBaseFile gives it.
    MultiPageSet(core::Database& db, std::string folder, std::string bannerFolderName,
                 MultiPageOptions options, UpdateStamp stamp, std::string base);

    const std::vector<GenreRecord>& genres() const { return m_builder.genres(); }
    // The first page file name that is not a plain name of one folder (a HtmlName holding "/" or
    // ".."), which would be written or sent outside the target folder; nullopt when all are plain.
    std::optional<std::string> unsafeFileName() const;

    std::string genrePage(const GenreRecord& g);
    std::string linkMap();
    // makeGenreList may have replaced an invalid selected-genre colour; the window shows it.
    const MultiPageOptions& options() const { return m_builder.options(); }

  private:
    core::Database& m_db;
    GenrePageBuilder m_builder;
    std::string m_base;
};

} // namespace publish
