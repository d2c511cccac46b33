#include "gui/UploadServerPanel.h"

#include "gui/App.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace gui {

UploadServerPanel::UploadServerPanel(bool onePage, QWidget* parent) : QWidget(parent) {
    setObjectName("fraUpLoad");
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    layout->addLayout(left, 1);

    auto* connect = new QGridLayout;
    const char* labels[] = {"ホスト名（アドレス）", "ユーザー名（アカウント）", "パスワード", "初期フォルダ"};
    for (int i = 0; i < 4; ++i) {
        connect->addWidget(new QLabel(labels[i]), i, 0);
        auto* box = new QLineEdit;
        box->setObjectName(QString("txtConnectInfo(%1)").arg(i));
        // Fields the settings dialog hides show stars and cannot be edited.
        if (i < 3 && app().settings.ftpInfo[i]) {
            box->setEchoMode(QLineEdit::Password);
            box->setEnabled(false);
        }
        connect->addWidget(box, i, 1);
    }
    left->addLayout(connect);
    auto* moveDir = new QCheckBox("接続時に自動的に前回のフォルダに移動する");
    moveDir->setObjectName("chkMoveDir");
    left->addWidget(moveDir);
    auto* buttons = new QHBoxLayout;
    auto* cmdConnect = new QPushButton("接　続");
    cmdConnect->setObjectName("cmdConnect");
    auto* cmdUpDir = new QPushButton("1つ上の階層へ");
    cmdUpDir->setObjectName("cmdUpDir");
    buttons->addWidget(cmdConnect);
    buttons->addWidget(cmdUpDir);
    left->addLayout(buttons);
    auto* current = new QLineEdit("サーバーに接続していません。");
    current->setObjectName("txtCurrentDir");
    current->setReadOnly(true);
    left->addWidget(current);
    auto* hint = new QLabel("※フォルダをダブルクリックすると、そのフォルダに移動します");
    hint->setStyleSheet("color: red;");
    left->addWidget(hint);
    auto* list = new QTableWidget(0, 5);
    list->setObjectName("msgDirList");
    list->setHorizontalHeaderLabels({"", "", "名前", "", ""});
    list->verticalHeader()->hide();
    list->setColumnWidth(0, 0);
    list->setColumnWidth(1, 250 / 15);
    list->setColumnWidth(2, 4000 / 15);
    list->setColumnWidth(3, 0);
    list->setColumnWidth(4, 0);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    left->addWidget(list, 1);

    auto* right = new QVBoxLayout;
    layout->addLayout(right, 1);
    auto* first = new QGroupBox("～　はじめての方　～");
    auto* firstGrid = new QGridLayout(first);
    const char* firstSteps[] = {
        "←より、必要事項を入力し、接続します。",
        "接続すると、左下に、現在のサーバにあるファイルのリストが表示されます。",
        "【リンク】フォルダを作成したいフォルダに移動します。※TOPページと同じフォルダ推奨",
        "↓の【リンク集を・・・】ボタンをクリックすると、必要データのアップロードが始まります。"};
    const char* numbers[] = {"１．", "２．", "３．", "４．"};
    for (int i = 0; i < 4; ++i) {
        firstGrid->addWidget(new QLabel(numbers[i]), i, 0, Qt::AlignTop);
        auto* l = new QLabel(firstSteps[i]);
        l->setWordWrap(true);
        firstGrid->addWidget(l, i, 1);
    }
    right->addWidget(first);
    auto* again = new QGroupBox("～　２回目以降の方　～");
    auto* againGrid = new QGridLayout(again);
    const char* againSteps[] = {
        "←より、必要事項を入力し、接続します。",
        "自動的に前回と同じフォルダに移動しますので、確認をして、↓のボタンをクリックします。"};
    for (int i = 0; i < 2; ++i) {
        againGrid->addWidget(new QLabel(numbers[i]), i, 0, Qt::AlignTop);
        auto* l = new QLabel(againSteps[i]);
        l->setWordWrap(true);
        againGrid->addWidget(l, i, 1);
    }
    right->addWidget(again);

    auto* names = new QGridLayout;
    if (onePage) {
        names->addWidget(new QLabel("出力するファイル名"), 0, 0);
        auto* html = new QLineEdit("output.html");
        html->setObjectName("txtUploadHtmlName");
        names->addWidget(html, 0, 1);
    } else {
        names->addWidget(new QLabel("リンク集を設置するフォルダ名"), 0, 0);
        auto* folder = new QLineEdit("assistant");
        folder->setObjectName("txtFolderName");
        names->addWidget(folder, 0, 1);
        names->addWidget(new QLabel("リンクマップファイル名 =>"), 1, 0);
        auto* map = new QLineEdit("kr_linkmap.html");
        map->setObjectName("txtLinkMap");
        map->setReadOnly(true);
        map->setStyleSheet("background-color: #ffffe0;");
        names->addWidget(map, 1, 1);
    }
    right->addLayout(names);
    auto* banner = new QCheckBox("バナー画像（bannerフォルダ）をアップロードする");
    banner->setObjectName("chkBannerUpload");
    right->addWidget(banner);
    if (!onePage) {
        auto* capture = new QCheckBox("サイトキャプチャ画像をアップロードする");
        capture->setObjectName("chkSiteCaptureUpload");
        right->addWidget(capture);
    }
    auto* run = new QPushButton("リンク集をサーバーに設置する");
    run->setObjectName("cmdMakeServerData");
    right->addWidget(run);
    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(new QLabel("リンク集のURL"));
    auto* url = new QLineEdit("http://自分のリンク集のURL");
    url->setObjectName("txtLinkURL");
    linkRow->addWidget(url, 1);
    auto* open = new QPushButton("開く");
    open->setObjectName("cmdOpenLink");
    linkRow->addWidget(open);
    right->addLayout(linkRow);
    right->addStretch();
    for (auto* l : findChildren<QLabel*>())
        l->setTextFormat(Qt::PlainText);
}

} // namespace gui
