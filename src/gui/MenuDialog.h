#pragma once
#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace gui {

// frmMenu "基本設定": the settings common to both link collections.
class MenuDialog : public QDialog {
    Q_OBJECT
public:
    explicit MenuDialog(QWidget* parent = nullptr);

    // "更新する": stores everything; the dialog closes unless the banner folder name is refused.
    void commit();
    void pickColour(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintColour(int index);
    // Steps of the banner folder rename; false when the name is refused (the dialog stays open).
    bool renameBannerFolder(const QString& newName);

    QLineEdit* m_title = nullptr;
    QLineEdit* m_bannerFolder = nullptr;
    QComboBox* m_vorlick = nullptr;
    QPlainTextEdit* m_siteNames = nullptr;
    std::array<QCheckBox*, 3> m_ftpInfo{};
    QComboBox* m_interval = nullptr;
    std::array<QLabel*, 5> m_colourField{};
    std::array<long, 5> m_colours{};
};

} // namespace gui
