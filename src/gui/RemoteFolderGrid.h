#pragma once
// The upload panel's listing of a remote folder (msgDirList): one row per entry, the type in a
// hidden column, the name's bytes kept with the row so that they go back to the server unchanged.
#include "publish/FtpSession.h"

#include <optional>
#include <string>
#include <vector>

class QTableWidget;

namespace gui {

// Column widths from the form's twips; the header reads from the left as the names do.
void prepareRemoteFolderGrid(QTableWidget* grid);
// Entries without a type first, then folders, then files, each group by name.
void fillRemoteFolderGrid(QTableWidget* grid, std::vector<publish::FtpEntry> entries);
std::vector<publish::FtpEntry> remoteFolderGridRows(const QTableWidget* grid);
// The folder's name as the server spells it, when the row is a folder.
std::optional<std::string> remoteFolderAt(const QTableWidget* grid, int row);

} // namespace gui
