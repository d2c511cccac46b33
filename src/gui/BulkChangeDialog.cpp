/*
 * A dialog that applies one change at a time to the sites selected in the main window: moving them
 * to a genre, setting three state choices, renumbering their sort order, or exporting them to an
 * exchange file. It opens its own database connection when it is built and keeps it for its
 * lifetime. Each action reads the main window's selection when its button is pressed, asks for
 * confirmation, calls the matching sites:: or exchange:: function and beeps when that returns.
 */
#include "gui/BulkChangeDialog.h"

#include "core/Database.h"
#include "exchange/ExchangeFile.h"
#include "gui/App.h"
#include "gui/Controls.h"
#include "gui/MainWindow.h"
#include "gui/Prompter.h"
#include "sites/BulkChange.h"
#include "sites/SiteListing.h"
#include "ui_BulkChangeDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace gui {

BulkChangeDialog::BulkChangeDialog(QWidget* parent, MainWindow& main)
    : QDialog(parent), m_ui(std::make_unique<Ui::BulkChangeDialog>()), m_main(main) {
    m_ui->setupUi(this);
    restoreArrayNames(this);
    m_db = core::Database::open(app().path("link.mdb"));
    for (const auto& e : main.genreEntries())
        m_ui->cboGenre->addItem(qs(e));
    // No genre is preselected, so changeGenre warns until the user picks one.
    m_ui->cboGenre->setCurrentIndex(-1);
    connect(m_ui->cmdChange_0_, &QPushButton::clicked, this, &BulkChangeDialog::changeGenre);
    connect(m_ui->cmdChange_1_, &QPushButton::clicked, this, &BulkChangeDialog::changeStates);
    connect(m_ui->cmdChange_4_, &QPushButton::clicked, this, &BulkChangeDialog::changeSort);
    connect(m_ui->cmdExport, &QPushButton::clicked, this, &BulkChangeDialog::exportSites);
    connect(m_ui->cmdClose, &QPushButton::clicked, this, &QDialog::accept);
}

BulkChangeDialog::~BulkChangeDialog() = default;

// Maps a pair of radio buttons to 0, 1 or 2: 1 when the first is checked, 2 when the second is,
// and 0 when neither is.
int BulkChangeDialog::choice(QRadioButton* first, QRadioButton* second) const {
    return first->isChecked() ? 1 : second->isChecked() ? 2 : 0;
}

void BulkChangeDialog::changeGenre() {
    if (m_ui->cboGenre->currentIndex() < 0) {
        prompter().message(Icon::Warning, "ジャンル選択", "ジャンルが選択されていません。");
        return;
    }
    const std::string entry = ss(m_ui->cboGenre->currentText());
    // The display name is the entry's text up to its first underscore, for example "Books_3" gives
    // "Books"; with no underscore find returns npos and the whole entry is kept.
    const std::string name = entry.substr(0, entry.find('_'));
    auto id = sites::genreIdOfEntry(entry);
    // An entry the genre lookup cannot resolve ends the action silently, before any confirmation.
    if (!id) return;
    if (prompter().message(Icon::None, "確認", qs(sites::genreConfirmText(name)), Buttons::YesNo) !=
        Answer::Yes)
        return;
    sites::moveSitesToGenre(*m_db, app().mode, m_main.selectedSiteIds(), *id);
    QApplication::beep();
}

void BulkChangeDialog::changeStates() {
    const sites::StateChoice c{choice(m_ui->optView_0_, m_ui->optView_1_),
                               choice(m_ui->optSinsei_0_, m_ui->optSinsei_1_),
                               choice(m_ui->optKakunin_0_, m_ui->optKakunin_1_)};
    if (prompter().message(Icon::None, "確認", qs(sites::stateConfirmText(c)), Buttons::YesNo) != Answer::Yes)
        return;
    sites::setSiteStates(*m_db, app().mode, m_main.selectedSiteIds(), c);
    QApplication::beep();
}

void BulkChangeDialog::changeSort() {
    sites::SortPlan plan;
    // The two sort boxes are validated into plan; a returned message means the plan is unusable,
    // and nothing is written.
    if (auto error =
            sites::validateSortPlan(ss(m_ui->txtSort_0_->text()), ss(m_ui->txtSort_1_->text()), plan)) {
        prompter().message(Icon::Warning, "ソート", qs(*error));
        return;
    }
    if (prompter().message(Icon::None, "確認", qs(sites::sortConfirmText(plan)), Buttons::YesNo) !=
        Answer::Yes)
        return;
    sites::renumberSites(*m_db, app().mode, m_main.selectedSiteIds(), plan);
    QApplication::beep();
}

void BulkChangeDialog::exportSites() {
    const QString chosen =
        prompter().saveFile("エクスポート", qs(app().folder), "(KR形式:*.krs) (*.krs)", {});
    if (chosen.isEmpty()) return;
    // The file written, and named in the error below, is the path exchangeFilePath derives from
    // the chosen one.
    const QString path = qs(exchange::exchangeFilePath(ss(chosen)));
    auto memo = prompter().input("エクスポートデータのメモ",
                                 "エクスポートファイルに『メモ』を付けることができます。\n\n"
                                 "このファイルが何であるか分かるように簡潔なメモを入力してください。",
                                 qs(core::todayIsoDate()));
    // A cancelled memo prompt still exports, with an empty memo; the prompt offers today's date as
    // its default.
    if (!exchange::writeExchangeFile(ss(path), ss(memo.value_or(QString())), *m_db, app().mode,
                                     m_main.selectedSiteIds())) {
        prompter().message(Icon::Error, "エクスポート", "ファイルを書き込めませんでした。\n" + path);
        return;
    }
    prompter().message(Icon::Information, "完了", "エクスポートが完了しました。");
}

} // namespace gui
