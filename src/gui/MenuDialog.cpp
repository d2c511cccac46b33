/*
 * Edits the program-wide settings held in app().settings. The constructor copies them into the
 * controls, and five colour labels act as buttons through the event filter. commit writes each
 * value back both to the settings object and to the ini file's environment section, handling the
 * banner folder name last. A changed folder name goes through renameBannerFolder, which checks it,
 * asks before reusing a folder that holds files, stores the name and then moves the images; a
 * refusal there keeps the dialog open. The site names text is read from and written to
 * LCSiteNames.txt.
 */
#include "gui/MenuDialog.h"

#include "core/IniFile.h"
#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/Controls.h"
#include "gui/Prompter.h"
#include "sites/SettingsRules.h"
#include "ui_MenuDialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace gui {

MenuDialog::MenuDialog(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::MenuDialog>()) {
    m_ui->setupUi(this);
    restoreArrayNames(this);
    setWindowFlags(kFixedWindowFlags);
    const core::ProgramSettings& s = app().settings;

    m_ui->txtTitleName->setText(qs(s.titleName));
    m_ui->txtBannerFolderName->setText(qs(s.bannerFolderName));
    m_ui->cboVorlick->setCurrentIndex(s.vorlick);
    m_ui->txtLCSiteNames->setPlainText(qs(sites::loadOwnSiteNamesText(app().path("LCSiteNames.txt"))));
    for (int i = 0; i < 3; ++i)
        ftpInfo(i)->setChecked(s.ftpInfo[i]);
    // The combo index is the interval minus one, so interval 1 selects index 0; commit adds the
    // one back.
    m_ui->cboSinseiColor->setCurrentIndex(s.sinseiInterval - 1);
    // eventFilter finds the clicked colour by its position in this array, so the order here
    // decides which colour each label edits.
    m_colourField = {m_ui->lblSinseiColor_0_, m_ui->lblSinseiColor_1_, m_ui->lblSinseiColor_2_,
                     m_ui->lblSinseiColor_3_, m_ui->lblSinseiColor_4_};
    for (int i = 0; i < 5; ++i) {
        m_colours[i] = s.sinseiColors[i];
        // Clicks on the labels reach this dialog's eventFilter.
        m_colourField[i]->installEventFilter(this);
        paintColour(i);
    }

    connect(m_ui->cmdClose_0_, &QPushButton::clicked, this, &MenuDialog::commit);
    connect(m_ui->cmdClose_1_, &QPushButton::clicked, this, &QDialog::reject);
}

MenuDialog::~MenuDialog() = default;

QCheckBox* MenuDialog::ftpInfo(int index) const {
    QCheckBox* const boxes[] = {m_ui->chkFTPInfo_0_, m_ui->chkFTPInfo_1_, m_ui->chkFTPInfo_2_};
    return boxes[index];
}

bool MenuDialog::eventFilter(QObject* watched, QEvent* event) {
    // Only a button release counts as a click; returning true consumes it so the label never
    // handles it.
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < 5; ++i)
            if (watched == m_colourField[i]) {
                pickColour(i);
                return true;
            }
    }
    return QDialog::eventFilter(watched, event);
}

void MenuDialog::paintColour(int index) {
    QPalette pal = m_colourField[index]->palette();
    pal.setColor(QPalette::Window, fromWinColour(m_colours[index]));
    m_colourField[index]->setPalette(pal);
}

void MenuDialog::pickColour(int index) {
    // The picker opens at white rather than at the current colour; cancelling leaves the colour
    // and label unchanged.
    if (auto c = prompter().pickColour(QColor(255, 255, 255))) {
        m_colours[index] = toWinColour(*c);
        paintColour(index);
    }
}

void MenuDialog::commit() {
    core::ProgramSettings& s = app().settings;
    // Each call updates one key in the ini file; the matching in-memory field is assigned just
    // before it.
    auto write = [&](const std::string& key, const std::string& value) {
        core::writeSetting(s.iniPath, core::kEnvSection, key, value);
    };

    s.sinseiInterval = m_ui->cboSinseiColor->currentIndex() + 1;
    write("SinseiColor_Interval", std::to_string(s.sinseiInterval));
    for (int i = 0; i < 5; ++i) {
        s.sinseiColors[i] = m_colours[i];
        write("SinseiColor_Color" + std::to_string(i), std::to_string(m_colours[i]));
    }
    s.vorlick = m_ui->cboVorlick->currentIndex();
    write("Vorlick", std::to_string(s.vorlick));
    sites::saveOwnSiteNamesText(app().path("LCSiteNames.txt"), ss(m_ui->txtLCSiteNames->toPlainText()));
    for (int i = 0; i < 3; ++i) {
        s.ftpInfo[i] = ftpInfo(i)->isChecked();
        write("FTPInfo" + std::to_string(i), s.ftpInfo[i] ? "1" : "0");
    }
    // Only ASCII blanks are trimmed, as everywhere else in the program: a full-width space is text.
    s.titleName = core::trimSpaces(ss(m_ui->txtTitleName->text()));
    write("TitleName", s.titleName);

    // The name is compared as text with the stored one, so an unchanged name skips the rename
    // entirely.
    const QString newName = qs(core::trimSpaces(ss(m_ui->txtBannerFolderName->text())));
    // On a refused name the dialog stays open, but every setting above has already been stored.
    if (newName != qs(s.bannerFolderName) && !renameBannerFolder(newName)) return;
    accept();
}

bool MenuDialog::renameBannerFolder(const QString& newName) {
    core::ProgramSettings& s = app().settings;
    const std::string name = ss(newName);
    // A refused name is put back to the stored one in the field, and false keeps the dialog open.
    if (!sites::isValidBannerFolderName(name)) {
        prompter().message(Icon::Error, {},
                           "フォルダ名に使用できない文字が含まれています。\n"
                           "a-z 0-9 _　これらの文字のみ使用できます。\n"
                           "※data という名称は使用できません。");
        m_ui->txtBannerFolderName->setText(qs(s.bannerFolderName));
        return false;
    }
    const std::string newDir = app().path(name);
    // Answering No returns true: the dialog closes, the old name stays and nothing is moved.
    if (sites::folderHasOrdinaryFile(newDir)) {
        Answer a = prompter().message(Icon::None, "バナーフォルダの確認",
                                      newName + "\nこのフォルダ名は既に存在します。\n"
                                                "このフォルダに設定してもよろしいですか？\n\n"
                                                "※フォルダ内の画像ファイルを移動します。",
                                      Buttons::YesNo);
        if (a == Answer::No) return true;
    }
    // The name is stored before any image moves: images moved to a folder the next start does not
    // know would look lost.
    if (!core::writeSetting(s.iniPath, core::kEnvSection, "BannerFolderName", name)) {
        prompter().message(Icon::Warning, {},
                           "設定ファイルに書き込めないため、バナーフォルダを変更できません。\n\n" +
                               qs(s.iniPath) + "\n\nファイルの書き込み権限を確認してください。");
        m_ui->txtBannerFolderName->setText(qs(s.bannerFolderName));
        return false;
    }
    const std::string oldDir = app().path(s.bannerFolderName);
    // A failed move still adopts the new name, and the old folder stays in place; only a full move
    // removes the old folder.
    if (!sites::moveBannerImages(oldDir, newDir)) {
        prompter().message(Icon::Warning, "バナーファイル移動中にエラー",
                           "バナーフォルダ内のファイルを移動中にエラーが発生しました。\n"
                           "全てのファイルがコピーされているか、確認してください。\n"
                           "以前のフォルダはそのまま残っています。");
    } else {
        sites::removeOldBannerFolder(oldDir);
    }
    // The in-memory name changes last, so oldDir above was built from the previous name.
    s.bannerFolderName = name;
    return true;
}

} // namespace gui
