#include "gui/BulkChangeDialog.h"

#include "core/Database.h"
#include "exchange/ExchangeFile.h"
#include "gui/App.h"
#include "gui/Controls.h"
#include "gui/MainWindow.h"
#include "gui/Prompter.h"
#include "sites/BulkChange.h"
#include "sites/SiteListing.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace gui {

BulkChangeDialog::BulkChangeDialog(QWidget* parent, MainWindow& main) : QDialog(parent), m_main(main) {
    setObjectName("frmChange");
    setWindowTitle("一括変更");
    m_db = core::Database::open(app().path("link.mdb"));
    auto* layout = new QVBoxLayout(this);

    auto* genreFrame = new QGroupBox("カテゴリの移動");
    auto* genreRow = new QHBoxLayout(genreFrame);
    m_genre = new GenreDropDown;
    m_genre->setObjectName("cboGenre");
    for (const auto& e : main.genreEntries()) m_genre->addItem(qs(e));
    m_genre->setCurrentIndex(-1);
    auto* change0 = new QPushButton("変更");
    change0->setObjectName("cmdChange(0)");
    connect(change0, &QPushButton::clicked, this, &BulkChangeDialog::changeGenre);
    genreRow->addWidget(m_genre, 1);
    genreRow->addWidget(change0);
    layout->addWidget(genreFrame);

    auto* stateFrame = new QGroupBox("[リンク状態]の変更");
    auto* stateGrid = new QGridLayout(stateFrame);
    const char* names[] = {"optView(0)", "optView(1)", "optSinsei(0)", "optSinsei(1)", "optKakunin(0)", "optKakunin(1)"};
    const char* captions[] = {"表示", "非表示", "申請済み", "未申請", "確認済み", "未確認"};
    for (int pair = 0; pair < 3; ++pair) {
        // Each pair is exclusive on its own.
        auto* group = new QButtonGroup(this);
        for (int k = 0; k < 2; ++k) {
            int i = pair * 2 + k;
            m_options[i] = new QRadioButton(QString::fromUtf8(captions[i]));
            m_options[i]->setObjectName(names[i]);
            group->addButton(m_options[i]);
            stateGrid->addWidget(m_options[i], pair, k);
        }
    }
    auto* change1 = new QPushButton("変更");
    change1->setObjectName("cmdChange(1)");
    connect(change1, &QPushButton::clicked, this, &BulkChangeDialog::changeStates);
    stateGrid->addWidget(change1, 0, 2, 3, 1);
    layout->addWidget(stateFrame);

    auto* sortFrame = new QGroupBox("ソートNoの変更");
    auto* sortRow = new QHBoxLayout(sortFrame);
    const char* sortLabels[] = {"ソート　開始No", "間隔"};
    for (int i = 0; i < 2; ++i) {
        m_sort[i] = new QLineEdit("1");
        m_sort[i]->setObjectName(QString("txtSort(%1)").arg(i));
        sortRow->addWidget(new QLabel(QString::fromUtf8(sortLabels[i])));
        sortRow->addWidget(m_sort[i]);
    }
    auto* change4 = new QPushButton("変更");
    change4->setObjectName("cmdChange(4)");
    connect(change4, &QPushButton::clicked, this, &BulkChangeDialog::changeSort);
    sortRow->addWidget(change4);
    layout->addWidget(sortFrame);

    layout->addWidget(new QLabel("メイン画面へは、この画面を閉じるまで反映されません。"));

    auto* exportFrame = new QGroupBox("エクスポート");
    auto* exportRow = new QHBoxLayout(exportFrame);
    auto* exportButton = new QPushButton("選択中のサイトデータをエクスポート");
    exportButton->setObjectName("cmdExport");
    connect(exportButton, &QPushButton::clicked, this, &BulkChangeDialog::exportSites);
    exportRow->addWidget(exportButton);
    layout->addWidget(exportFrame);

    auto* close = new QPushButton("閉じる");
    close->setObjectName("cmdClose");
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    // Return in a text box must not press whichever button happens to be the default.
    for (auto* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
}

int BulkChangeDialog::choice(QRadioButton* first, QRadioButton* second) const {
    return first->isChecked() ? 1 : second->isChecked() ? 2 : 0;
}

void BulkChangeDialog::changeGenre() {
    if (m_genre->currentIndex() < 0) {
        prompter().message(Icon::Warning, "ジャンル選択", "ジャンルが選択されていません。");
        return;
    }
    const std::string entry = ss(m_genre->currentText());
    const std::string name = entry.substr(0, entry.find('_'));
    auto id = sites::genreIdOfEntry(entry);
    if (!id) return;
    if (prompter().message(Icon::None, "確認", qs(sites::genreConfirmText(name)), Buttons::YesNo) != Answer::Yes) return;
    sites::moveSitesToGenre(*m_db, app().mode, m_main.selectedSiteIds(), *id);
    QApplication::beep();
}

void BulkChangeDialog::changeStates() {
    const sites::StateChoice c{choice(m_options[0], m_options[1]), choice(m_options[2], m_options[3]),
                               choice(m_options[4], m_options[5])};
    if (prompter().message(Icon::None, "確認", qs(sites::stateConfirmText(c)), Buttons::YesNo) != Answer::Yes) return;
    sites::setSiteStates(*m_db, app().mode, m_main.selectedSiteIds(), c);
    QApplication::beep();
}

void BulkChangeDialog::changeSort() {
    sites::SortPlan plan;
    if (auto error = sites::validateSortPlan(ss(m_sort[0]->text()), ss(m_sort[1]->text()), plan)) {
        prompter().message(Icon::Warning, "ソート", qs(*error));
        return;
    }
    if (prompter().message(Icon::None, "確認", qs(sites::sortConfirmText(plan)), Buttons::YesNo) != Answer::Yes) return;
    sites::renumberSites(*m_db, app().mode, m_main.selectedSiteIds(), plan);
    QApplication::beep();
}

void BulkChangeDialog::exportSites() {
    const QString chosen = prompter().saveFile("エクスポート", qs(app().folder), "(KR形式:*.krs) (*.krs)", {});
    if (chosen.isEmpty()) return;
    const QString path = qs(exchange::exchangeFilePath(ss(chosen)));
    auto memo = prompter().input("エクスポートデータのメモ",
                                 "エクスポートファイルに『メモ』を付けることができます。\n\n"
                                 "このファイルが何であるか分かるように簡潔なメモを入力してください。",
                                 qs(core::todayIsoDate()));
    if (!exchange::writeExchangeFile(ss(path), ss(memo.value_or(QString())), *m_db, app().mode, m_main.selectedSiteIds())) {
        prompter().message(Icon::Error, "エクスポート", "ファイルを書き込めませんでした。\n" + path);
        return;
    }
    prompter().message(Icon::Information, "完了", "エクスポートが完了しました。");
}

} // namespace gui
