/*
 * Builds and drives the widgets of one site record for whatever form lays them out. create makes
 * the boxes and wires their edit and recolour signals; show and clearForNew fill them; read turns
 * them back into a SiteForm. save, checkRepetition, pasteExchangeData and fillRequest run the site
 * rules against a database and report through showSiteNotice. Their database work goes through
 * guardedDbStep, so a std::exception becomes an error box and the step stops where it was. In the
 * one-page collection, show, clearForNew and the paste leave the comment box alone, so the note
 * applyModeRules put there stays.
 */
#include "gui/SiteFields.h"

#include "checkbrowser/RequestTemplates.h"
#include "core/Schema.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/Controls.h"
#include "sites/SiteRecord.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace gui {
// Maps the rule's icon one to one onto the prompter's icon, so the rules layer needs no GUI types.
Answer showSiteNotice(const sites::SiteNotice& n, Buttons buttons) {
    Icon icon = Icon::None;
    switch (n.icon) {
    case sites::SiteNotice::Icon::None: icon = Icon::None; break;
    case sites::SiteNotice::Icon::Information: icon = Icon::Information; break;
    case sites::SiteNotice::Icon::Warning: icon = Icon::Warning; break;
    case sites::SiteNotice::Icon::Error: icon = Icon::Error; break;
    }
    return prompter().message(icon, qs(n.title), qs(n.text), buttons);
}

// Only std::exception is caught; anything else still leaves the step and its caller.
void guardedDbStep(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        prompter().message(Icon::Error, {}, "データベースの操作に失敗しました。\n\n" + QString::fromUtf8(e.what()));
    }
}

// The widgets are made without parents, so they belong to whatever layout the caller puts them in.
SiteFields SiteFields::create(const std::function<void()>& edited) {
    SiteFields f;
    f.lblSiteId = new QLabel;
    f.lblSiteId->setObjectName("lblSiteID");
    // Index 4 is skipped: it stays null in line, and the comment is the separate QPlainTextEdit.
    for (int i : {0, 1, 2, 3, 5}) {
        f.line[i] = new QLineEdit;
        f.line[i]->setObjectName(QString("txtSiteData(%1)").arg(i));
        // The box itself is the context object, so the connection goes away with the box.
        QObject::connect(f.line[i], &QLineEdit::textChanged, f.line[i], [edited] { edited(); });
        selectAllOnEntry(f.line[i]);
    }
    f.line[0]->setMaxLength(static_cast<int>(core::kSiteNameSize));
    f.genre = new GenreDropDown;
    f.genre->setObjectName("cboGenreTitle");
    QObject::connect(f.genre, &QComboBox::currentIndexChanged, f.genre, [edited] { edited(); });
    const char* checkCaptions[] = {"表示・非表示", "掲載依頼", "リンク元確認"};
    for (int i = 0; i < 3; ++i) {
        f.checks[i] = new QCheckBox(checkCaptions[i]);
        f.checks[i]->setObjectName(QString("chkCheked(%1)").arg(i));
    }
    // The lambda holds a copy of f, but the copy points at the same three check boxes, so
    // recolouring still works after create returns; ticking calls recolourChecks and never edited.
    for (QCheckBox* c : f.checks) QObject::connect(c, &QCheckBox::toggled, c, [f] { f.recolourChecks(); });
    f.commentCount = new QLabel("0文字");
    f.commentCount->setObjectName("lblCommentCnt");
    f.comment = new QPlainTextEdit;
    f.comment->setObjectName("txtSiteData(4)");
    f.comment->setFixedHeight(90);
    f.comment->setTabChangesFocus(true);
    selectAllOnEntry(f.comment);
    // The count is checkbrowser::characterCount of the text, not the QString length, so it follows
    // the browser's own way of counting.
    QObject::connect(f.comment, &QPlainTextEdit::textChanged, f.comment, [edited, comment = f.comment, count = f.commentCount] {
        edited();
        count->setText(QString::number(checkbrowser::characterCount(comment->toPlainText())) + "文字");
    });
    f.linkText = new QLineEdit;
    f.linkText->setObjectName("txtLinkText");
    f.linkText->setReadOnly(true);
    f.linkText->setMaxLength(static_cast<int>(core::kLinkTextSize));
    return f;
}

// Outside the one-page collection the comment box is left as create made it.
void SiteFields::applyModeRules() const {
    if (!app().mode.onePage()) return;
    comment->setPlainText("使用しません。");
    comment->setEnabled(false);
}

sites::SiteForm SiteFields::read() const {
    sites::SiteForm f;
    f.siteName = ss(line[0]->text());
    f.siteUrl = ss(line[1]->text());
    f.linkRef = ss(line[2]->text());
    f.bannerUrl = ss(line[3]->text());
    f.comment = ss(comment->toPlainText());
    f.sortText = ss(line[5]->text());
    f.linkText = ss(linkText->text());
    // With no entry selected (index -1, as clearForNew leaves it) genreEntry keeps the SiteForm
    // default.
    if (genre->currentIndex() >= 0) f.genreEntry = ss(genre->currentText());
    f.view = checks[0]->isChecked();
    f.sinsei = checks[1]->isChecked();
    f.checked = checks[2]->isChecked();
    return f;
}

// Without a database it returns false and shows nothing.
bool SiteFields::save(core::Database* db, sites::EditedSite& site) const {
    if (!db) return false;
    bool saved = false;
    guardedDbStep([&] {
        sites::SiteForm f = read();
        // The form is compared with the boxes after the call, so the rules may rewrite the
        // addresses and sort text in f.
        sites::SaveOutcome out = sites::saveSiteForm(*db, app().mode, site, f, core::nowIsoDateTime());
        if (out.rowGone) {
            // Answering anything but Yes stops here: nothing is stored and no refusal box follows.
            if (showSiteNotice(*out.refusal, Buttons::YesNo) != Answer::Yes) return;
            // Forgetting the loaded row makes the second attempt store the record as a new one;
            // the form is read again so that it starts from the boxes rather than from what the
            // first attempt left in f.
            site.loaded.reset();
            f = read();
            out = sites::saveSiteForm(*db, app().mode, site, f, core::nowIsoDateTime());
        }
        // The addresses are written back even when the save is refused, so the user sees them as
        // the rules left them.
        if (qs(f.siteUrl) != line[1]->text()) line[1]->setText(qs(f.siteUrl));
        if (qs(f.linkRef) != line[2]->text()) line[2]->setText(qs(f.linkRef));
        if (!out.saved) {
            showSiteNotice(*out.refusal);
            return;
        }
        // The ID and sort boxes change only on success, when shownId holds the ID the save settled
        // on.
        lblSiteId->setText(QString::number(site.shownId));
        if (qs(f.sortText) != line[5]->text()) line[5]->setText(qs(f.sortText));
        QApplication::beep();
        saved = true;
    });
    return saved;
}

void SiteFields::clearForNew(int id) const {
    lblSiteId->setText(QString::number(id));
    // Index -1 clears the selection, so read() sends no genre until one is picked.
    genre->setCurrentIndex(-1);
    for (int i : {0, 1, 2, 3}) line[i]->clear();
    // The one-page collection keeps its note in the disabled comment box.
    if (!app().mode.onePage()) comment->clear();
    // The sort box starts as the ID itself; for a new record 42 it shows "42".
    line[5]->setText(QString::number(id));
    linkText->clear();
    for (QCheckBox* c : checks) c->setChecked(false);
}

void SiteFields::show(int id, const sites::SiteRecord& r) const {
    lblSiteId->setText(QString::number(id));
    // A name stored longer than its column (by an older version) is shown as it can be stored.
    line[0]->setText(qs(core::fitColumn(r.siteName, core::kSiteNameSize)));
    line[1]->setText(qs(r.siteUrl));
    line[2]->setText(qs(r.linkRef));
    line[3]->setText(qs(r.bannerUrl));
    if (!app().mode.onePage()) comment->setPlainText(qs(r.comment));
    line[5]->setText(qs(sites::sortText(r)));
    linkText->setText(qs(core::fitColumn(r.linkText, core::kLinkTextSize)));
    checks[0]->setChecked(r.view);
    checks[1]->setChecked(r.sinsei);
    checks[2]->setChecked(r.checked);
    // When the record has no genre, or no entry's ID matches it, the combo keeps whatever it
    // showed before.
    if (r.genreId)
        for (int i = 0; i < genre->count(); ++i)
            if (sites::genreIdOfEntry(ss(genre->itemText(i))) == r.genreId) {
                genre->setCurrentIndex(i);
                break;
            }
}

void SiteFields::recolourChecks() const {
    for (QCheckBox* c : checks) {
        QPalette pal = c->palette();
        // Ticked boxes turn red and the rest black, through each box's own palette.
        pal.setColor(QPalette::WindowText, c->isChecked() ? QColor(255, 0, 0) : QColor(0, 0, 0));
        c->setPalette(pal);
    }
}

void SiteFields::checkRepetition(core::Database* db, const sites::EditedSite& site) const {
    const std::string url = ss(line[1]->text());
    // The address is judged before the database is needed, so its refusal shows even without a
    // database.
    if (auto refusal = sites::duplicateCheckRefusal(url)) {
        showSiteNotice(*refusal);
        return;
    }
    if (!db) return;
    // ownId is passed with the matches, so the report can tell the record being edited apart from
    // other sites with the same address.
    guardedDbStep([&] { showSiteNotice(sites::duplicateCheckReport(sites::findSitesByUrl(*db, app().mode, url), site.ownId(), url)); });
}

bool SiteFields::pasteExchangeData(core::Database* db, const sites::EditedSite& site) const {
    const sites::PastedSite p = sites::readPastedSite(ss(QGuiApplication::clipboard()->text()));
    // An empty paste only tells the user and changes nothing.
    if (p.empty()) {
        showSiteNotice(sites::pasteNothingCopied());
        return false;
    }
    if (!db) return false;
    // Only a stored record has data of its own to overwrite.
    if (!site.isNew() &&
        showSiteNotice(sites::pasteOverwriteQuestion(site.shownId), Buttons::OkCancel) != Answer::Ok)
        return false;

    bool replaced = false;
    auto offer = [&](const std::string& value, const char* label, const QString& current,
                     const std::function<void(const QString&)>& set) {
        // An empty pasted value never clears a box.
        if (value.empty()) return;
        // A box that is blank after trimming is filled without asking; only an explicit No keeps
        // its text.
        if (!core::trimSpaces(ss(current)).empty() &&
            showSiteNotice(sites::pasteReplaceQuestion(label, ss(current), value), Buttons::YesNo) == Answer::No)
            return;
        set(qs(value));
        replaced = true;
    };
    offer(p.siteName, "サイト名", line[0]->text(), [this](const QString& t) { line[0]->setText(t); });
    offer(p.siteUrl, "サイトURL", line[1]->text(), [this](const QString& t) { line[1]->setText(t); });
    offer(p.linkRef, "リンク元URL", line[2]->text(), [this](const QString& t) { line[2]->setText(t); });
    // The one-page collection neither loads nor saves comments: its note stays in the box.
    if (!app().mode.onePage())
        offer(p.comment, "紹介文", comment->toPlainText(), [this](const QString& t) { comment->setPlainText(t); });
    // The done box shows only when at least one box changed.
    if (replaced) showSiteNotice(sites::pasteDone());
    return replaced;
}

void SiteFields::fillRequest(core::Database* db, int siteId, int buttonIndex) const {
    // Without a selected genre, or a database, the button does nothing.
    if (genre->currentIndex() < 0 || !db) return;
    auto genreId = sites::genreIdOfEntry(ss(genre->currentText()));
    if (!genreId) return;
    // 0 is the mail letter and 1 the board letter; every other index, 3 included, is the reply.
    const auto which = buttonIndex == 0   ? checkbrowser::RequestTemplate::Mail
                       : buttonIndex == 1 ? checkbrowser::RequestTemplate::Bbs
                                          : checkbrowser::RequestTemplate::Reply;
    guardedDbStep([&] {
        const QString text = checkbrowser::fillRequestLetter(*db, app().mode, app().folder, which, line[0]->text(),
                                                             line[1]->text(), *genreId, siteId);
        QClipboard* clip = QGuiApplication::clipboard();
        // The clipboard is cleared before the letter goes in, so nothing of the earlier contents
        // stays with it.
        clip->clear();
        clip->setText(text);
        prompter().message(Icon::Information, "クリップボードに保存", checkbrowser::clipboardSavedText(which, text));
    });
}

} // namespace gui
