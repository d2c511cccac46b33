/*
 * Builds the two trees of the check browser as flat node lists in which each node names its parent
 * by index. The favourites tree comes from a depth-first scan of a folder, whose folders without
 * shortcuts are pruned afterwards. The site tree comes from one genre query and then one site
 * query per genre. shortcutFile walks a node's parent chain back up to rebuild its file path.
 */
#include "checkbrowser/SiteTrees.h"

#include "core/IniFile.h"
#include "core/Numeric.h"
#include "core/TextCodec.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace checkbrowser {
namespace fs = std::filesystem;
namespace {

// Folder keys start at 1 because "G0" is the root; shortcut keys start at 0.
struct Scan {
    std::vector<TreeNode> nodes;
    int folders = 1;
    int shortcuts = 0;
};

// A folder that cannot be opened gives an empty list. An entry whose type test fails is skipped.
// Sorting the full paths of one folder orders them by name.
std::vector<fs::path> sortedEntries(const fs::path& dir, bool directories) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    if (ec) return out;
    for (const fs::directory_entry& e : it) {
        std::error_code sec;
        if (directories) {
            // Links to folders are not followed, so a loop of links cannot recurse for ever.
            if (e.is_directory(sec) && !e.is_symlink(sec)) out.push_back(e.path());
        } else {
            const std::string name = e.path().filename().string();
            // The extension test ignores letter case, and a name that is only ".url" is left out.
            if (e.is_regular_file(sec) && name.size() > 4 &&
                core::toLowerAscii(name.substr(name.size() - 4)) == ".url")
                out.push_back(e.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Each folder's node is pushed before its contents are scanned, so its index is size() - 1 and all
// its descendants come after it.
void scanFolder(const fs::path& dir, int node, Scan& s) {
    for (const fs::path& sub : sortedEntries(dir, true)) {
        const std::string name = sub.filename().string();
        if (core::toLowerAscii(name) == "recycled") continue;
        s.nodes.push_back({"G" + std::to_string(s.folders++), name, node});
        scanFolder(sub, static_cast<int>(s.nodes.size()) - 1, s);
    }
    for (const fs::path& file : sortedEntries(dir, false)) {
        const std::string name = file.filename().string();
        // The text drops the four-character extension while file keeps the name as on disk, e.g.
        // "Home.URL" gives text "Home".
        s.nodes.push_back({"S" + std::to_string(s.shortcuts++), name.substr(0, name.size() - 4), node, name});
    }
}

} // namespace

std::string favouritesFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    std::error_code ec;
    fs::path p = fs::path(home) / "Favorites";
    if (!fs::is_directory(p, ec)) return {};
    return p.string() + "/";
}

std::vector<TreeNode> buildFavouritesTree(const std::string& folder) {
    Scan s;
    s.nodes.push_back({"G0", kFavouritesRootText, -1});
    scanFolder(fs::path(folder), 0, s);
    // Children come after their parents, so one backward walk removes empty folders and then the
    // folders that held only those.
    std::vector<bool> keep(s.nodes.size(), true);
    // Counts the direct children of every node; the root at index 0 has no parent and is skipped.
    std::vector<int> children(s.nodes.size(), 0);
    for (size_t i = 1; i < s.nodes.size(); ++i)
        ++children[s.nodes[i].parent];
    // Example: G1 holds only G2, which is empty. G2 has the higher index, so it is visited first,
    // and removing it drops G1's count to 0, so G1 goes too. Index 0 is never visited, so the root
    // stays.
    for (size_t i = s.nodes.size(); i-- > 1;)
        if (s.nodes[i].folder() && children[i] == 0) {
            keep[i] = false;
            --children[s.nodes[i].parent];
        }
    std::vector<TreeNode> out;
    std::vector<int> newIndex(s.nodes.size(), -1);
    for (size_t i = 0; i < s.nodes.size(); ++i) {
        if (!keep[i]) continue;
        TreeNode n = s.nodes[i];
        // A kept node always has a kept parent, since the parent still counts it as a child, and
        // the parent already has its new index.
        if (n.parent >= 0) n.parent = newIndex[n.parent];
        newIndex[i] = static_cast<int>(out.size());
        out.push_back(n);
    }
    return out;
}

std::string shortcutFile(const std::vector<TreeNode>& nodes, int node, const std::string& folder) {
    std::string rel = nodes.at(node).file.empty() ? nodes.at(node).text + ".url" : nodes.at(node).file;
    // The loop stops before the root, so the root's text is not part of the path: a shortcut
    // "A.url" under folder "News" gives folder + "News/A.url".
    for (int p = nodes.at(node).parent; p > 0; p = nodes.at(p).parent)
        rel = nodes.at(p).text + "/" + rel;
    return folder + rel;
}

std::string shortcutAddress(const std::string& file) {
    return core::readSetting(file, "InternetShortcut", "URL", 1024);
}

std::vector<TreeNode> buildSiteTree(core::Database& db, const core::ModeContext& mode) {
    std::vector<TreeNode> out;
    out.push_back({"G0", kSiteTreeRootText, -1});
    std::vector<std::pair<long long, int>> genres;
    {
        auto st = db.prepare("SELECT GenreID, GenreName FROM " + mode.genreTable + " ORDER BY Sort");
        while (st.step()) {
            const long long id = st.integer(0);
            // A genre with a null name still gets a node, with empty text.
            out.push_back({"G" + std::to_string(id), st.isNull(1) ? std::string() : st.text(1), 0});
            genres.emplace_back(id, static_cast<int>(out.size()) - 1);
        }
    }
    for (const auto& [id, node] : genres) {
        auto st = db.prepare("SELECT LinkID, SiteName FROM " + mode.siteTable +
                             " WHERE GenreID = ?1 ORDER BY Sinsei, Checked, View, Sort");
        st.bind(1, id);
        while (st.step())
            if (!st.isNull(1)) out.push_back({"S" + std::to_string(st.integer(0)), st.text(1), node});
    }
    return out;
}

std::optional<int> siteIdOfKey(const std::string& key) {
    // Only keys starting with 'S' are read, so folder and genre keys give nullopt.
    if (key.empty() || key[0] != 'S') return std::nullopt;
    return core::numericToInt32(key.substr(1));
}

} // namespace checkbrowser
