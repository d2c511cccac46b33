/*
 * Edits the three request-letter templates. Each one is read from its file when the dialog is
 * built, and only one box is visible at a time. Tag buttons insert placeholder tags at the caret,
 * and tags are coloured red in the shown box. Every close goes through done, which writes all
 * three files once and warns with the names of any it could not write.
 */
#include "gui/KeisaiIraiDialog.h"

#include "checkbrowser/RequestTemplates.h"
#include "core/ProgramFolder.h"
#include "gui/App.h"
#include "gui/Controls.h"
#include "gui/Prompter.h"
#include "ui_KeisaiIraiDialog.h"

#include <QPushButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

namespace gui {
namespace {

using checkbrowser::RequestTemplate;

// Indexed by the tag button number, so cmdInputTag_k_ inserts kTags[k].
const char* const kTags[] = {"[++SiteName++]", "[++SiteURL++]", "[++GenreName++]", "[++GenreFileName++]",
                             "[++SiteRank++]"};

// The file name depends on the current app mode as well as on the template index 0–2.
std::string templatePath(int index) {
    return app().path(checkbrowser::templateFileName(app().mode, static_cast<RequestTemplate>(index)));
}

} // namespace

KeisaiIraiDialog::KeisaiIraiDialog(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::KeisaiIraiDialog>()) {
    m_ui->setupUi(this);
    restoreArrayNames(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    m_select = {m_ui->Command1_0_, m_ui->Command1_1_, m_ui->Command1_2_};
    for (int i = 0; i < 3; ++i)
        connect(m_select[i], &QPushButton::clicked, this, [this, i] { showTemplate(i); });

    m_text = {m_ui->txtText_0_, m_ui->txtText_1_, m_ui->txtText_2_};
    // The letters' font is kept with their rules, where the sample letter is written for it.
    const QFont font(checkbrowser::kTemplateFontFamily, checkbrowser::kTemplateFontPoints);
    for (int i = 0; i < 3; ++i) {
        m_text[i]->setFont(font);
        const checkbrowser::TemplateText t = checkbrowser::readTemplateFile(templatePath(i));
        // Remembered so that saveAll keeps the original file before overwriting one that could not
        // be decoded.
        m_readable[i] = t.readable;
        // An empty text shows the sample letter instead, and closing writes that sample to the
        // file.
        m_text[i]->setPlainText(t.text.isEmpty() ? checkbrowser::sampleLetter() : t.text);
    }

    const QPushButton* const tags[] = {m_ui->cmdInputTag_0_, m_ui->cmdInputTag_1_, m_ui->cmdInputTag_2_,
                                       m_ui->cmdInputTag_3_, m_ui->cmdInputTag_4_};
    for (int k = 0; k < 5; ++k)
        connect(tags[k], &QPushButton::clicked, this, [this, k] { insertTag(k); });
    // Typing does not recolour, so Command2 repaints the tags of the shown box on demand.
    connect(m_ui->Command2, &QPushButton::clicked, this, [this] { colourTags(m_shown); });

    showTemplate(0);
}

KeisaiIraiDialog::~KeisaiIraiDialog() = default;

void KeisaiIraiDialog::showTemplate(int index) {
    colourTags(index);
    for (int i = 0; i < 3; ++i) {
        m_text[i]->setVisible(i == index);
        // The shown template's button is disabled, so only the other two can be chosen.
        m_select[i]->setEnabled(i != index);
    }
    m_shown = index;
    m_text[index]->setFocus();
}

void KeisaiIraiDialog::colourTags(int index) {
    QTextEdit* box = m_text[index];
    QTextCursor c(box->document());
    // The whole document is reset to black first, which clears the red from text that no longer
    // forms a tag. Then each span from tagSpans is painted red.
    c.select(QTextCursor::Document);
    QTextCharFormat f;
    f.setForeground(QColor(0, 0, 0));
    c.mergeCharFormat(f);
    f.setForeground(QColor(255, 0, 0));
    for (auto [start, length] : checkbrowser::tagSpans(box->toPlainText())) {
        c.setPosition(start);
        c.setPosition(start + length, QTextCursor::KeepAnchor);
        c.mergeCharFormat(f);
    }
}

void KeisaiIraiDialog::insertTag(int tagIndex) {
    QTextEdit* box = m_text[m_shown];
    const QString tag = kTags[tagIndex];
    // A selection is kept: the tag goes in front of it.
    const int p = box->textCursor().selectionStart();
    QTextCursor c(box->document());
    c.setPosition(p);
    // A plain format keeps the tag from taking the colour of its neighbours until colourTags
    // paints it.
    c.insertText(tag, QTextCharFormat());
    colourTags(m_shown);
    QTextCursor caret = box->textCursor();
    // The caret goes just past the tag. For example, p = 10 with "[++SiteURL++]" (13 characters)
    // gives 23.
    caret.setPosition(p + int(tag.size()));
    box->setTextCursor(caret);
    box->setFocus();
}

void KeisaiIraiDialog::done(int result) {
    // Accept, reject, Esc and the close button all end here, so every way out saves.
    saveAll();
    QDialog::done(result);
}

void KeisaiIraiDialog::saveAll() {
    // Guards against writing the files twice if done runs more than once.
    if (m_saved) return;
    m_saved = true;
    QStringList failed;
    for (int i = 0; i < 3; ++i) {
        const std::string path = templatePath(i);
        if (!m_readable[i]) checkbrowser::keepUndecodableOriginal(path);
        if (!checkbrowser::writeTemplateFile(path, m_text[i]->toPlainText()))
            failed << qs(checkbrowser::templateFileName(app().mode, static_cast<RequestTemplate>(i)));
    }
    if (!failed.isEmpty())
        prompter().message(Icon::Warning, "保存できません。",
                           "次のファイルに書き込めませんでした。\n\n" + failed.join("\n"));
}

} // namespace gui
