#pragma once
#include <QWidget>

class QLabel;

namespace gui {

// frmMain: the window where the user works on one link collection.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Loading steps: caption and mode label.
    void load();

    static QString modeCaption();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_lblMode = nullptr;
};

} // namespace gui
