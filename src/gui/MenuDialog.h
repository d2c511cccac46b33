#pragma once
#include <QDialog>

#include <array>
#include <memory>

class QCheckBox;
class QLabel;
namespace Ui {
class MenuDialog;
}

namespace gui {

// frmMenu "基本設定": the settings common to both link collections.
class MenuDialog : public QDialog {
    Q_OBJECT
  public:
    explicit MenuDialog(QWidget* parent = nullptr);
    ~MenuDialog() override;

    // "更新する": stores everything; the dialog closes unless the banner folder name is refused.
    void commit();
    void pickColour(int index);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QCheckBox* ftpInfo(int index) const; // chkFTPInfo(index)
    void paintColour(int index);
    // Steps of the banner folder rename; false when the name is refused (the dialog stays open).
    bool renameBannerFolder(const QString& newName);

    std::unique_ptr<Ui::MenuDialog> m_ui;
    std::array<QLabel*, 5> m_colourField{};
    std::array<long, 5> m_colours{};
};

} // namespace gui
