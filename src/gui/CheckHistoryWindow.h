#pragma once
// frmCheckHistory "チェック履歴": the collection's link checks over time — the share of partners
// linking back at each batch check, and the partners whose link the last check no longer found,
// each openable in the site editor.
#include <QDialog>

#include <memory>
#include <vector>

class QTableWidget;
namespace Ui {
class CheckHistoryWindow;
}

namespace core {
class Database;
}

namespace gui {

class CheckHistoryWindow : public QDialog {
    Q_OBJECT
  public:
    explicit CheckHistoryWindow(QWidget* parent = nullptr);
    ~CheckHistoryWindow() override;

    // The chart's values, one per batch check, oldest first: per cent of checked partners found.
    std::vector<double> shares() const { return m_shares; }
    QTableWidget* lostList() const;
    // A site was changed in the site editor opened from here.
    bool sitesEdited() const { return m_edited; }
    void openSite(int row);

  private:
    void load();

    std::unique_ptr<Ui::CheckHistoryWindow> m_ui;
    std::unique_ptr<core::Database> m_db;
    std::vector<double> m_shares;
    bool m_edited = false;
};

} // namespace gui
