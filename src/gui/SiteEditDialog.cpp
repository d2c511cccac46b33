#include "gui/SiteEditDialog.h"

#include "batchcheck/Coordinator.h"
#include "checkbrowser/RequestTemplates.h"
#include "core/CheckHistory.h"
#include "core/Database.h"
#include "core/IniFile.h"
#include "core/Schema.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/Controls.h"
#include "gui/BannerTools.h"
#include "gui/SiteFields.h"
#include "gui/SiteGridModel.h"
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
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace gui {
int pSiteEdit(int linkId, QWidget* parent) {
    SiteEditDialog dialog(linkId, parent);
    dialog.exec();
    return dialog.siteId();
}

SiteEditDialog::SiteEditDialog(int linkId, QWidget* parent) : QDialog(parent), m_site(sites::EditedSite::fresh(linkId)) {
    setObjectName("frmSiteEdit");
    setWindowTitle("サイトデータの編集");
    buildWidgets();
    load();
}

SiteEditDialog::~SiteEditDialog() = default;

void SiteEditDialog::buildWidgets() {
    // The record on the left, its check history beside it: the window grows wide, not tall.
    auto* outer = new QHBoxLayout(this);
    auto* layout = new QVBoxLayout;
    outer->addLayout(layout);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;

    grid->addWidget(plainLabel("ID"), row, 0);
    m_fields = SiteFields::create([this] { markEdited(); });
    grid->addWidget(m_fields.lblSiteId, row, 1);
    grid->addWidget(plainLabel("並び順"), row, 2);
    ++row;

    const char* captions[] = {"サイト名", "サイトURL", "リンク元URL", "バナー画像", "紹介文", "並び順"};
    grid->addWidget(m_fields.line[5], 0, 3);
    for (int i : {0, 1, 2}) {
        grid->addWidget(plainLabel(captions[i]), row, 0);
        grid->addWidget(m_fields.line[i], row, 1, 1, 3);
        if (i == 1) grid->addWidget(namedButton("cmdCheckRepetition", "重複チェック"), row, 4);
        ++row;
    }

    grid->addWidget(plainLabel("ジャンル"), row, 0);
    grid->addWidget(m_fields.genre, row, 1, 1, 3);
    ++row;

    grid->addWidget(plainLabel("状態"), row, 0);
    auto* checks = new QHBoxLayout;
    // The boxes' own state is not an edit: closing after only ticking them asks nothing.
    for (QCheckBox* c : m_fields.checks) checks->addWidget(c);
    checks->addStretch();
    grid->addLayout(checks, row, 1, 1, 3);
    ++row;

    grid->addWidget(plainLabel("バナー画像"), row, 0);
    grid->addWidget(m_fields.line[3], row, 1, 1, 2);
    auto* bannerButtons = new QHBoxLayout;
    bannerButtons->addWidget(namedButton("cmdOpenBanner", "参照"));
    bannerButtons->addWidget(namedButton("cmdBannerDelete", "バナー削除"));
    grid->addLayout(bannerButtons, row, 3, 1, 2);
    ++row;
    m_bannerFrame = new BannerPreview;
    grid->addWidget(m_bannerFrame, row, 1, 1, 4);
    ++row;

    auto* commentCaption = new QVBoxLayout;
    commentCaption->addWidget(plainLabel("紹介文"));
    commentCaption->addWidget(m_fields.commentCount);
    commentCaption->addStretch();
    grid->addLayout(commentCaption, row, 0);
    grid->addWidget(m_fields.comment, row, 1, 1, 4);
    ++row;

    grid->addWidget(plainLabel("リンク元文字列"), row, 0);
    grid->addWidget(m_fields.linkText, row, 1, 1, 4);
    ++row;

    // Tools that act on the record being edited.
    auto* tools = new QHBoxLayout;
    layout->addLayout(tools);
    auto* requests = new QGroupBox("掲載依頼メッセージ");
    auto* requestButtons = new QHBoxLayout(requests);
    const char* requestCaptions[] = {"メール用", "掲示板用", "編集", "掲載返事"};
    for (int i = 0; i < 4; ++i) {
        auto* b = namedButton(QString("cmdKeisaiIrai(%1)").arg(i), requestCaptions[i]);
        if (i == 2)
            connect(b, &QPushButton::clicked, this, &SiteEditDialog::editTemplates);
        else
            connect(b, &QPushButton::clicked, this, [this, i] { fillRequest(i); });
        requestButtons->addWidget(b);
    }
    tools->addWidget(requests);
    tools->addStretch();
    auto* paste = namedButton("cmdKorvaneDataPaste", "コルヴェイン用データの貼付け");
    tools->addWidget(paste);

    // The probe and the download have a row each, so that their boxes show whole addresses.
    auto* probe = new QGroupBox("リンク元文字列の取得");
    auto* probeRow = new QHBoxLayout(probe);
    probeRow->addWidget(plainLabel("自分のURL"));
    m_myUrl = new QLineEdit;
    m_myUrl->setObjectName("txtMyURL");
    probeRow->addWidget(m_myUrl);
    probeRow->addWidget(namedButton("cmdGetLinkText", "リンク元チェック"));
    layout->addWidget(probe);

    auto* download = new QGroupBox("URLを指定してバナーをダウンロード");
    auto* downloadRow = new QHBoxLayout(download);
    downloadRow->addWidget(plainLabel("バナーURL"));
    m_toolBanner = new QLineEdit("http://");
    m_toolBanner->setObjectName("txtToolBanner");
    selectAllOnEntry(m_toolBanner);
    downloadRow->addWidget(m_toolBanner);
    downloadRow->addWidget(namedButton("cmdToolBannerDownload", "ダウンロード"));
    layout->addWidget(download);

    auto* saveRow = new QHBoxLayout;
    layout->addLayout(saveRow);
    saveRow->addStretch();
    const char* saveCaptions[] = {"保存", "保存して新規", "保存して閉じる", "閉じる"};
    std::array<QPushButton*, 4> saves{};
    for (int i = 0; i < 4; ++i) {
        saves[i] = namedButton(QString("cmdSaveSiteData(%1)").arg(i), saveCaptions[i]);
        saveRow->addWidget(saves[i]);
    }
    connect(saves[0], &QPushButton::clicked, this, [this] { save(); });
    connect(saves[1], &QPushButton::clicked, this, &SiteEditDialog::saveAndNew);
    connect(saves[2], &QPushButton::clicked, this, &SiteEditDialog::saveAndClose);
    connect(saves[3], &QPushButton::clicked, this, &SiteEditDialog::reject);
    m_probe = new LinkProbe(this, m_fields.linkText);
    connect(findChild<QPushButton*>("cmdGetLinkText"), &QPushButton::clicked, this,
            [this] { m_probe->start(m_myUrl->text(), m_fields.line[2]->text()); });
    m_bannerTools = new BannerTools(this, m_bannerFrame, m_fields.line[3], m_toolBanner, [this] { return m_fields.lblSiteId->text().trimmed(); });
    connect(findChild<QPushButton*>("cmdOpenBanner"), &QPushButton::clicked, m_bannerTools, &BannerTools::chooseFile);
    connect(findChild<QPushButton*>("cmdBannerDelete"), &QPushButton::clicked, m_bannerTools, &BannerTools::deleteFiles);
    connect(findChild<QPushButton*>("cmdToolBannerDownload"), &QPushButton::clicked, m_bannerTools, &BannerTools::download);
    connect(findChild<QPushButton*>("cmdCheckRepetition"), &QPushButton::clicked, this,
            &SiteEditDialog::checkRepetition);
    connect(paste, &QPushButton::clicked, this, &SiteEditDialog::pasteExchangeData);

    auto* historyColumn = new QVBoxLayout;
    outer->addLayout(historyColumn);
    historyColumn->addWidget(plainLabel("チェック履歴"));
    m_history = new QTableWidget(0, 4);
    m_history->setObjectName("lstCheckHistory");
    m_history->setHorizontalHeaderLabels({"日時", "結果", "状態", "印"});
    m_history->verticalHeader()->hide();
    m_history->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_history->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The marks take what the other columns leave, so the list never scrolls sideways.
    for (const auto& [column, width] : {std::pair{0, 120}, {1, 150}, {2, 44}}) m_history->setColumnWidth(column, width);
    m_history->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    m_history->setMinimumWidth(380);
    historyColumn->addWidget(m_history, 1);
    // A check from the editor's own button is part of the history too.
    connect(m_probe, &LinkProbe::checked, this, [this](const QString& linkRef, const QString& text) {
        if (!m_db) return;
        // Only the row shown is this record's: a new record's ID may be another site's by its save.
        guarded([&] {
            if (sites::stillTheLoadedRow(*m_db, app().mode, m_site))
                recordProbeCheck(*m_db, m_site.shownId, linkRef, text, m_fields.checks[2]->isChecked(), "probe");
        });
        showHistory();
    });
}

void SiteEditDialog::showHistory() {
    m_history->setRowCount(0);
    if (!m_db || m_site.isNew()) return;
    std::vector<core::CheckRecord> history;
    guarded([&] { history = core::siteHistory(*m_db, app().mode.mode, m_site.shownId); });
    m_history->setRowCount(static_cast<int>(history.size()));
    for (int i = 0; i < static_cast<int>(history.size()); ++i) {
        const core::CheckRecord& r = history[static_cast<size_t>(i)];
        const std::vector<std::string> concerns = core::linkConcerns(r);
        QStringList marks, tips;
        for (const std::string& c : concerns) tips << qs(c);
        if (!concerns.empty()) marks << SiteGridModel::kConcernMark;
        const QStringList cells = {qs(core::displayDateTime(r.checkedAt)),
                                   qs(core::resultCaption(r)),
                                   r.hasFacts && r.httpStatus ? QString::number(r.httpStatus) : QString("―"),
                                   marks.join(' ')};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (!tips.isEmpty()) item->setToolTip(tips.join('\n'));
            m_history->setItem(i, c, item);
        }
    }
}

void SiteEditDialog::guarded(const std::function<void()>& step) { guardedDbStep(step); }

void SiteEditDialog::load() {
    const core::ModeContext& mode = app().mode;
    m_fields.applyModeRules();
    m_myUrl->setText(qs(batchcheck::offeredOwnUrl(app().settings.iniPath)));

    guarded([&] {
        m_db = core::Database::open(app().path("link.mdb"));
        for (const sites::GenreEntry& g : sites::loadGenres(*m_db, mode))
            m_fields.genre->addItem(qs(g.text()));
        m_fields.genre->setCurrentIndex(-1);
        std::optional<sites::SiteRecord> r = sites::loadSiteRecord(*m_db, mode, m_site.shownId);
        if (!r) {
            showNewRecord(core::nextFreeId(*m_db, app().mode.siteTable, "LinkID"));
            return;
        }
        m_site = sites::EditedSite::of(*r);
        m_fields.show(m_site.shownId, *r);
        showHistory();
        if (!core::trimSpaces(r->bannerUrl).empty()) m_bannerFrame->showBanner(core::trimSpaces(r->bannerUrl));
    });
    recolourChecks();
    m_edited = false;
}

void SiteEditDialog::showNewRecord(int id) {
    m_site = sites::EditedSite::fresh(id);
    m_fields.clearForNew(id);
    if (m_history) m_history->setRowCount(0);
    m_bannerFrame->hide();
    m_edited = false;
}

sites::SiteForm SiteEditDialog::readForm() const { return m_fields.read(); }

bool SiteEditDialog::save() {
    if (!m_fields.save(m_db.get(), m_site)) return false;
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

void SiteEditDialog::checkRepetition() { m_fields.checkRepetition(m_db.get(), m_site); }

void SiteEditDialog::pasteExchangeData() { m_fields.pasteExchangeData(m_db.get(), m_site); }

void SiteEditDialog::fillRequest(int buttonIndex) { m_fields.fillRequest(m_db.get(), m_site.shownId, buttonIndex); }

void SiteEditDialog::editTemplates() {
    KeisaiIraiDialog editor(this);
    editor.exec();
}

void SiteEditDialog::recolourChecks() { m_fields.recolourChecks(); }


} // namespace gui
