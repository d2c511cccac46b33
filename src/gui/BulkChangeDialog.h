#pragma once
#include "core/Database.h"

#include <QDialog>

#include <array>
#include <memory>

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace gui {

class MainWindow;

// frmChange "一括変更": changes the sites of the main window's selected rows.
class BulkChangeDialog : public QDialog {
    Q_OBJECT
public:
    BulkChangeDialog(QWidget* parent, MainWindow& main);

    void changeGenre();
    void changeStates();
    void changeSort();
    void exportSites();

private:
    int choice(QRadioButton* first, QRadioButton* second) const;

    MainWindow& m_main;
    std::unique_ptr<core::Database> m_db;
    QComboBox* m_genre = nullptr;
    std::array<QRadioButton*, 6> m_options{}; // optView(0/1), optSinsei(0/1), optKakunin(0/1)
    std::array<QLineEdit*, 2> m_sort{};
};

} // namespace gui
