#pragma once
#include <QDialog>

#include <array>
#include <memory>

class QPushButton;
class QTextEdit;
namespace Ui {
class KeisaiIraiDialog;
}

namespace gui {

// frmKeisaiIrai "リンク掲載依頼文の編集": the three request-letter templates of the current link
// collection, one box shown at a time; everything is written back when the dialog closes.
class KeisaiIraiDialog : public QDialog {
    Q_OBJECT
  public:
    explicit KeisaiIraiDialog(QWidget* parent = nullptr);
    ~KeisaiIraiDialog() override;

    void showTemplate(int index); // Command1(index)
    void insertTag(int tagIndex); // cmdInputTag(tagIndex), into the shown box
    void colourTags(int index);   // Command2 on the shown box
    int shownIndex() const { return m_shown; }

  public slots:
    void done(int result) override;

  private:
    void saveAll();

    std::unique_ptr<Ui::KeisaiIraiDialog> m_ui;
    std::array<QTextEdit*, 3> m_text{};
    std::array<QPushButton*, 3> m_select{};
    std::array<bool, 3> m_readable{true, true, true};
    int m_shown = 0;
    bool m_saved = false;
};

} // namespace gui
