/*
 * Fills two tree widgets, favourites and sites, from flat node lists built by checkbrowser, each
 * at most once, and maps a chosen item back to a favourite's address or a site ID. Each item keeps
 * its node's key and its index in the list in two data roles. Folder icons change between open and
 * closed as items expand and collapse.
 */
#include "gui/BrowserTrees.h"

#include "gui/App.h"

#include <QStyle>
#include <QTreeWidget>

namespace gui {
namespace {

// The node's key; favouriteAddress yields an address only for keys that start with 'S'.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kNodeRole = Qt::UserRole + 1;

} // namespace

BrowserTrees::BrowserTrees(QTreeWidget* favourites, QTreeWidget* sites)
    : m_favourites(favourites), m_sites(sites) {
    for (QTreeWidget* t : {favourites, sites}) {
        QObject::connect(t, &QTreeWidget::itemExpanded, t, [t](QTreeWidgetItem* i) {
            i->setIcon(0, t->style()->standardIcon(QStyle::SP_DirOpenIcon));
        });
        QObject::connect(t, &QTreeWidget::itemCollapsed, t, [t](QTreeWidgetItem* i) {
            i->setIcon(0, t->style()->standardIcon(QStyle::SP_DirClosedIcon));
        });
    }
}

void BrowserTrees::readFavourites() {
    // The flag is set only after a fill, so when no favourites folder is found a later call tries
    // again.
    if (m_favouritesRead) return;
    m_favouritesFolder = checkbrowser::favouritesFolder();
    if (m_favouritesFolder.empty()) return;
    m_favouriteNodes = checkbrowser::buildFavouritesTree(m_favouritesFolder);
    fill(m_favourites, m_favouriteNodes);
    m_favouritesRead = true;
}

void BrowserTrees::readSites(core::Database& db, const core::ModeContext& mode) {
    if (m_sitesRead) return;
    fill(m_sites, checkbrowser::buildSiteTree(db, mode));
    m_sitesRead = true;
}

QString BrowserTrees::favouriteAddress(const QTreeWidgetItem* item) const {
    if (!item) return {};
    if (!item->data(0, kKeyRole).toString().startsWith('S')) return {};
    const int index = item->data(0, kNodeRole).toInt();
    // The stored index must fall within the kept nodes before it picks a shortcut file.
    if (index < 0 || index >= static_cast<int>(m_favouriteNodes.size())) return {};
    return qs(checkbrowser::shortcutAddress(
        checkbrowser::shortcutFile(m_favouriteNodes, index, m_favouritesFolder)));
}

std::optional<int> BrowserTrees::siteOf(const QTreeWidgetItem* item) {
    if (!item) return std::nullopt;
    return checkbrowser::siteIdOfKey(ss(item->data(0, kKeyRole).toString()));
}

void BrowserTrees::fill(QTreeWidget* tree, const std::vector<checkbrowser::TreeNode>& nodes) {
    tree->clear();
    std::vector<QTreeWidgetItem*> items;
    for (const checkbrowser::TreeNode& n : nodes) {
        // A node's parent is an index into the items made so far, so parents must come before
        // their children: node 3 with parent 1 hangs under the second item.
        QTreeWidgetItem* item = n.parent < 0 ? new QTreeWidgetItem(tree)
                                             : new QTreeWidgetItem(items[static_cast<size_t>(n.parent)]);
        item->setText(0, qs(n.text));
        item->setData(0, kKeyRole, qs(n.key));
        // One item is pushed per node, in order, so items.size() is this node's own index.
        item->setData(0, kNodeRole, static_cast<int>(items.size()));
        item->setIcon(
            0, tree->style()->standardIcon(n.folder() ? QStyle::SP_DirClosedIcon : QStyle::SP_FileIcon));
        items.push_back(item);
    }
    if (!items.empty()) items[0]->setExpanded(true);
}

} // namespace gui
