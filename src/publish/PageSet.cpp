/*
 * Bundles one multi-page publication: a GenrePageBuilder made from the given settings, the
 * BasePage.html text handed to it for each genre page, and the database for the link map. Each
 * call rebuilds its page text.
 */
#include "publish/PageSet.h"

#include "publish/FtpSession.h"
#include "publish/LinkMap.h"

namespace publish {

MultiPageSet::MultiPageSet(core::Database& db, std::string folder, std::string bannerFolderName,
                           MultiPageOptions options, UpdateStamp stamp, std::string base)
    : m_db(db),
      m_builder(db, std::move(folder), std::move(bannerFolderName), std::move(options), std::move(stamp)),
      m_base(std::move(base)) {}

// Genres are checked in their published order, and the first name that isPlainRemoteName rejects
// is returned.
std::optional<std::string> MultiPageSet::unsafeFileName() const {
    for (const auto& g : genres())
        if (!isPlainRemoteName(g.fileName())) return g.fileName();
    return std::nullopt;
}

std::string MultiPageSet::genrePage(const GenreRecord& g) {
    return m_builder.buildGenrePage(m_base, g.genreId, g.genreName, g.fileName());
}

std::string MultiPageSet::linkMap() {
    return buildLinkMap(m_db);
}

} // namespace publish
