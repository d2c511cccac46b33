/*
 * Fills one genre page from a base template. A constructor picks a site pattern and a genre
 * pattern from the options and loads the published genres once. buildGenrePage then replaces the
 * stamp, title, genre list and site list placeholders. A site pattern is split into a header, a
 * footer and a body that is repeated once per visible site, in one column or two. Banner tags look
 * files up in the banner folder; its listing is cached on first use.
 */
#include "publish/GenrePage.h"

#include "core/Pattern.h"
#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "publish/ImageSize.h"

#include <filesystem>

namespace publish {

// Chosen by siteView 0 to 4. Text between [++Header++] and [++/Header++], and between the footer
// markers, is written once around the list; the rest is repeated per site.
const char* const kSitePatterns[5] = {
    "<DL><dT><a href=\"[++SiteURL++]\" target=\"_blank\">[++SiteName++]</a><dD>[++SiteComment++]</DL>",
    "[++Header++]<OL>[++/Header++][++Footer++]</oL>[++/Footer++]<LI><a href=\"[++SiteURL++]\" "
    "target=\"_blank\">[++SiteName++]</a><BR>[++SiteComment++]<br><bR><Br>",
    "[++Header++]<Hr>[++/Header++]<a href=\"[++SiteURL++]\" target=\"_blank\">[++SiteName++]</a><BR>"
    "[++SiteComment++]<br><bR><Hr>",
    "[++Header++]<TABLE width=\"100%\" cellpadding=\"5\"><TBODY>[++/Header++][++Footer++]</TBODY></TABLE>"
    "[++/Footer++]<TR><TD width=\"100\" valign=\"top\"><a href=\"[++SiteURL++]\" target=\"_blank\">"
    "[++SiteBanner++]</a></TD><TD valign=\"top\"><a href=\"[++SiteURL++]\" "
    "target=\"_blank\">[++SiteName++]</a>"
    "<BR>[++SiteComment++]</TD></TR>",
    "[++Header++]<TABLE width=\"100%\" cellpadding=\"5\"><TBODY><tr><td colspan=\"2\"><hr></td></tr>"
    "[++/Header++][++Footer++]</TBODY></TABLE>[++/Footer++]<TR><TD width=\"100\" valign=\"top\"><a "
    "href=\"[++SiteURL++]\" target=\"_blank\">[++SiteBanner++]</a></TD><TD valign=\"top\"><a "
    "href=\"[++SiteURL++]\" target=\"_blank\">[++SiteName++]</a><BR>[++SiteComment++]</TD></TR><tr><td "
    "colspan=\"2\"><hr></td></tr>",
};

// Chosen by genreView 0 or 1; the body is repeated once for each published genre.
const char* const kGenrePatterns[2] = {
    "<nobr>[++GenreNameAndLink++]　</nobr>",
    "[++GenreNameAndLink++]<BR>",
};

GenrePageBuilder::GenrePageBuilder(core::Database& db, std::string folder, std::string bannerFolderName,
                                   MultiPageOptions options, UpdateStamp stamp)
    : m_db(db), m_folder(std::move(folder)), m_bannerFolderName(std::move(bannerFolderName)),
      m_opt(std::move(options)), m_stamp(std::move(stamp)), m_genres(publishedGenres(db)) {
    m_sitePattern = makeSitePattern();
    m_genrePattern = makeGenrePattern();
}

// siteView 5 takes the user's own pattern; any other value gives an empty pattern, so the page
// gets an empty site list.
std::string GenrePageBuilder::makeSitePattern() const {
    if (m_opt.siteView >= 0 && m_opt.siteView < 5) return kSitePatterns[m_opt.siteView];
    if (m_opt.siteView == 5) return core::trimSpaces(m_opt.siteViewOrig);
    return {};
}

std::string GenrePageBuilder::makeGenrePattern() const {
    if (m_opt.genreView == 0 || m_opt.genreView == 1) return kGenrePatterns[m_opt.genreView];
    if (m_opt.genreView == 2) return core::trimSpaces(m_opt.genreViewOrig);
    return {};
}

std::string GenrePageBuilder::makeGenreList(int genreId, const std::string& pattern) {
    if (!core::patternMatch(core::trimSpaces(m_opt.selColor), "[#]??????")) m_opt.selColor = kDefaultSelColor;
    const std::string colour = core::trimSpaces(m_opt.selColor);
    std::string out;
    for (const auto& g : m_genres) {
        std::string nameAndLink = g.genreId == genreId
                                      ? "<Font ColOr=\"" + colour + "\">" + g.genreName + "</FonT>"
                                      : "<A href=\"" + g.fileName() + "\">" + g.genreName + "</A>";
        std::string copy = replaceAll(pattern, "[++GenreNameAndLink++]", nameAndLink);
        copy = replaceAll(copy, "[++GenreName++]", g.genreName);
        out += replaceAll(copy, "[++GenreFileName++]", g.fileName());
    }
    return out;
}

// Only the first open marker and the first close after it count. If either marker is missing, that
// part stays empty and the markers stay in the body. With pattern 1, for example, the header is
// "<OL>", the footer is "</oL>" and the body starts at "<LI>".
GenrePageBuilder::Parts GenrePageBuilder::splitPattern(const std::string& pattern) {
    Parts p{{}, {}, pattern};
    auto cut = [&p](const char* open, const char* close, std::string& part) {
        size_t a = p.body.find(open);
        if (a == std::string::npos) return;
        size_t from = a + std::string_view(open).size();
        size_t b = p.body.find(close, from);
        if (b == std::string::npos) return;
        part = p.body.substr(from, b - from);
        // Removes every copy of the marked block, not only the first one.
        p.body = replaceAll(p.body, std::string(open) + part + close, "");
    };
    cut("[++Header++]", "[++/Header++]", p.header);
    cut("[++Footer++]", "[++/Footer++]", p.footer);
    return p;
}

// The folder is read only on the first call; later calls use the cached names even if they pass
// another folder.
std::string GenrePageBuilder::bannerOnDisk(const std::string& folder, const std::string& lowerName) const {
    // A downloaded banner keeps the letter case of its address ("img5.GIF"), and the collections
    // come from file systems that ignore case: names are matched without it. The folder is read
    // once per run, not once per site.
    if (!m_bannerFiles) {
        m_bannerFiles.emplace();
        // A folder that cannot be read, or an error part way through, leaves the names found so
        // far, which may be none.
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!core::fileExists(folder + name)) continue;
            // Of names that differ only in case, the lower-case one wins, else the smallest: the
            // same file on every run.
            auto [at, fresh] = m_bannerFiles->emplace(core::toLowerAscii(name), name);
            // Once a name equal to its lower-case key is stored it is kept. Otherwise a lower-case
            // or smaller name replaces it. For example, "img5.GIF" is replaced by "img5.gif", and
            // "IMG5.GIF" is kept over "img5.GIF" because upper-case letters sort first.
            if (!fresh && at->second != at->first && (name == at->first || name < at->second))
                at->second = name;
        }
    }
    auto it = m_bannerFiles->find(lowerName);
    return it == m_bannerFiles->end() ? std::string() : it->second;
}

std::string GenrePageBuilder::makeBannerTag(const SiteRecord& s) const {
    const std::string folder = core::inFolder(m_folder, m_bannerFolderName) + "/";
    std::string file;
    const std::string id = std::to_string(s.linkId);
    // The site's own banner is tried as .jpg, then .png, then .gif; the default banner is tried as
    // .jpg, .gif, then .png.
    for (const char* ext : {".jpg", ".png", ".gif"})
        if (file.empty()) file = bannerOnDisk(folder, "img" + id + ext);
    if (file.empty() && m_opt.defaultBanner)
        for (const char* ext : {".jpg", ".gif", ".png"})
            if (file.empty()) file = bannerOnDisk(folder, std::string("img_default") + ext);
    if (file.empty()) return {};

    // The Alt value stays as a placeholder; appendSite inserts the banner before it fills
    // [++SiteName++], so the alt text gets the escaped site name.
    const std::string head = "<img src=\"" + m_bannerFolderName + "/" + file + "\" Alt=\"[++SiteName++]\"";
    const std::string w = core::trimSpaces(m_opt.bannerW), h = core::trimSpaces(m_opt.bannerH);
    if (m_opt.imgHeWiMax) {
        // A box that is not a pair of positive whole numbers ("0" means no size is given), or a
        // banner whose size cannot be read, gets a tag without size: fitting into a zero box would
        // hide every banner.
        auto bw = wholeNumber(w), bh = wholeNumber(h);
        ImageSize size = getImageSize(folder + file);
        if (!bw || !bh || *bw <= 0 || *bh <= 0 || size.kind == ImageSize::None)
            return head + " border=\"0\">";
        auto [fw, fh] = fitBanner(*bw, *bh, size.width, size.height);
        return head + " width=\"" + std::to_string(fw) + "\" height=\"" + std::to_string(fh) +
               "\" border=\"0\">";
    }
    // Without fitting, the box text is copied into the tag as it stands, unless either side is
    // "0".
    if (w != "0" && h != "0") return head + " width=\"" + w + "\" height=\"" + h + "\" border=\"0\">";
    return head + " border=\"0\">";
}

void GenrePageBuilder::appendSite(std::string& out, const std::string& body, const SiteRecord& s, int order,
                                  bool& confirmed) const {
    // confirmed starts true and turns false at the first site not checked. The unconfirmed text is
    // then written once, and every later site is treated as unconfirmed.
    if (s.checked != confirmed && confirmed) {
        if (m_opt.sougoMikakunin) out += m_opt.sougoMikakuninText;
        confirmed = false;
    }
    std::string t = replaceAll(body, "[++SiteBanner++]", makeBannerTag(s));
    t = replaceAll(t, "[++SiteURL++]", s.siteUrl);
    t = replaceAll(t, "[++SiteName++]", escapeAngles(s.siteName));
    t = replaceAll(t, "[++SiteComment++]", escapeAngles(s.comment));
    t = replaceAll(t, "[++SiteOrder++]", std::to_string(order));
    // The capture is kr_sc/krsc<linkId>.jpg below the page folder; if that file does not exist the
    // placeholder becomes empty.
    if (t.find("[++SiteCapture++]") != std::string::npos) {
        const std::string capture = "kr_sc/krsc" + std::to_string(s.linkId) + ".jpg";
        t = replaceAll(t, "[++SiteCapture++]",
                       core::fileExists(core::inFolder(m_folder, capture))
                           ? "<img src=\"" + capture + "\" alt=\"\">"
                           : "");
    }
    // The link reference is written only while confirmed is still true.
    out += replaceAll(t, "[++SiteLinkRef++]", confirmed ? s.linkRef : "");
}

std::string GenrePageBuilder::makeSiteList(int genreId, const std::string& pattern) {
    Parts p = splitPattern(pattern);
    std::string list;
    bool confirmed = true;
    int k = 0;
    // Order numbers start at 1.
    for (const auto& s : visibleSites(m_db, genreId))
        appendSite(list, p.body, s, ++k, confirmed);
    return p.header + list + p.footer;
}

std::pair<std::string, std::string> GenrePageBuilder::makeSiteListPair(int genreId,
                                                                       const std::string& pattern) {
    Parts p = splitPattern(pattern);
    auto sites = visibleSites(m_db, genreId);
    const size_t n = sites.size();
    // For example, with 5 sites the left column holds 3 and the right holds 2, and the right
    // header becomes <OL start="4"> so its numbering goes on from 4. With 0 sites both columns are
    // just the header and footer.
    const size_t leftCount = (n + 1) / 2; // odd n: (n + 1) / 2; even n: n / 2
    std::string left, right;
    bool confirmed = true;
    // The confirmed flag is shared by both columns, so the unconfirmed text lands in whichever
    // column holds the first unchecked site.
    for (size_t i = 0; i < n; ++i)
        appendSite(i < leftCount ? left : right, p.body, sites[i], int(i + 1), confirmed);
    const std::string rightHeader =
        replaceAll(p.header, "<OL>", "<OL start=\"" + std::to_string(leftCount + 1) + "\">");
    return {p.header + left + p.footer, rightHeader + right + p.footer};
}

std::string GenrePageBuilder::buildGenrePage(const std::string& base, int genreId,
                                             const std::string& genreName, const std::string& fileName) {
    std::string t = applyStamp(base, m_stamp);
    t = replaceAll(t, "[++Title++]", genreName);
    t = replaceAll(t, "[++GenreList++]", makeGenreList(genreId, m_genrePattern));
    // In two-column view [++SiteList++] becomes empty; in any other view the left and right
    // placeholders become empty.
    const bool twoColumns = m_opt.view == 1;
    if (t.find("[++SiteList++]") != std::string::npos)
        t = replaceAll(t, "[++SiteList++]",
                       twoColumns ? std::string() : makeSiteList(genreId, m_sitePattern));
    if (t.find("[++SiteList_Left++]") != std::string::npos ||
        t.find("[++SiteList_Right++]") != std::string::npos) {
        std::pair<std::string, std::string> pair;
        if (twoColumns) pair = makeSiteListPair(genreId, m_sitePattern);
        t = replaceAll(t, "[++SiteList_Left++]", pair.first);
        t = replaceAll(t, "[++SiteList_Right++]", pair.second);
    }
    // The file name is replaced last, so the placeholder is filled inside the inserted title and
    // lists too.
    return replaceAll(t, "[++FileName++]", fileName);
}

} // namespace publish
