/*
 * Shows a remote folder listing in a table and reads it back. fillRemoteFolderGrid writes a type
 * mark into column 0, an icon into column 1 and the shown name into column 2, and keeps the
 * server's bytes under Qt::UserRole. remoteFolderGridRows and remoteFolderAt read those marks and
 * bytes, not the visible text.
 */
#include "gui/RemoteFolderGrid.h"

#include <QHeaderView>
#include <QIcon>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>

namespace gui {
namespace {

using Type = publish::FtpEntry::Type;

// The mark kept in column 0; anything other than "D" or "F" reads back as Other.
const char* typeMark(Type t) {
    return t == Type::Folder ? "D" : t == Type::File ? "F" : "";
}

} // namespace

void prepareRemoteFolderGrid(QTableWidget* grid) {
    grid->setColumnWidth(0, 0);
    // Integer division: 250 twips give 16 px and 4000 twips give 266 px, while columns 0, 3 and 4
    // get zero width.
    grid->setColumnWidth(1, 250 / 15);
    grid->setColumnWidth(2, 4000 / 15);
    grid->setColumnWidth(3, 0);
    grid->setColumnWidth(4, 0);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void fillRemoteFolderGrid(QTableWidget* grid, std::vector<publish::FtpEntry> rows) {
    // Hidden while rows are added, so the table is not repainted for each one.
    grid->hide();
    grid->setRowCount(0);
    auto rank = [](Type t) { return t == Type::Other ? 0 : t == Type::Folder ? 1 : 2; };
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        // Names compare as std::string bytes, so "B" sorts before "a"; stable_sort keeps the
        // server's order among entries that compare equal.
        return rank(a.type) != rank(b.type) ? rank(a.type) < rank(b.type) : a.name < b.name;
    });
    const QIcon dirIcon = grid->style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = grid->style()->standardIcon(QStyle::SP_FileIcon);
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const auto& e = rows[size_t(r)];
        grid->setItem(r, 0, new QTableWidgetItem(typeMark(e.type)));
        auto* pic = new QTableWidgetItem;
        if (e.type == Type::Folder)
            pic->setIcon(dirIcon);
        else if (e.type == Type::File)
            pic->setIcon(fileIcon);
        grid->setItem(r, 1, pic);
        auto* name = new QTableWidgetItem(QString::fromStdString(publish::shownRemoteName(e.name)));
        name->setData(Qt::UserRole, QByteArray::fromStdString(e.name));
        grid->setItem(r, 2, name);
    }
    grid->show();
}

std::vector<publish::FtpEntry> remoteFolderGridRows(const QTableWidget* grid) {
    std::vector<publish::FtpEntry> rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        auto* type = grid->item(r, 0);
        auto* name = grid->item(r, 2);
        // A row missing either item is skipped rather than returned half-filled.
        if (!type || !name) continue;
        publish::FtpEntry e;
        e.name = name->data(Qt::UserRole).toByteArray().toStdString();
        e.type = type->text() == "D" ? Type::Folder : type->text() == "F" ? Type::File : Type::Other;
        rows.push_back(std::move(e));
    }
    return rows;
}

std::optional<std::string> remoteFolderAt(const QTableWidget* grid, int row) {
    if (row < 0 || row >= grid->rowCount()) return std::nullopt;
    auto* type = grid->item(row, 0);
    auto* name = grid->item(row, 2);
    if (!type || type->text() != "D" || !name) return std::nullopt;
    return name->data(Qt::UserRole).toByteArray().toStdString();
}

} // namespace gui
