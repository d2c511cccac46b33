#pragma once
#include "core/Database.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QTableWidget;
namespace Ui {
class GenreEditDialog;
}

namespace gui {

// frmGenreEdit "ジャンルエディター": add genres and edit a genre's name, page file name and sort
// number in place.
class GenreEditDialog : public QDialog {
    Q_OBJECT
  public:
    explicit GenreEditDialog(QWidget* parent = nullptr);
    ~GenreEditDialog() override;

    void addGenre();
    // Starts editing the cell, as a double-click does.
    void beginEdit(int row, int column);
    // Commits the edit box, as losing the focus does.
    void commitEdit();

    QTableWidget* grid() const { return m_grid; }
    QLineEdit* editBox() const { return m_input; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // An edit under way is stored however the window closes (×, Esc), as a focus change stores it.
    void done(int result) override;

  private:
    void rebuild();

    std::unique_ptr<Ui::GenreEditDialog> m_ui;
    std::unique_ptr<core::Database> m_db;
    QTableWidget* m_grid = nullptr;
    QLineEdit* m_input = nullptr;
    int m_editRow = -1, m_editColumn = -1;
    QString m_textAtStart;
    bool m_committing = false;
};

} // namespace gui
