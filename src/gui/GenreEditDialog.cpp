#include "gui/GenreEditDialog.h"

#include "core/Schema.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/Controls.h"
#include "gui/Prompter.h"
#include "sites/GenreRules.h"
#include "ui_GenreEditDialog.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

namespace gui {

GenreEditDialog::GenreEditDialog(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::GenreEditDialog>()) {
    m_ui->setupUi(this);
    restoreArrayNames(this);
    m_db = core::Database::open(app().path("link.mdb"));
    connect(m_ui->Command1, &QPushButton::clicked, this, &GenreEditDialog::addGenre);
    // A one-page collection has no page file names to leave out.
    if (app().mode.onePage())
        m_ui->lblFree->setText("ジャンル分けをしない場合でも､最低1つのジャンルを作成する必要があります｡");

    m_grid = m_ui->msgGenreList;
    const int widths[] = {800, 2000, app().mode.onePage() ? 0 : 1500, 800};
    for (int c = 0; c < 4; ++c) {
        m_grid->setColumnWidth(c, widths[c] / 15);
        m_grid->setColumnHidden(c, widths[c] == 0);
    }
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) { beginEdit(r + 1, c); });

    // The edit box floats over the cell it edits, inside the grid's own area.
    m_input = new QLineEdit(m_grid->viewport());
    m_input->setObjectName("txtInput");
    m_input->hide();
    m_input->installEventFilter(this);
    rebuild();
}

GenreEditDialog::~GenreEditDialog() = default;

void GenreEditDialog::rebuild() {
    m_grid->setUpdatesEnabled(false);
    const auto rows = sites::loadGenreRows(*m_db, app().mode);
    m_grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& g = rows[static_cast<size_t>(r)];
        const QString cells[] = {QString::number(g.id), qs(g.name), qs(g.htmlName), qs(g.sort)};
        for (int c = 0; c < 4; ++c)
            m_grid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    m_grid->setUpdatesEnabled(true);
}

void GenreEditDialog::addGenre() {
    auto answer = prompter().input("ジャンルの追加", "追加するジャンル名の入力");
    const std::string name = core::trimSpaces(ss(answer.value_or(QString())));
    if (!sites::genreNameAllowed(name)) {
        prompter().message(Icon::Warning, "使用できない文字", "ページ名に　_<>　は使用できません。",
                           Buttons::OkCancel);
        return;
    }
    if (name.empty()) return;
    sites::addGenre(*m_db, app().mode, name);
    rebuild();
}

// Rows are counted as the grid shows them: row 0 is the header.
void GenreEditDialog::beginEdit(int row, int column) {
    if (column == 0 || row == 0 || (column == 2 && app().mode.onePage())) return;
    if (row > m_grid->rowCount()) return;
    if (m_grid->item(row - 1, 0)->text().toLongLong() < 3) {
        prompter().message(Icon::Warning, "編集できません。", "【保留】と【ダメサイト】の編集はできません。");
        return;
    }
    m_editRow = row;
    m_editColumn = column;
    QTableWidgetItem* cell = m_grid->item(row - 1, column);
    m_textAtStart = cell ? cell->text() : QString();
    m_input->setGeometry(m_grid->visualItemRect(cell));
    // Only the name has a size; the page file name and the sort number take what the box takes.
    m_input->setMaxLength(column == 1 ? static_cast<int>(core::kGenreNameSize) : 32767);
    m_input->setText(column == 1 ? qs(core::fitColumn(ss(m_textAtStart), core::kGenreNameSize))
                                 : m_textAtStart);
    m_input->show();
    m_input->setFocus();
    m_input->selectAll();
}

void GenreEditDialog::commitEdit() {
    if (m_editRow < 0 || m_committing) return;
    m_committing = true;
    const int row = m_editRow;
    const long long id = m_grid->item(row - 1, 0)->text().toLongLong();
    const sites::EditOutcome out =
        sites::commitGenreEdit(*m_db, app().mode, id, m_editColumn, ss(m_input->text()), ss(m_textAtStart));
    if (out.kind == sites::EditOutcome::Kind::Refused)
        prompter().message(Icon::Warning, qs(out.title), qs(out.text),
                           out.title == "使用できない文字" ? Buttons::OkCancel : Buttons::Ok);
    if (out.kind != sites::EditOutcome::Kind::Unchanged) {
        rebuild();
        for (int r = 0; r < m_grid->rowCount(); ++r)
            if (m_grid->item(r, 0)->text().toLongLong() == id) m_grid->setCurrentCell(r, m_editColumn);
    }
    m_editRow = m_editColumn = -1;
    m_input->hide();
    m_committing = false;
}

void GenreEditDialog::done(int result) {
    commitEdit();
    QDialog::done(result);
}

bool GenreEditDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_input && event->type() == QEvent::FocusOut) {
        // The box's own context menu and a visit to another program give the focus back to the box:
        // the edit goes on (a paste from that menu must land in a visible box).
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            QTimer::singleShot(0, this, &GenreEditDialog::commitEdit);
    }
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        auto key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            commitEdit();
            return true;
        }
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            // The grid would move its current cell under the open box and leave the edit hanging:
            // the edit is stored first, then Tab moves on from the edited cell as it does in the grid.
            if (m_editRow > 0) m_grid->setCurrentCell(m_editRow - 1, m_editColumn);
            commitEdit();
            m_grid->setFocus(key == Qt::Key_Tab ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            QKeyEvent move(QEvent::KeyPress, key, static_cast<QKeyEvent*>(event)->modifiers());
            QApplication::sendEvent(m_grid, &move);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace gui
