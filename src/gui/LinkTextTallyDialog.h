#pragma once
#include <QDialog>

class QTableWidget;

namespace gui {

// frmLinkRefText "リンク元文字列の集計": how often each link text was found.
class LinkTextTallyDialog : public QDialog {
    Q_OBJECT
public:
    explicit LinkTextTallyDialog(QWidget* parent = nullptr);
    QTableWidget* grid() const { return m_grid; }

private:
    QTableWidget* m_grid = nullptr;
};

} // namespace gui
