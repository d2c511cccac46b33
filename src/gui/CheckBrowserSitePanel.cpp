#include "gui/CheckBrowserSitePanel.h"
#include "gui/SiteFields.h"

#include "checkbrowser/RequestTemplates.h"
#include "core/IniFile.h"
#include "core/Schema.h"
#include "core/TextCodec.h"
#include "fetch/PageDownload.h"
#include "gui/App.h"
#include "gui/Background.h"
#include "gui/BannerTools.h"
#include "gui/KeisaiIraiDialog.h"
#include "gui/LinkProbe.h"
#include "sites/SiteListing.h"
#include "sites/SiteRecord.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace gui {
namespace {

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


CheckBrowserSitePanel::CheckBrowserSitePanel(QWidget* parent) : QFrame(parent) {
    setObjectName("fraSiteEdit");
    setFrameShape(QFrame::StyledPanel);
    build();
}

void CheckBrowserSitePanel::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* caption = label("サイトデータ編集");
    outer->addWidget(caption);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* body = new QWidget;
    scroll->setWidget(body);
    auto* layout = new QVBoxLayout(body);

    auto* records = new QHBoxLayout;
    auto* save = button("cmdSaveSiteData(0)", "保存");
    auto* toNewButton = button("cmdSaveSiteData(1)", "新規へ");
    records->addWidget(save);
    records->addWidget(toNewButton);
    records->addStretch();
    layout->addLayout(records);
    connect(save, &QPushButton::clicked, this, [this] { this->save(); });
    connect(toNewButton, &QPushButton::clicked, this, &CheckBrowserSitePanel::toNew);

    const SiteFields made = SiteFields::create([this] { markEdited(); });
    m_lblSiteId = made.lblSiteId;
    m_line = made.line;
    m_genre = made.genre;
    m_checks = made.checks;
    m_comment = made.comment;
    m_commentCount = made.commentCount;
    m_linkText = made.linkText;
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;
    grid->addWidget(label("ID"), row, 0);
    grid->addWidget(m_lblSiteId, row, 1);
    grid->addWidget(label("並び順"), row, 2);
    grid->addWidget(m_line[5], row, 3);
    ++row;
    grid->addWidget(label("サイト名"), row, 0);
    grid->addWidget(m_line[0], row, 1, 1, 3);
    ++row;
    auto* openSite = button("cmdOpenURL(0)", "サイトURL");
    grid->addWidget(openSite, row, 0);
    grid->addWidget(m_line[1], row, 1, 1, 2);
    auto* repetition = button("cmdCheckRepetition", "重複チェック");
    grid->addWidget(repetition, row, 3);
    ++row;
    auto* openLinkRef = button("cmdOpenURL(1)", "リンク元URL");
    grid->addWidget(openLinkRef, row, 0);
    grid->addWidget(m_line[2], row, 1, 1, 3);
    ++row;
    connect(openSite, &QPushButton::clicked, this, [this] { emit openAddress(m_line[1]->text()); });
    connect(openLinkRef, &QPushButton::clicked, this, [this] { emit openAddress(m_line[2]->text()); });
    connect(repetition, &QPushButton::clicked, this, &CheckBrowserSitePanel::checkRepetition);

    grid->addWidget(label("ジャンル"), row, 0);
    grid->addWidget(m_genre, row, 1, 1, 2);
    auto* dame = button("cmdGoDame", "<= 『ダメ』を選択");
    connect(dame, &QPushButton::clicked, this, &CheckBrowserSitePanel::goDame);
    grid->addWidget(dame, row, 3);
    ++row;

    grid->addWidget(label("状態"), row, 0);
    auto* checks = new QHBoxLayout;
    for (QCheckBox* c : m_checks) checks->addWidget(c);
    grid->addLayout(checks, row, 1, 1, 3);
    ++row;

    grid->addWidget(label("バナー画像"), row, 0);
    grid->addWidget(m_line[3], row, 1, 1, 3);
    ++row;
    auto* bannerButtons = new QHBoxLayout;
    auto* chooseBanner = button("cmdOpenBanner", "参照");
    auto* deleteBanner = button("cmdBannerDelete", "バナー削除");
    bannerButtons->addWidget(chooseBanner);
    bannerButtons->addWidget(deleteBanner);
    bannerButtons->addStretch();
    grid->addLayout(bannerButtons, row, 1, 1, 3);
    ++row;
    m_bannerFrame = new BannerPreview;
    grid->addWidget(m_bannerFrame, row, 0, 1, 4);
    ++row;

    auto* commentCaption = new QVBoxLayout;
    commentCaption->addWidget(label("紹介文"));
    commentCaption->addWidget(m_commentCount);
    commentCaption->addStretch();
    grid->addLayout(commentCaption, row, 0);
    grid->addWidget(m_comment, row, 1, 1, 3);
    ++row;
    grid->addWidget(label("リンク元文字"), row, 0);
    grid->addWidget(m_linkText, row, 1, 1, 3);
    ++row;

    auto* heading = label("ツール");
    heading->setAutoFillBackground(true);
    QPalette pal = heading->palette();
    pal.setColor(QPalette::Window, Qt::white);
    heading->setPalette(pal);
    QFont f = heading->font();
    f.setPointSize(12);
    heading->setFont(f);
    layout->addWidget(heading);
    auto* paste = button("cmdKorvaneDataPaste", "コルヴェイン用データの貼付け");
    connect(paste, &QPushButton::clicked, this, &CheckBrowserSitePanel::pasteExchangeData);
    layout->addWidget(paste);

    auto* requests = new QGroupBox("掲載依頼メッセージ");
    auto* requestButtons = new QHBoxLayout(requests);
    const char* requestCaptions[] = {"メール用", "掲示板用", "編集", "掲載返事"};
    for (int i : {1, 0, 3, 2}) {
        auto* b = button(QString("cmdKeisaiIrai(%1)").arg(i), requestCaptions[i]);
        if (i == 2)
            connect(b, &QPushButton::clicked, this, [this] {
                KeisaiIraiDialog editor(this);
                editor.exec();
            });
        else
            connect(b, &QPushButton::clicked, this, [this, i] { fillRequest(i); });
        requestButtons->addWidget(b);
    }
    layout->addWidget(requests);

    auto* probe = new QGroupBox("リンク元文字列の取得");
    auto* probeRow = new QHBoxLayout(probe);
    probeRow->addWidget(label("自分のURL"));
    m_myUrl = new QLineEdit;
    m_myUrl->setObjectName("txtMyURL");
    probeRow->addWidget(m_myUrl);
    auto* probeButton = button("cmdGetLinkText", "チェック");
    probeRow->addWidget(probeButton);
    layout->addWidget(probe);
    // The probe's browser covers this panel while it waits.
    m_probe = new LinkProbe(this, m_linkText, LinkProbe::Mode::Panel);
    connect(probeButton, &QPushButton::clicked, this,
            [this] { m_probe->start(m_myUrl->text(), m_line[2]->text()); });

    auto* download = new QGroupBox("URLを指定してバナーをダウンロード");
    auto* downloadRow = new QHBoxLayout(download);
    downloadRow->addWidget(label("バナーURL"));
    m_toolBanner = new QLineEdit("http://");
    m_toolBanner->setObjectName("txtToolBanner");
    selectAllOnEntry(m_toolBanner);
    downloadRow->addWidget(m_toolBanner);
    auto* downloadButton = button("cmdToolBannerDownload", "ダウンロード");
    downloadRow->addWidget(downloadButton);
    layout->addWidget(download);
    m_bannerTools = new BannerTools(this, m_bannerFrame, m_line[3], m_toolBanner,
                                    [this] { return m_lblSiteId->text().trimmed(); });
    m_bannerTools->fetch = [](const std::string& url) {
        fetch::DownloadOptions options;
        options.userAgent = fetch::kFileUserAgent;
        return runInBackground([&] { return fetch::downloadPage(url, options).body; });
    };
    connect(chooseBanner, &QPushButton::clicked, m_bannerTools, &BannerTools::chooseFile);
    connect(deleteBanner, &QPushButton::clicked, m_bannerTools, &BannerTools::deleteFiles);
    connect(downloadButton, &QPushButton::clicked, m_bannerTools, &BannerTools::download);
    layout->addStretch();
}

void CheckBrowserSitePanel::guarded(const std::function<void()>& step) { guardedDbStep(step); }

void CheckBrowserSitePanel::open(core::Database* db) {
    m_db = db;
    if (app().mode.onePage()) {
        m_comment->setPlainText("使用しません。");
        m_comment->setEnabled(false);
    }
    const std::string own =
        core::trimSpaces(core::readSetting(app().settings.iniPath, "Vorlick_Section", "SerchURL", 4096));
    m_myUrl->setText(own.empty() ? "http://" : qs(own));
    if (!m_db) return;
    guarded([&] {
        for (const sites::GenreEntry& g : sites::loadGenres(*m_db, app().mode))
            m_genre->addItem(qs(g.text()));
    });
    m_genre->setCurrentIndex(-1);
}

bool CheckBrowserSitePanel::loadSite(int id) {
    m_siteId = id;
    bool isNew = false;
    guarded([&] {
        if (!m_db) return;
        std::optional<sites::SiteRecord> r = sites::loadSiteRecord(*m_db, app().mode, id);
        if (!r) {
            showNewRecord(core::nextFreeId(*m_db, app().mode.siteTable, "LinkID"));
            isNew = true;
            return;
        }
        m_genre->setCurrentIndex(-1);
        fields().show(id, *r);
        m_bannerFrame->hide();
        if (!core::trimSpaces(r->bannerUrl).empty())
            m_bannerFrame->showBanner(core::trimSpaces(r->bannerUrl));
    });
    recolourChecks();
    m_edited = false;
    return isNew;
}

void CheckBrowserSitePanel::showNewRecord(int id) {
    m_siteId = id;
    fields().clearForNew(id);
    m_bannerFrame->hide();
    m_edited = false;
}

bool CheckBrowserSitePanel::probeRunning() const {
    return m_probe && m_probe->running();
}

std::optional<std::string> CheckBrowserSitePanel::genreEntry() const {
    if (m_genre->currentIndex() < 0) return std::nullopt;
    return ss(m_genre->currentText());
}
QString CheckBrowserSitePanel::siteName() const {
    return m_line[0]->text();
}
QString CheckBrowserSitePanel::siteUrl() const {
    return m_line[1]->text();
}
QString CheckBrowserSitePanel::linkRef() const {
    return m_line[2]->text();
}

sites::SiteForm CheckBrowserSitePanel::readForm() const { return fields().read(); }

bool CheckBrowserSitePanel::save() {
    if (!fields().save(m_db, m_siteId)) return false;
    m_edited = false;
    return true;
}

void CheckBrowserSitePanel::toNew() {
    if (m_edited &&
        prompter().message(Icon::None, "確認",
                           "編集された箇所があります。\n保存せずに新規登録に変更してもよろしいですか？",
                           Buttons::YesNo) == Answer::No)
        return;
    if (!m_db) return;
    guarded([&] { showNewRecord(core::nextFreeId(*m_db, app().mode.siteTable, "LinkID")); });
    emit newRecordStarted();
}

void CheckBrowserSitePanel::goDame() {
    for (int i = 0; i < m_genre->count(); ++i)
        if (m_genre->itemText(i).endsWith("_1")) {
            m_genre->setCurrentIndex(i);
            return;
        }
}

void CheckBrowserSitePanel::checkRepetition() { fields().checkRepetition(m_db, m_siteId); }

void CheckBrowserSitePanel::pasteExchangeData() { fields().pasteExchangeData(m_db, m_siteId); }

void CheckBrowserSitePanel::fillRequest(int buttonIndex) { fields().fillRequest(m_db, m_siteId, buttonIndex); }

void CheckBrowserSitePanel::recolourChecks() { fields().recolourChecks(); }

SiteFields CheckBrowserSitePanel::fields() const {
    return {m_lblSiteId, m_line, m_comment, m_genre, m_checks, m_linkText};
}

} // namespace gui
