#pragma once
// The site grid's rows: ten columns, marks, colours; a model so that listing tens of thousands of
// sites costs little more than reading them.
#include "sites/SiteListing.h"

#include <QAbstractTableModel>
#include <QColor>

#include <array>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace gui {

class SiteGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColId, ColTop, ColRef, ColName, ColView, ColSinsei, ColChecked, ColUrl, ColLinkRef, ColLinkText, ColumnCount };

    explicit SiteGridModel(QObject* parent = nullptr);

    void setRows(std::vector<sites::GridRow> rows, const std::array<long, 5>& requestColours);
    void clear();
    // Row refresh: columns 3..9 rewritten, colours kept.
    void refresh(int row, const sites::GridRow& values);
    void markFound(int row);

    const sites::GridRow& row(int r) const { return m_rows[static_cast<size_t>(r)]; }
    std::vector<sites::GridRow>& rows() { return m_rows; }
    int findRow(long long linkId) const;
    // The text a cell shows (tests read cells through it as a user reads them).
    QString cellText(int row, int column) const;
    QColor cellBackground(int row, int column) const; // invalid when default
    void setCheckedCell(int row, const QString& text, sites::GridRow::Mark mark);
    void setLinkTextCell(int row, const QString& text);
    // Marks of a running link check: the name cell while its row is checked, the link-text cell of a
    // name-based result.
    void setChecking(int row, bool on);
    void setLinkTextMarked(int row, bool on);
    // What about a site's found link needs attention (from its last check), asked for the rows
    // the grid shows and remembered until the rows are set again or the site is checked again.
    void setConcernSource(std::function<QStringList(long long linkId)> source) { m_concernSource = std::move(source); }
    void forgetConcerns(int row);
    QStringList concerns(int row) const;
    static constexpr const char* kConcernMark = "※";

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<sites::GridRow> m_rows;
    std::array<long, 5> m_colours{};
    std::set<int> m_found;
    std::set<int> m_checking;
    std::set<int> m_linkTextMarked;
    std::function<QStringList(long long)> m_concernSource;
    mutable std::map<long long, QStringList> m_concerns; // by LinkID
};

} // namespace gui
