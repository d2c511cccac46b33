#include "gui/CheckBrowserSitePanel.h"
#include "gui/SiteFields.h"

#include "batchcheck/Coordinator.h"
#include "checkbrowser/RequestTemplates.h"
#include "core/IniFile.h"
#include "core/Schema.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/Controls.h"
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

CheckBrowserSitePanel::CheckBrowserSitePanel(QWidget* parent) : QFrame(parent) {
    setObjectName("fraSiteEdit");
    setFrameShape(QFrame::StyledPanel);
    build();
}

void CheckBrowserSitePanel::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* caption = plainLabel("サイトデータ編集");
    outer->addWidget(caption);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* body = new QWidget;
    scroll->setWidget(body);
    auto* layout = new QVBoxLayout(body);

    auto* records = new QHBoxLayout;
    auto* save = namedButton("cmdSaveSiteData(0)", "保存");
    auto* toNewButton = namedButton("cmdSaveSiteData(1)", "新規へ");
    records->addWidget(save);
    records->addWidget(toNewButton);
    records->addStretch();
    layout->addLayout(records);
    connect(save, &QPushButton::clicked, this, [this] { this->save(); });
    connect(toNewButton, &QPushButton::clicked, this, &CheckBrowserSitePanel::toNew);

    m_fields = SiteFields::create([this] { markEdited(); });
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;
    grid->addWidget(plainLabel("ID"), row, 0);
    grid->addWidget(m_fields.lblSiteId, row, 1);
    grid->addWidget(plainLabel("並び順"), row, 2);
    grid->addWidget(m_fields.line[5], row, 3);
    ++row;
    grid->addWidget(plainLabel("サイト名"), row, 0);
    grid->addWidget(m_fields.line[0], row, 1, 1, 3);
    ++row;
    // The address takes the whole row, its check the row below: beside the button the box was
    // too narrow for any address.
    auto* openSite = namedButton("cmdOpenURL(0)", "サイトURL");
    grid->addWidget(openSite, row, 0);
    grid->addWidget(m_fields.line[1], row, 1, 1, 3);
    ++row;
    auto* repetition = namedButton("cmdCheckRepetition", "重複チェック");
    grid->addWidget(repetition, row, 1, 1, 3, Qt::AlignRight);
    ++row;
    auto* openLinkRef = namedButton("cmdOpenURL(1)", "リンク元URL");
    grid->addWidget(openLinkRef, row, 0);
    grid->addWidget(m_fields.line[2], row, 1, 1, 3);
    ++row;
    connect(openSite, &QPushButton::clicked, this, [this] { emit openAddress(m_fields.line[1]->text()); });
    connect(openLinkRef, &QPushButton::clicked, this, [this] { emit openAddress(m_fields.line[2]->text()); });
    connect(repetition, &QPushButton::clicked, this, &CheckBrowserSitePanel::checkRepetition);

    grid->addWidget(plainLabel("ジャンル"), row, 0);
    grid->addWidget(m_fields.genre, row, 1, 1, 2);
    auto* dame = namedButton("cmdGoDame", "<= 『ダメ』を選択");
    connect(dame, &QPushButton::clicked, this, &CheckBrowserSitePanel::goDame);
    grid->addWidget(dame, row, 3);
    ++row;

    grid->addWidget(plainLabel("状態"), row, 0);
    // In two rows: the three boxes side by side are wider than the panel.
    auto* checks = new QGridLayout;
    for (int i = 0; i < 3; ++i) checks->addWidget(m_fields.checks[i], i / 2, i % 2);
    checks->setColumnStretch(2, 1);
    grid->addLayout(checks, row, 1, 1, 3);
    ++row;

    grid->addWidget(plainLabel("バナー画像"), row, 0);
    grid->addWidget(m_fields.line[3], row, 1, 1, 3);
    ++row;
    auto* bannerButtons = new QHBoxLayout;
    auto* chooseBanner = namedButton("cmdOpenBanner", "参照");
    auto* deleteBanner = namedButton("cmdBannerDelete", "バナー削除");
    bannerButtons->addWidget(chooseBanner);
    bannerButtons->addWidget(deleteBanner);
    bannerButtons->addStretch();
    grid->addLayout(bannerButtons, row, 1, 1, 3);
    ++row;
    m_bannerFrame = new BannerPreview;
    grid->addWidget(m_bannerFrame, row, 0, 1, 4);
    ++row;

    auto* commentCaption = new QVBoxLayout;
    commentCaption->addWidget(plainLabel("紹介文"));
    commentCaption->addWidget(m_fields.commentCount);
    commentCaption->addStretch();
    grid->addLayout(commentCaption, row, 0);
    grid->addWidget(m_fields.comment, row, 1, 1, 3);
    ++row;
    grid->addWidget(plainLabel("リンク元文字列"), row, 0);
    grid->addWidget(m_fields.linkText, row, 1, 1, 3);
    ++row;

    auto* heading = plainLabel("ツール");
    heading->setAutoFillBackground(true);
    QPalette pal = heading->palette();
    pal.setColor(QPalette::Window, Qt::white);
    heading->setPalette(pal);
    QFont f = heading->font();
    f.setPointSize(12);
    heading->setFont(f);
    layout->addWidget(heading);
    auto* paste = namedButton("cmdKorvaneDataPaste", "コルヴェイン用データの貼付け");
    connect(paste, &QPushButton::clicked, this, &CheckBrowserSitePanel::pasteExchangeData);
    layout->addWidget(paste);

    auto* requests = new QGroupBox("掲載依頼メッセージ");
    // Two rows of two: four buttons in a row are wider than the panel.
    auto* requestButtons = new QGridLayout(requests);
    const char* requestCaptions[] = {"メール用", "掲示板用", "編集", "掲載返事"};
    int place = 0;
    for (int i : {1, 0, 3, 2}) {
        auto* b = namedButton(QString("cmdKeisaiIrai(%1)").arg(i), requestCaptions[i]);
        if (i == 2)
            connect(b, &QPushButton::clicked, this, [this] {
                KeisaiIraiDialog editor(this);
                editor.exec();
            });
        else
            connect(b, &QPushButton::clicked, this, [this, i] { fillRequest(i); });
        requestButtons->addWidget(b, place / 2, place % 2);
        ++place;
    }
    layout->addWidget(requests);

    auto* probe = new QGroupBox("リンク元文字列の取得");
    auto* probeRow = new QHBoxLayout(probe);
    probeRow->addWidget(plainLabel("自分のURL"));
    m_myUrl = new QLineEdit;
    m_myUrl->setObjectName("txtMyURL");
    probeRow->addWidget(m_myUrl);
    auto* probeButton = namedButton("cmdGetLinkText", "チェック");
    probeRow->addWidget(probeButton);
    layout->addWidget(probe);
    // The probe's browser covers this panel while it waits.
    m_probe = new LinkProbe(this, m_fields.linkText, LinkProbe::Mode::Panel);
    connect(probeButton, &QPushButton::clicked, this,
            [this] { m_probe->start(m_myUrl->text(), m_fields.line[2]->text()); });
    connect(m_probe, &LinkProbe::checked, this, [this](const QString& linkRef, const QString& text) {
        if (!m_db) return;
        // Only the row shown is this record's: a new record's ID may be another site's by now.
        guardedDbStep([&] {
            if (sites::stillTheLoadedRow(*m_db, app().mode, m_site))
                recordProbeCheck(*m_db, m_site.shownId, linkRef, text, m_fields.checks[2]->isChecked(), "browser");
        });
    });

    auto* download = new QGroupBox("URLを指定してバナーをダウンロード");
    auto* downloadRow = new QHBoxLayout(download);
    downloadRow->addWidget(plainLabel("バナーURL"));
    m_toolBanner = new QLineEdit("http://");
    m_toolBanner->setObjectName("txtToolBanner");
    selectAllOnEntry(m_toolBanner);
    downloadRow->addWidget(m_toolBanner);
    auto* downloadButton = namedButton("cmdToolBannerDownload", "ダウンロード");
    downloadRow->addWidget(downloadButton);
    layout->addWidget(download);
    m_bannerTools = new BannerTools(this, m_bannerFrame, m_fields.line[3], m_toolBanner,
                                    [this] { return m_fields.lblSiteId->text().trimmed(); });
    connect(chooseBanner, &QPushButton::clicked, m_bannerTools, &BannerTools::chooseFile);
    connect(deleteBanner, &QPushButton::clicked, m_bannerTools, &BannerTools::deleteFiles);
    connect(downloadButton, &QPushButton::clicked, m_bannerTools, &BannerTools::download);
    layout->addStretch();
}

void CheckBrowserSitePanel::guarded(const std::function<void()>& step) { guardedDbStep(step); }

void CheckBrowserSitePanel::open(core::Database* db) {
    m_db = db;
    m_fields.applyModeRules();
    m_myUrl->setText(qs(batchcheck::offeredOwnUrl(app().settings.iniPath)));
    if (!m_db) return;
    guarded([&] {
        for (const sites::GenreEntry& g : sites::loadGenres(*m_db, app().mode))
            m_fields.genre->addItem(qs(g.text()));
    });
    m_fields.genre->setCurrentIndex(-1);
}

bool CheckBrowserSitePanel::loadSite(int id) {
    // A probe's late answer belongs to the record it was started for.
    if (m_probe) m_probe->abandon();
    m_site = sites::EditedSite::fresh(id);
    bool isNew = false;
    guarded([&] {
        if (!m_db) return;
        std::optional<sites::SiteRecord> r = sites::loadSiteRecord(*m_db, app().mode, id);
        if (!r) {
            showNewRecord(core::nextFreeId(*m_db, app().mode.siteTable, "LinkID"));
            isNew = true;
            return;
        }
        m_site = sites::EditedSite::of(*r);
        m_fields.genre->setCurrentIndex(-1);
        m_fields.show(id, *r);
        m_bannerFrame->hide();
        if (!core::trimSpaces(r->bannerUrl).empty())
            m_bannerFrame->showBanner(core::trimSpaces(r->bannerUrl));
    });
    recolourChecks();
    m_edited = false;
    return isNew;
}

void CheckBrowserSitePanel::showNewRecord(int id) {
    if (m_probe) m_probe->abandon();
    m_site = sites::EditedSite::fresh(id);
    m_fields.clearForNew(id);
    m_bannerFrame->hide();
    m_edited = false;
}

bool CheckBrowserSitePanel::probeRunning() const {
    return m_probe && m_probe->running();
}

std::optional<std::string> CheckBrowserSitePanel::genreEntry() const {
    if (m_fields.genre->currentIndex() < 0) return std::nullopt;
    return ss(m_fields.genre->currentText());
}
QString CheckBrowserSitePanel::siteName() const {
    return m_fields.line[0]->text();
}
QString CheckBrowserSitePanel::siteUrl() const {
    return m_fields.line[1]->text();
}
QString CheckBrowserSitePanel::linkRef() const {
    return m_fields.line[2]->text();
}

sites::SiteForm CheckBrowserSitePanel::readForm() const { return m_fields.read(); }

bool CheckBrowserSitePanel::save() {
    if (!m_fields.save(m_db, m_site)) return false;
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
    for (int i = 0; i < m_fields.genre->count(); ++i)
        if (m_fields.genre->itemText(i).endsWith("_1")) {
            m_fields.genre->setCurrentIndex(i);
            return;
        }
}

void CheckBrowserSitePanel::checkRepetition() { m_fields.checkRepetition(m_db, m_site); }

void CheckBrowserSitePanel::pasteExchangeData() { m_fields.pasteExchangeData(m_db, m_site); }

void CheckBrowserSitePanel::fillRequest(int buttonIndex) {
    m_fields.fillRequest(m_db, m_site.shownId, buttonIndex);
}

void CheckBrowserSitePanel::recolourChecks() { m_fields.recolourChecks(); }


} // namespace gui
