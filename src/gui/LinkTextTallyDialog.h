#pragma once
#include <QDialog>

#include <memory>

class QTableWidget;
namespace Ui {
class LinkTextTallyDialog;
}

namespace gui {

// frmLinkRefText "リンク元文字列の集計": how often each link text was found.
class LinkTextTallyDialog : public QDialog {
    Q_OBJECT
  public:
    explicit LinkTextTallyDialog(QWidget* parent = nullptr);
    ~LinkTextTallyDialog() override;
    QTableWidget* grid() const;

  private:
    std::unique_ptr<Ui::LinkTextTallyDialog> m_ui;
};

} // namespace gui
