#include "gui/KeisaiIraiDialog.h"

#include "checkbrowser/RequestTemplates.h"
#include "core/ProgramFolder.h"
#include "gui/App.h"
#include "gui/Prompter.h"

#include <QLabel>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

namespace gui {
namespace {

using checkbrowser::RequestTemplate;

const char* const kTags[] = {"[++SiteName++]", "[++SiteURL++]", "[++GenreName++]", "[++GenreFileName++]",
                             "[++SiteRank++]"};
const char* const kTagCaptions[] = {"タグ挿入：サイト名", "タグ挿入：サイトURL", "タグ挿入：ジャンル名",
                                    "タグ挿入：ジャンルファイル名", "タグ挿入：掲載順位"};
const char* const kSelectCaptions[] = {"掲載依頼掲示板用", "掲載依頼メール用", "掲載返事用"};

// 15 twips make one pixel.
constexpr int kBoxX = 120 / 15, kBoxY = 720 / 15, kBoxW = 560, kBoxH = 380;

std::string templatePath(int index) {
    return app().path(checkbrowser::templateFileName(app().mode, static_cast<RequestTemplate>(index)));
}

} // namespace

KeisaiIraiDialog::KeisaiIraiDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("frmKeisaiIrai");
    setWindowTitle("リンク掲載依頼文の編集");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    for (int i = 0; i < 3; ++i) {
        m_select[i] = new QPushButton(kSelectCaptions[i], this);
        m_select[i]->setObjectName(QString("Command1(%1)").arg(i));
        m_select[i]->setAutoDefault(false);
        m_select[i]->setGeometry(kBoxX + i * 130, 8, 124, 28);
        connect(m_select[i], &QPushButton::clicked, this, [this, i] { showTemplate(i); });
    }
    auto* note = new QLabel("編集後は自動的に保存します。", this);
    note->setGeometry(kBoxX + 400, 8, 200, 28);
    QPalette red = note->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    note->setPalette(red);

    const QFont font(checkbrowser::kTemplateFontFamily, checkbrowser::kTemplateFontPoints);
    for (int i = 0; i < 3; ++i) {
        m_text[i] = new QTextEdit(this);
        m_text[i]->setObjectName(QString("txtText(%1)").arg(i));
        m_text[i]->setAcceptRichText(false); // only the plain text is stored
        m_text[i]->setFont(font);
        m_text[i]->setGeometry(kBoxX, kBoxY, kBoxW, kBoxH);
        const checkbrowser::TemplateText t = checkbrowser::readTemplateFile(templatePath(i));
        m_readable[i] = t.readable;
        m_text[i]->setPlainText(t.text.isEmpty() ? checkbrowser::sampleLetter() : t.text);
    }

    const int toolX = kBoxX + kBoxW + 8;
    for (int k = 0; k < 5; ++k) {
        auto* b = new QPushButton(kTagCaptions[k], this);
        b->setObjectName(QString("cmdInputTag(%1)").arg(k));
        b->setAutoDefault(false);
        b->setGeometry(toolX, kBoxY + k * 34, 200, 28);
        connect(b, &QPushButton::clicked, this, [this, k] { insertTag(k); });
    }
    auto* colour = new QPushButton("タグを赤色にする", this);
    colour->setObjectName("Command2");
    colour->setAutoDefault(false);
    colour->setGeometry(toolX, kBoxY + 5 * 34 + 12, 200, 28);
    connect(colour, &QPushButton::clicked, this, [this] { colourTags(m_shown); });

    setFixedSize(toolX + 200 + 8, kBoxY + kBoxH + 8);
    showTemplate(0);
}

void KeisaiIraiDialog::showTemplate(int index) {
    colourTags(index);
    for (int i = 0; i < 3; ++i) {
        m_text[i]->setVisible(i == index);
        m_select[i]->setEnabled(i != index);
    }
    m_shown = index;
    m_text[index]->setFocus();
}

void KeisaiIraiDialog::colourTags(int index) {
    QTextEdit* box = m_text[index];
    QTextCursor c(box->document());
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
    c.insertText(tag, QTextCharFormat());
    colourTags(m_shown);
    QTextCursor caret = box->textCursor();
    caret.setPosition(p + int(tag.size()));
    box->setTextCursor(caret);
    box->setFocus();
}

void KeisaiIraiDialog::done(int result) {
    saveAll();
    QDialog::done(result);
}

void KeisaiIraiDialog::saveAll() {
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
