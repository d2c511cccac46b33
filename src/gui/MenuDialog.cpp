#include "gui/MenuDialog.h"

#include "core/IniFile.h"
#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/Controls.h"
#include "gui/Prompter.h"
#include "sites/SettingsRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui {

MenuDialog::MenuDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("frmMenu");
    setWindowTitle("基本設定");
    setWindowFlags(kFixedWindowFlags);
    const core::ProgramSettings& s = app().settings;

    auto* layout = new QVBoxLayout(this);

    auto* names = new QGroupBox;
    auto* namesGrid = new QGridLayout(names);
    namesGrid->addWidget(new QLabel("キャプションメニューの名前"), 0, 0);
    m_title = new QLineEdit(qs(s.titleName));
    m_title->setObjectName("txtTitleName");
    namesGrid->addWidget(m_title, 0, 1);
    namesGrid->addWidget(new QLabel("バナーフォルダ名"), 1, 0);
    m_bannerFolder = new QLineEdit(qs(s.bannerFolderName));
    m_bannerFolder->setObjectName("txtBannerFolderName");
    namesGrid->addWidget(m_bannerFolder, 1, 1);
    layout->addWidget(names);

    auto* check = new QGroupBox("リンク元チェックについて");
    auto* checkGrid = new QGridLayout(check);
    checkGrid->addWidget(new QLabel("リンク元チェックで、複数サイトチェックを行う数"), 0, 0);
    m_vorlick = new QComboBox;
    m_vorlick->setObjectName("cboVorlick");
    for (int n = 1; n <= 10; ++n) m_vorlick->addItem(QString("%1 サイト").arg(n));
    m_vorlick->setCurrentIndex(s.vorlick);
    checkGrid->addWidget(m_vorlick, 0, 1);
    checkGrid->addWidget(new QLabel("<A>タグ内に指定URLが見つからないとき"), 1, 0, 1, 2);
    m_siteNames = new QPlainTextEdit;
    m_siteNames->setObjectName("txtLCSiteNames");
    m_siteNames->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_siteNames->setPlainText(qs(sites::loadOwnSiteNamesText(app().path("LCSiteNames.txt"))));
    checkGrid->addWidget(m_siteNames, 2, 0);
    auto* notes = new QVBoxLayout;
    auto* note1 = new QLabel("<A>タグ内に左に記述したテキストがあるか探します。");
    note1->setTextFormat(Qt::PlainText);
    auto* note2 = new QLabel("複数指定するには、改行で区切ってください。");
    notes->addWidget(note1);
    notes->addWidget(note2);
    notes->addStretch();
    checkGrid->addLayout(notes, 2, 1);
    for (auto* l : check->findChildren<QLabel*>()) l->setTextFormat(Qt::PlainText);
    layout->addWidget(check);

    auto* ftp = new QGroupBox("FTP情報の設定");
    auto* ftpBox = new QVBoxLayout(ftp);
    const char* ftpTexts[] = {"FTP接続の ホスト名 を隠す。編集不可にする。", "FTP接続の ユーザー名 を隠す。編集不可にする。",
                              "FTP接続の パスワード を隠す。編集不可にする。"};
    for (int i = 0; i < 3; ++i) {
        m_ftpInfo[i] = new QCheckBox(QString::fromUtf8(ftpTexts[i]));
        m_ftpInfo[i]->setObjectName(QString("chkFTPInfo(%1)").arg(i));
        m_ftpInfo[i]->setChecked(s.ftpInfo[i]);
        ftpBox->addWidget(m_ftpInfo[i]);
    }
    layout->addWidget(ftp);

    auto* colours = new QGroupBox("申請したサイトの色表示");
    auto* colourGrid = new QGridLayout(colours);
    colourGrid->addWidget(new QLabel("間隔"), 0, 0);
    m_interval = new QComboBox;
    m_interval->setObjectName("cboSinseiColor");
    for (int n = 1; n <= 30; ++n) m_interval->addItem(QString("%1日ごと").arg(n));
    m_interval->setCurrentIndex(s.sinseiInterval - 1);
    colourGrid->addWidget(m_interval, 0, 1, 1, 2);
    colourGrid->addWidget(new QLabel("↓エリア内クリック"), 0, 3, 1, 2);
    for (int i = 0; i < 5; ++i) {
        m_colours[i] = s.sinseiColors[i];
        m_colourField[i] = new QLabel;
        m_colourField[i]->setObjectName(QString("lblSinseiColor(%1)").arg(i));
        m_colourField[i]->setFrameShape(QFrame::Box);
        m_colourField[i]->setAutoFillBackground(true);
        m_colourField[i]->setMinimumSize(48, 24);
        m_colourField[i]->setCursor(Qt::PointingHandCursor);
        m_colourField[i]->installEventFilter(this);
        paintColour(i);
        colourGrid->addWidget(m_colourField[i], 1, i);
        colourGrid->addWidget(new QLabel(QString("Level.%1").arg(i + 1)), 2, i, Qt::AlignHCenter);
    }
    layout->addWidget(colours);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("更新する");
    ok->setObjectName("cmdClose(0)");
    auto* cancel = new QPushButton("キャンセル");
    cancel->setObjectName("cmdClose(1)");
    connect(ok, &QPushButton::clicked, this, &MenuDialog::commit);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Return in a text box must not press whichever button happens to be the default.
    for (auto* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
}

bool MenuDialog::eventFilter(QObject* watched, QEvent* event) {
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
    if (auto c = prompter().pickColour(QColor(255, 255, 255))) {
        m_colours[index] = toWinColour(*c);
        paintColour(index);
    }
}

void MenuDialog::commit() {
    core::ProgramSettings& s = app().settings;
    auto write = [&](const std::string& key, const std::string& value) {
        core::writeSetting(s.iniPath, core::kEnvSection, key, value);
    };

    s.sinseiInterval = m_interval->currentIndex() + 1;
    write("SinseiColor_Interval", std::to_string(s.sinseiInterval));
    for (int i = 0; i < 5; ++i) {
        s.sinseiColors[i] = m_colours[i];
        write("SinseiColor_Color" + std::to_string(i), std::to_string(m_colours[i]));
    }
    s.vorlick = m_vorlick->currentIndex();
    write("Vorlick", std::to_string(s.vorlick));
    sites::saveOwnSiteNamesText(app().path("LCSiteNames.txt"), ss(m_siteNames->toPlainText()));
    for (int i = 0; i < 3; ++i) {
        s.ftpInfo[i] = m_ftpInfo[i]->isChecked();
        write("FTPInfo" + std::to_string(i), s.ftpInfo[i] ? "1" : "0");
    }
    // Only ASCII blanks are trimmed, as everywhere else in the program: a full-width space is text.
    s.titleName = core::trimSpaces(ss(m_title->text()));
    write("TitleName", s.titleName);

    const QString newName = qs(core::trimSpaces(ss(m_bannerFolder->text())));
    if (newName != qs(s.bannerFolderName) && !renameBannerFolder(newName)) return;
    accept();
}

bool MenuDialog::renameBannerFolder(const QString& newName) {
    core::ProgramSettings& s = app().settings;
    const std::string name = ss(newName);
    if (!sites::isValidBannerFolderName(name)) {
        prompter().message(Icon::Error, {},
                           "フォルダ名に使用できない文字が含まれています。\n"
                           "a-z 0-9 _　これらの文字のみ使用できます。\n"
                           "※data という名称は使用できません。");
        m_bannerFolder->setText(qs(s.bannerFolderName));
        return false;
    }
    const std::string newDir = app().path(name);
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
                           "設定ファイルに書き込めないため、バナーフォルダを変更できません。\n\n" + qs(s.iniPath) +
                               "\n\nファイルの書き込み権限を確認してください。");
        m_bannerFolder->setText(qs(s.bannerFolderName));
        return false;
    }
    const std::string oldDir = app().path(s.bannerFolderName);
    if (!sites::moveBannerImages(oldDir, newDir)) {
        prompter().message(Icon::Warning, "バナーファイル移動中にエラー",
                           "バナーフォルダ内のファイルを移動中にエラーが発生しました。\n"
                           "全てのファイルがコピーされているか、確認してください。\n"
                           "以前のフォルダはそのまま残っています。");
    } else {
        sites::removeOldBannerFolder(oldDir);
    }
    s.bannerFolderName = name;
    return true;
}

} // namespace gui
