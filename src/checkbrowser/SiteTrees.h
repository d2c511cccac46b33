#pragma once
// The two trees at the left of the check browser: the user's favourites (Internet-shortcut files
// in a folder tree) and the genres and sites of the current link collection. Shortcut files are
// read as data only; nothing in them is run.
#include "core/Database.h"
#include "core/ModeContext.h"

#include <optional>
#include <string>
#include <vector>

namespace checkbrowser {

struct TreeNode {
    std::string key; // "G…" folders and genres, "S…" shortcuts and sites
    std::string text;
    int parent = -1; // index into the node list; -1 for the root
    // A shortcut's file name as it is on disk; its extension may be in any letter case.
    std::string file = {};
    bool folder() const { return !key.empty() && key[0] == 'G'; }
};

constexpr const char* kFavouritesRootText = "IEお気に入り";
constexpr const char* kSiteTreeRootText = "Korvane";

// Where the favourites live: the folder "Favorites" in the user's home folder; empty when it does
// not exist (the tree then stays unbuilt). Always ends with "/".
std::string favouritesFolder();

// The favourites tree of folder (with trailing "/"): root "G0", folders "G1"… and shortcuts
// "S0"… in creation order, subfolders (sorted by name, "recycled" in any case skipped) before the
// shortcuts (sorted by name) of each folder; folders without any shortcut below them are removed.
// Nodes come parents before children.
std::vector<TreeNode> buildFavouritesTree(const std::string& folder);

// The file of a shortcut node: folder + the ancestors' texts + the node's file name (node text +
// ".url" when it has none).
std::string shortcutFile(const std::vector<TreeNode>& nodes, int node, const std::string& folder);
// The "URL" key of section "InternetShortcut"; empty when missing or unreadable.
std::string shortcutAddress(const std::string& file);

// Root "G0", genres "G<GenreID>" in Sort order, their sites "S<LinkID>" ordered by Sinsei,
// Checked, View, Sort; sites without a name are left out.
std::vector<TreeNode> buildSiteTree(core::Database& db, const core::ModeContext& mode);

// The site ID of a site node's key ("S12" → 12); nullopt for any other key.
std::optional<int> siteIdOfKey(const std::string& key);

} // namespace checkbrowser
