#pragma once
#include <QWidget>

#include <memory>

class QPushButton;
namespace Ui {
class LoginWindow;
}

namespace gui {

// frmLogin: the mode-selection window. Its load runs the start-up steps.
class LoginWindow : public QWidget {
    Q_OBJECT
public:
    explicit LoginWindow(QWidget* parent = nullptr);
    ~LoginWindow() override;

    // Runs the start-up steps; false when the program must end (another instance, or a failure
    // whose error box has been shown).
    bool load();

    QPushButton* button(int index) const;

private:
    void onOpen(int index);
    void openMode(int mode);
    void exitWithBackup();

    std::unique_ptr<Ui::LoginWindow> m_ui;
};

} // namespace gui
