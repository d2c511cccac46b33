#pragma once
#include "sites/SiteListing.h"

#include <QString>

class QDate;
class QTableWidget;

namespace gui {

// The capture window's site list (msgList): the rows of a listing with the date of each site's
// thumbnail, the capture marks, and the columns split to the list's width.
class CaptureSiteList {
public:
    explicit CaptureSiteList(QTableWidget* list) : m_list(list) {}

    // Rows of a listing; a site without a thumbnail comes marked.
    void show(const sites::GridFill& fill);
    void splitColumns();

    int rowCount() const;
    bool isMarked(int row) const;
    void toggleMark(int row);
    // Marks or unmarks the selected rows.
    void markSelected(bool on);
    // Takes the mark off rows whose thumbnail is younger than `days` days.
    void unmarkRecent(int days, const QDate& today);

    QString address(int row) const;
    long long linkId(int row) const;

private:
    QTableWidget* m_list;
};

} // namespace gui
