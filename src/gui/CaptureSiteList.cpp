/*
 * Fills and manages the capture window's site table. Each listing row becomes a table row with its
 * thumbnail's date, colour hints for the request level and check mark, and a capture mark held as
 * text in the Mark column. The mark is read back by comparing that text with kMark, so the text is
 * its only record. unmarkRecent reads dates back from the Captured column in the same format that
 * show writes.
 */
#include "gui/CaptureSiteList.h"

#include "capture/CaptureRules.h"
#include "core/ProgramSettings.h"
#include "gui/App.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTableWidget>

namespace gui {
namespace {

const char* const kMark = "取得する";
const char* const kDateFormat = "yyyy/MM/dd H:mm:ss";
enum Column { Id = 0, Mark = 1, Captured = 2, Sinsei = 5, Checked = 6, Address = 7 };

} // namespace

void CaptureSiteList::show(const sites::GridFill& fill) {
    const core::ProgramSettings& s = app().settings;
    // Painting is held off while every cell is replaced and turned back on at the end.
    m_list->setUpdatesEnabled(false);
    m_list->setRowCount(static_cast<int>(fill.rows.size()));
    for (int row = 0; row < static_cast<int>(fill.rows.size()); ++row) {
        const sites::GridRow& g = fill.rows[static_cast<size_t>(row)];
        // Columns 1 and 2 start empty: the mark and the thumbnail date are filled in below.
        const QString cells[] = {QString::number(g.linkId), {}, {}, qs(g.siteName), qs(g.view), qs(g.sinsei),
                                 qs(g.checked), qs(g.siteUrl), qs(g.linkRef), qs(g.linkText)};
        for (int c = 0; c < capture::kListColumns; ++c) m_list->setItem(row, c, new QTableWidgetItem(cells[c]));
        // A negative request level means no colour; otherwise it indexes the configured colours.
        if (g.requestLevel >= 0)
            m_list->item(row, Sinsei)->setBackground(fromWinColour(s.sinseiColors[static_cast<size_t>(g.requestLevel)]));
        if (g.checkMark == sites::GridRow::Mark::Cyan) m_list->item(row, Checked)->setBackground(QColor(0, 255, 255));
        if (g.checkMark == sites::GridRow::Mark::Yellow) m_list->item(row, Checked)->setBackground(QColor(255, 255, 0));
        const QFileInfo thumb(qs(app().path(capture::thumbnailName(g.linkId))));
        if (thumb.exists()) {
            m_list->item(row, Captured)->setText(thumb.lastModified().toString(kDateFormat));
            m_list->item(row, Captured)->setForeground(QColor(0, 0, 255));
        } else {
            // The Mark cell is still empty here, so toggling turns the mark on for a site without
            // a thumbnail.
            toggleMark(row);
        }
    }
    splitColumns();
    m_list->setUpdatesEnabled(true);
}

void CaptureSiteList::splitColumns() {
    const auto widths = capture::listColumnWidths(m_list->width());
    for (int c = 0; c < capture::kListColumns; ++c) {
        m_list->setColumnHidden(c, capture::isHiddenListColumn(c));
        m_list->setColumnWidth(c, widths[static_cast<size_t>(c)]);
    }
}

int CaptureSiteList::rowCount() const { return m_list->rowCount(); }

bool CaptureSiteList::isMarked(int row) const {
    const QTableWidgetItem* item = m_list->item(row, Mark);
    return item && item->text() == kMark;
}

void CaptureSiteList::toggleMark(int row) {
    // Rows outside the table are ignored.
    if (row < 0 || row >= m_list->rowCount()) return;
    QTableWidgetItem* item = m_list->item(row, Mark);
    const bool on = !isMarked(row);
    item->setText(on ? kMark : "");
    item->setForeground(on ? QColor(255, 255, 255) : QColor(0, 0, 0));
    item->setBackground(on ? QColor(255, 0, 0) : QColor(255, 255, 255));
}

void CaptureSiteList::markSelected(bool on) {
    // Only rows not already in the wanted state are toggled, so marking twice leaves them marked.
    for (const QModelIndex& i : m_list->selectionModel()->selectedRows())
        if (isMarked(i.row()) != on) toggleMark(i.row());
}

void CaptureSiteList::unmarkRecent(int days, const QDate& today) {
    for (int row = 0; row < m_list->rowCount(); ++row) {
        // The date is parsed with kDateFormat, the format show writes, so a change to one must be
        // made to both.
        const QDate captured = QDateTime::fromString(m_list->item(row, Captured)->text(), kDateFormat).date();
        if (isMarked(row) && capture::capturedRecently(captured, today, days)) toggleMark(row);
    }
}

QString CaptureSiteList::address(int row) const { return m_list->item(row, Address)->text(); }

// toLongLong yields 0 when the cell text is not a number.
long long CaptureSiteList::linkId(int row) const { return m_list->item(row, Id)->text().toLongLong(); }

} // namespace gui
