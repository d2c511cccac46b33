/*
 * Table model for the site grid: setRows holds the listing rows and the five request colours, and
 * data() answers display, tool-tip, background and alignment from cellText and cellBackground.
 * Transient marks (found, checking, link text marked) are sets of row numbers cleared by each
 * setRows. Concerns are fetched lazily by LinkID through a caller-given source and cached until
 * reset. Every setter takes a row number that must be in range and emits dataChanged only for the
 * cells it touches.
 */
#include "gui/SiteGridModel.h"

#include "gui/App.h"

#include <QApplication>
#include <QPalette>

namespace gui {

namespace {
const char* const kHeaders[] = {"ID", "TOP", "リンク元", "サイト名", "表示", "申請", "確認", "URL", "リンク元URL", "リンク元文字列"};
}

SiteGridModel::SiteGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// Every mark and cached concern goes with the old rows, since the row numbers in the sets would
// point at other sites now.
void SiteGridModel::setRows(std::vector<sites::GridRow> rows, const std::array<long, 5>& colours) {
    beginResetModel();
    m_rows = std::move(rows);
    m_colours = colours;
    m_found.clear();
    m_checking.clear();
    m_linkTextMarked.clear();
    m_concerns.clear();
    endResetModel();
}

// The request colours are kept for the next rows.
void SiteGridModel::clear() { setRows({}, m_colours); }

// linkId, requestLevel and checkMark stay as they were; only the text fields are copied.
void SiteGridModel::refresh(int r, const sites::GridRow& v) {
    sites::GridRow& row = m_rows[static_cast<size_t>(r)];
    row.siteName = v.siteName;
    row.view = v.view;
    row.sinsei = v.sinsei;
    row.checked = v.checked;
    row.siteUrl = v.siteUrl;
    row.linkRef = v.linkRef;
    row.linkText = v.linkText;
    // The range runs from ColName to ColLinkText, columns 3 to 9, so the ID and the two button
    // cells are not repainted.
    emit dataChanged(index(r, ColName), index(r, ColLinkText));
}

void SiteGridModel::markFound(int r) {
    // The mark lasts until the next setRows; nothing here removes it.
    m_found.insert(r);
    emit dataChanged(index(r, ColName), index(r, ColName));
}

void SiteGridModel::setCheckedCell(int r, const QString& text, sites::GridRow::Mark mark) {
    sites::GridRow& row = m_rows[static_cast<size_t>(r)];
    row.checked = ss(text);
    row.checkMark = mark;
    m_concerns.erase(row.linkId); // checked again: its last check is another one now
    emit dataChanged(index(r, ColChecked), index(r, ColChecked));
}

void SiteGridModel::forgetConcerns(int r) {
    m_concerns.erase(m_rows[static_cast<size_t>(r)].linkId);
    emit dataChanged(index(r, ColChecked), index(r, ColChecked));
}

// Without a source every row has no concerns. A miss asks the source once and keeps the answer,
// even an empty list, in the mutable cache, so a const read can fill it.
QStringList SiteGridModel::concerns(int r) const {
    if (!m_concernSource) return {};
    const long long id = m_rows[static_cast<size_t>(r)].linkId;
    auto it = m_concerns.find(id);
    if (it == m_concerns.end()) it = m_concerns.emplace(id, m_concernSource(id)).first;
    return it->second;
}

void SiteGridModel::setLinkTextCell(int r, const QString& text) {
    m_rows[static_cast<size_t>(r)].linkText = ss(text);
    emit dataChanged(index(r, ColLinkText), index(r, ColLinkText));
}

void SiteGridModel::setChecking(int r, bool on) {
    // Inserting twice or erasing an absent row changes nothing.
    on ? (void)m_checking.insert(r) : (void)m_checking.erase(r);
    emit dataChanged(index(r, ColName), index(r, ColName));
}

void SiteGridModel::setLinkTextMarked(int r, bool on) {
    on ? (void)m_linkTextMarked.insert(r) : (void)m_linkTextMarked.erase(r);
    emit dataChanged(index(r, ColLinkText), index(r, ColLinkText));
}

// A linear search, returning -1 when no row has that LinkID.
int SiteGridModel::findRow(long long linkId) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].linkId == linkId) return static_cast<int>(i);
    return -1;
}

// A table has no child rows, so any valid parent gets zero rows and columns.
int SiteGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(m_rows.size()); }
int SiteGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString SiteGridModel::cellText(int r, int c) const {
    const sites::GridRow& row = m_rows[static_cast<size_t>(r)];
    switch (c) {
    case ColId: return QString::number(row.linkId);
    case ColTop:
    case ColRef: return QStringLiteral("開く");
    case ColName: return qs(row.siteName);
    case ColView: return qs(row.view);
    case ColSinsei: return qs(row.sinsei);
    // Adding the mark needs the concerns, so showing a row's check cell is what first asks the
    // source for that site.
    case ColChecked: return concerns(r).isEmpty() ? qs(row.checked) : qs(row.checked) + kConcernMark;
    case ColUrl: return qs(row.siteUrl);
    case ColLinkRef: return qs(row.linkRef);
    case ColLinkText: return qs(row.linkText);
    }
    return {};
}

QColor SiteGridModel::cellBackground(int r, int c) const {
    const sites::GridRow& row = m_rows[static_cast<size_t>(r)];
    switch (c) {
    case ColTop:
    case ColRef: return QApplication::palette().color(QPalette::Button);
    // The name cell turns yellow while the row is found or being checked, whichever holds.
    case ColName: return (m_found.count(r) || m_checking.count(r)) ? QColor(255, 255, 0) : QColor();
    case ColLinkText: return m_linkTextMarked.count(r) ? QColor(255, 255, 0) : QColor();
    // requestLevel picks one of the five stored colours; a negative level leaves the default
    // background.
    case ColSinsei: return row.requestLevel >= 0 ? fromWinColour(m_colours[static_cast<size_t>(row.requestLevel)]) : QColor();
    case ColChecked:
        if (row.checkMark == sites::GridRow::Mark::Cyan) return QColor(0, 255, 255);
        if (row.checkMark == sites::GridRow::Mark::Yellow) return QColor(255, 255, 0);
        return {};
    }
    return {};
}

QVariant SiteGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole: return cellText(index.row(), index.column());
    case Qt::ToolTipRole:
        if (index.column() == ColChecked) {
            const QStringList c = concerns(index.row());
            if (!c.isEmpty()) return c.join('\n');
        }
        return {};
    case Qt::BackgroundRole: {
        QColor c = cellBackground(index.row(), index.column());
        // An invalid colour returns an empty QVariant, so the view keeps its own background.
        return c.isValid() ? QVariant(c) : QVariant();
    }
    case Qt::TextAlignmentRole:
        switch (index.column()) {
        case ColId: return int(Qt::AlignRight | Qt::AlignVCenter);
        case ColName:
        case ColUrl:
        case ColLinkRef:
        case ColLinkText: return int(Qt::AlignLeft | Qt::AlignVCenter);
        default: return int(Qt::AlignCenter);
        }
    }
    return {};
}

QVariant SiteGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display text is given; rows have no header text.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromUtf8(kHeaders[section]);
    return {};
}

} // namespace gui
