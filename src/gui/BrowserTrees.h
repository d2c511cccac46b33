#pragma once
// The two trees beside the check browser's pages: the user's favourites and the site records by
// genre. Each is read when it is first shown; a folder shows itself open while it is expanded.
#include "checkbrowser/SiteTrees.h"
#include "core/Database.h"
#include "core/ModeContext.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace gui {

class BrowserTrees {
  public:
    BrowserTrees(QTreeWidget* favourites, QTreeWidget* sites);

    // Reads the favourites folder unless done; without the folder the tree stays empty and the
    // next showing tries again.
    void readFavourites();
    // Reads the site records unless done; a database error is thrown, and the next showing tries
    // again.
    void readSites(core::Database& db, const core::ModeContext& mode);

    // The address of a favourite's shortcut file; empty for a folder or an unreadable file.
    QString favouriteAddress(const QTreeWidgetItem* item) const;
    // The site of a site node; nullopt for a genre or the root.
    static std::optional<int> siteOf(const QTreeWidgetItem* item);

  private:
    void fill(QTreeWidget* tree, const std::vector<checkbrowser::TreeNode>& nodes);

    QTreeWidget* m_favourites;
    QTreeWidget* m_sites;
    bool m_favouritesRead = false;
    bool m_sitesRead = false;
    std::string m_favouritesFolder;
    std::vector<checkbrowser::TreeNode> m_favouriteNodes;
};

} // namespace gui
