#include "gui/SiteEditDialog.h"

#include "checkbrowser/RequestTemplates.h"
#include "core/IniFile.h"
#include "core/Schema.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "fetch/PageDownload.h"
#include "gui/Background.h"
#include "gui/BannerTools.h"
#include "gui/SiteFields.h"
#include "gui/LinkProbe.h"
#include "gui/KeisaiIraiDialog.h"
#include "gui/Prompter.h"
#include "sites/SiteRecord.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui {
namespace {

constexpr const char* kNotUsed = "使用しません。";


QPushButton* button(const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QLabel* label(const QString& text) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

int pSiteEdit(int linkId, QWidget* parent) {
    SiteEditDialog dialog(linkId, parent);
    dialog.exec();
    return dialog.siteId();
}

SiteEditDialog::SiteEditDialog(int linkId, QWidget* parent) : QDialog(parent), m_siteId(linkId) {
    setObjectName("frmSiteEdit");
    setWindowTitle("サイトデータの編集");
    buildWidgets();
    load();
}

SiteEditDialog::~SiteEditDialog() = default;

void SiteEditDialog::buildWidgets() {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;

    grid->addWidget(label("ID"), row, 0);
    const SiteFields made = SiteFields::create([this] { markEdited(); });
    m_lblSiteId = made.lblSiteId;
    m_line = made.line;
    m_genre = made.genre;
    m_checks = made.checks;
    m_comment = made.comment;
    m_commentCount = made.commentCount;
    m_linkText = made.linkText;
    grid->addWidget(m_lblSiteId, row, 1);
    grid->addWidget(label("並び順"), row, 2);
    ++row;

    const char* captions[] = {"サイト名", "サイトURL", "リンク元URL", "バナー画像", "紹介文", "並び順"};
    grid->addWidget(m_line[5], 0, 3);
    for (int i : {0, 1, 2}) {
        grid->addWidget(label(captions[i]), row, 0);
        grid->addWidget(m_line[i], row, 1, 1, 3);
        if (i == 1) grid->addWidget(button("cmdCheckRepetition", "重複チェック"), row, 4);
        ++row;
    }

    grid->addWidget(label("ジャンル"), row, 0);
    grid->addWidget(m_genre, row, 1, 1, 3);
    ++row;

    grid->addWidget(label("状態"), row, 0);
    auto* checks = new QHBoxLayout;
    // The boxes' own state is not an edit: closing after only ticking them asks nothing.
    for (QCheckBox* c : m_checks) checks->addWidget(c);
    checks->addStretch();
    grid->addLayout(checks, row, 1, 1, 3);
    ++row;

    grid->addWidget(label("バナー画像"), row, 0);
    grid->addWidget(m_line[3], row, 1, 1, 2);
    auto* bannerButtons = new QHBoxLayout;
    bannerButtons->addWidget(button("cmdOpenBanner", "参照"));
    bannerButtons->addWidget(button("cmdBannerDelete", "バナー削除"));
    grid->addLayout(bannerButtons, row, 3, 1, 2);
    ++row;
    m_bannerFrame = new BannerPreview;
    grid->addWidget(m_bannerFrame, row, 1, 1, 4);
    ++row;

    auto* commentCaption = new QVBoxLayout;
    commentCaption->addWidget(label("紹介文"));
    commentCaption->addWidget(m_commentCount);
    commentCaption->addStretch();
    grid->addLayout(commentCaption, row, 0);
    grid->addWidget(m_comment, row, 1, 1, 4);
    ++row;

    grid->addWidget(label("リンク元文字列"), row, 0);
    grid->addWidget(m_linkText, row, 1, 1, 4);
    ++row;

    // Tools that act on the record being edited.
    auto* tools = new QHBoxLayout;
    layout->addLayout(tools);
    auto* requests = new QGroupBox("掲載依頼メッセージ");
    auto* requestButtons = new QHBoxLayout(requests);
    const char* requestCaptions[] = {"メール用", "掲示板用", "編集", "掲載返事"};
    for (int i = 0; i < 4; ++i) {
        auto* b = button(QString("cmdKeisaiIrai(%1)").arg(i), requestCaptions[i]);
        if (i == 2)
            connect(b, &QPushButton::clicked, this, &SiteEditDialog::editTemplates);
        else
            connect(b, &QPushButton::clicked, this, [this, i] { fillRequest(i); });
        requestButtons->addWidget(b);
    }
    tools->addWidget(requests);

    auto* probe = new QGroupBox("リンク元文字列の取得");
    auto* probeRow = new QHBoxLayout(probe);
    probeRow->addWidget(label("自分のURL"));
    m_myUrl = new QLineEdit;
    m_myUrl->setObjectName("txtMyURL");
    probeRow->addWidget(m_myUrl);
    probeRow->addWidget(button("cmdGetLinkText", "リンク元チェック"));
    tools->addWidget(probe);

    auto* more = new QHBoxLayout;
    layout->addLayout(more);
    auto* download = new QGroupBox("URLを指定してバナーをダウンロード");
    auto* downloadRow = new QHBoxLayout(download);
    downloadRow->addWidget(label("バナーURL"));
    m_toolBanner = new QLineEdit("http://");
    m_toolBanner->setObjectName("txtToolBanner");
    selectAllOnEntry(m_toolBanner);
    downloadRow->addWidget(m_toolBanner);
    downloadRow->addWidget(button("cmdToolBannerDownload", "ダウンロード"));
    more->addWidget(download);
    auto* paste = button("cmdKorvaneDataPaste", "コルヴェイン用データの貼付け");
    more->addWidget(paste);

    auto* saveRow = new QHBoxLayout;
    layout->addLayout(saveRow);
    saveRow->addStretch();
    const char* saveCaptions[] = {"保存", "保存して新規", "保存して閉じる", "閉じる"};
    std::array<QPushButton*, 4> saves{};
    for (int i = 0; i < 4; ++i) {
        saves[i] = button(QString("cmdSaveSiteData(%1)").arg(i), saveCaptions[i]);
        saveRow->addWidget(saves[i]);
    }
    connect(saves[0], &QPushButton::clicked, this, [this] { save(); });
    connect(saves[1], &QPushButton::clicked, this, &SiteEditDialog::saveAndNew);
    connect(saves[2], &QPushButton::clicked, this, &SiteEditDialog::saveAndClose);
    connect(saves[3], &QPushButton::clicked, this, &SiteEditDialog::reject);
    m_probe = new LinkProbe(this, m_linkText);
    connect(findChild<QPushButton*>("cmdGetLinkText"), &QPushButton::clicked, this,
            [this] { m_probe->start(m_myUrl->text(), m_line[2]->text()); });
    m_bannerTools = new BannerTools(this, m_bannerFrame, m_line[3], m_toolBanner, [this] { return m_lblSiteId->text().trimmed(); });
    m_bannerTools->fetch = [](const std::string& url) {
        fetch::DownloadOptions options;
        options.userAgent = fetch::kFileUserAgent;
        return runInBackground([&] { return fetch::downloadPage(url, options).body; });
    };
    connect(findChild<QPushButton*>("cmdOpenBanner"), &QPushButton::clicked, m_bannerTools, &BannerTools::chooseFile);
    connect(findChild<QPushButton*>("cmdBannerDelete"), &QPushButton::clicked, m_bannerTools, &BannerTools::deleteFiles);
    connect(findChild<QPushButton*>("cmdToolBannerDownload"), &QPushButton::clicked, m_bannerTools, &BannerTools::download);
    connect(findChild<QPushButton*>("cmdCheckRepetition"), &QPushButton::clicked, this,
            &SiteEditDialog::checkRepetition);
    connect(paste, &QPushButton::clicked, this, &SiteEditDialog::pasteExchangeData);
}

void SiteEditDialog::guarded(const std::function<void()>& step) { guardedDbStep(step); }

void SiteEditDialog::load() {
    const core::ModeContext& mode = app().mode;
    if (mode.onePage()) {
        m_comment->setPlainText(kNotUsed);
        m_comment->setEnabled(false);
    }
    const std::string own =
        core::trimSpaces(core::readSetting(app().settings.iniPath, "Vorlick_Section", "SerchURL", 4096));
    m_myUrl->setText(own.empty() ? "http://" : qs(own));

    guarded([&] {
        m_db = core::Database::open(app().path("link.mdb"));
        for (const sites::GenreEntry& g : sites::loadGenres(*m_db, mode))
            m_genre->addItem(qs(g.text()));
        m_genre->setCurrentIndex(-1);
        std::optional<sites::SiteRecord> r = sites::loadSiteRecord(*m_db, mode, m_siteId);
        if (!r) {
            showNewRecord(core::nextFreeId(*m_db, mode.siteTable, "LinkID"));
            return;
        }
        fields().show(m_siteId, *r);
        if (!core::trimSpaces(r->bannerUrl).empty()) m_bannerFrame->showBanner(core::trimSpaces(r->bannerUrl));
    });
    recolourChecks();
    m_edited = false;
}

void SiteEditDialog::showNewRecord(int id) {
    m_siteId = id;
    fields().clearForNew(id);
    m_bannerFrame->hide();
    m_edited = false;
}

sites::SiteForm SiteEditDialog::readForm() const { return fields().read(); }

bool SiteEditDialog::save() {
    if (!fields().save(m_db.get(), m_siteId)) return false;
    m_edited = false;
    return true;
}

void SiteEditDialog::saveAndNew() {
    if (!save()) return;
    guarded([&] { showNewRecord(core::nextFreeId(*m_db, app().mode.siteTable, "LinkID")); });
}

void SiteEditDialog::saveAndClose() {
    if (save()) reject();
}

void SiteEditDialog::reject() {
    if (m_probe->running()) {
        showSiteNotice(sites::closeWhileProbing());
        return;
    }
    if (m_edited && showSiteNotice(sites::closeWithUnsavedChanges(), Buttons::YesNo) == Answer::No) return;
    m_db.reset();
    QDialog::reject();
}

void SiteEditDialog::checkRepetition() { fields().checkRepetition(m_db.get(), m_siteId); }

void SiteEditDialog::pasteExchangeData() { fields().pasteExchangeData(m_db.get(), m_siteId); }

void SiteEditDialog::fillRequest(int buttonIndex) { fields().fillRequest(m_db.get(), m_siteId, buttonIndex); }

void SiteEditDialog::editTemplates() {
    KeisaiIraiDialog editor(this);
    editor.exec();
}

void SiteEditDialog::recolourChecks() { fields().recolourChecks(); }

SiteFields SiteEditDialog::fields() const {
    return {m_lblSiteId, m_line, m_comment, m_genre, m_checks, m_linkText};
}

} // namespace gui
