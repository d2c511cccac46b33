#pragma once
#include "core/Database.h"

#include <QDialog>

#include <memory>

class QRadioButton;
namespace Ui {
class BulkChangeDialog;
}

namespace gui {

class MainWindow;

// frmChange "一括変更": changes the sites of the main window's selected rows.
class BulkChangeDialog : public QDialog {
    Q_OBJECT
  public:
    BulkChangeDialog(QWidget* parent, MainWindow& main);
    ~BulkChangeDialog() override;

    void changeGenre();
    void changeStates();
    void changeSort();
    void exportSites();

  private:
    int choice(QRadioButton* first, QRadioButton* second) const;

    std::unique_ptr<Ui::BulkChangeDialog> m_ui;
    MainWindow& m_main;
    std::unique_ptr<core::Database> m_db;
};

} // namespace gui
