#include "gui/UploadServerPanel.h"

#include "core/IniFile.h"
#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/Controls.h"
#include "gui/FtpPassword.h"
#include "gui/OpenExternal.h"
#include "gui/Prompter.h"
#include "keyring/FtpPassword.h"
#include "publish/UploadSteps.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QIcon>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <thread>

namespace gui {
namespace {

constexpr const char* kLinkUrlPlaceholder = "http://自分のリンク集のURL";

// Remote names are bytes; the bytes themselves stay with the grid row and go back to the server
// unchanged.
QString remoteName(std::string_view bytes) {
    return qs(publish::shownRemoteName(bytes));
}

QString remotePath(std::string_view path) {
    return qs(publish::shownRemotePath(path));
}

bool askToTrust(const std::string& server, const publish::ServerCertificate& c) {
    const publish::RunText q = publish::certificateQuestion(server, c);
    return prompter().message(Icon::Warning, qs(q.title), qs(q.text), Buttons::YesNo) == Answer::Yes;
}

Answer ask(const publish::RunText& q, Buttons buttons) {
    return prompter().message(Icon::None, qs(q.title), qs(q.text), buttons);
}

void tell(Icon icon, const publish::RunText& box) {
    prompter().message(icon, qs(box.title), qs(box.text));
}

} // namespace

UploadServerPanel::UploadServerPanel(bool onePage, QWidget* parent) : QWidget(parent), m_onePage(onePage) {
    setObjectName("fraUpLoad");
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    layout->addLayout(left, 1);

    auto* connect = new QGridLayout;
    const char* labels[] = {"ホスト名（アドレス）", "ユーザー名（アカウント）", "パスワード", "初期フォルダ"};
    for (int i = 0; i < 4; ++i) {
        connect->addWidget(new QLabel(labels[i]), i, 0);
        auto* box = new QLineEdit;
        box->setObjectName(QString("txtConnectInfo(%1)").arg(i));
        m_info[i] = box;
        // Fields the settings dialog hides show stars and cannot be edited. The style's own mask
        // is a dot, so the star is asked for by its code.
        if (i < 3 && app().settings.ftpInfo[i]) {
            box->setEchoMode(QLineEdit::Password);
            box->setStyleSheet("lineedit-password-character: 42;");
            box->setEnabled(false);
        }
        connect->addWidget(box, i, 1);
    }
    left->addLayout(connect);
    m_lblKeyringNote = new QLabel;
    m_lblKeyringNote->setObjectName("lblKeyringNote");
    m_lblKeyringNote->setWordWrap(true);
    m_lblKeyringNote->setStyleSheet("color: red;");
    m_lblKeyringNote->hide();
    left->addWidget(m_lblKeyringNote);
    // Without a keyring the password would be gone at every start, and korvane-cli upload from a
    // timer could never log in: the user may keep it in the program folder instead, knowingly.
    m_chkKeepPassword = new QCheckBox("パスワードをプログラムフォルダに保存する（暗号化なし）");
    m_chkKeepPassword->setObjectName("chkKeepPassword");
    m_chkKeepPassword->hide();
    left->addWidget(m_chkKeepPassword);
    m_lblKeepPassword = new QLabel("キーリングが使えないため、チェックするとパスワードはプログラムフォルダに"
                                   "暗号化せずに保存されます（このユーザーだけが読めます）。");
    m_lblKeepPassword->setObjectName("lblKeepPassword");
    m_lblKeepPassword->setWordWrap(true);
    m_lblKeepPassword->hide();
    left->addWidget(m_lblKeepPassword);
    m_chkMoveDir = new QCheckBox("接続時に自動的に前回のフォルダに移動する");
    m_chkMoveDir->setObjectName("chkMoveDir");
    left->addWidget(m_chkMoveDir);
    auto* buttons = new QHBoxLayout;
    m_cmdConnect = new QPushButton("接　続");
    m_cmdConnect->setObjectName("cmdConnect");
    QObject::connect(m_cmdConnect, &QPushButton::clicked, this, &UploadServerPanel::connectServer);
    auto* cmdUpDir = new QPushButton("1つ上の階層へ");
    cmdUpDir->setObjectName("cmdUpDir");
    QObject::connect(cmdUpDir, &QPushButton::clicked, this, &UploadServerPanel::upDir);
    buttons->addWidget(m_cmdConnect);
    buttons->addWidget(cmdUpDir);
    left->addLayout(buttons);
    m_txtCurrentDir = new QLineEdit("サーバーに接続していません。");
    m_txtCurrentDir->setObjectName("txtCurrentDir");
    m_txtCurrentDir->setReadOnly(true);
    left->addWidget(m_txtCurrentDir);
    auto* hint = new QLabel("※フォルダをダブルクリックすると、そのフォルダに移動します");
    hint->setStyleSheet("color: red;");
    left->addWidget(hint);
    auto* list = new QTableWidget(0, 5);
    list->setObjectName("msgDirList");
    list->setHorizontalHeaderLabels({"", "", "名前", "", ""});
    list->verticalHeader()->hide();
    list->setColumnWidth(0, 0);
    list->setColumnWidth(1, 250 / 15);
    list->setColumnWidth(2, 4000 / 15);
    list->setColumnWidth(3, 0);
    list->setColumnWidth(4, 0);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_msgDirList = list;
    QObject::connect(list, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { openDir(row); });
    left->addWidget(list, 1);

    auto* right = new QVBoxLayout;
    layout->addLayout(right, 1);
    auto* first = new QGroupBox("～　はじめての方　～");
    auto* firstGrid = new QGridLayout(first);
    const char* firstSteps[] = {
        "←より、必要事項を入力し、接続します。",
        "接続すると、左下に、現在のサーバにあるファイルのリストが表示されます。",
        "【リンク】フォルダを作成したいフォルダに移動します。※TOPページと同じフォルダ推奨",
        "↓の【リンク集を・・・】ボタンをクリックすると、必要データのアップロードが始まります。"};
    const char* numbers[] = {"１．", "２．", "３．", "４．"};
    for (int i = 0; i < 4; ++i) {
        firstGrid->addWidget(new QLabel(numbers[i]), i, 0, Qt::AlignTop);
        auto* l = new QLabel(firstSteps[i]);
        l->setWordWrap(true);
        firstGrid->addWidget(l, i, 1);
    }
    firstGrid->setColumnStretch(1, 1); // a wider window widens the steps, not their numbers
    right->addWidget(first);
    auto* again = new QGroupBox("～　２回目以降の方　～");
    auto* againGrid = new QGridLayout(again);
    const char* againSteps[] = {
        "←より、必要事項を入力し、接続します。",
        "自動的に前回と同じフォルダに移動しますので、確認をして、↓のボタンをクリックします。"};
    for (int i = 0; i < 2; ++i) {
        againGrid->addWidget(new QLabel(numbers[i]), i, 0, Qt::AlignTop);
        auto* l = new QLabel(againSteps[i]);
        l->setWordWrap(true);
        againGrid->addWidget(l, i, 1);
    }
    againGrid->setColumnStretch(1, 1);
    right->addWidget(again);

    auto* names = new QGridLayout;
    if (onePage) {
        names->addWidget(new QLabel("出力するファイル名"), 0, 0);
        auto* html = new QLineEdit("output.html");
        html->setObjectName("txtUploadHtmlName");
        m_txtUploadHtmlName = html;
        names->addWidget(html, 0, 1);
    } else {
        names->addWidget(new QLabel("リンク集を設置するフォルダ名"), 0, 0);
        auto* folder = new QLineEdit("assistant");
        folder->setObjectName("txtFolderName");
        m_txtFolderName = folder;
        names->addWidget(folder, 0, 1);
        names->addWidget(new QLabel("リンクマップファイル名 =>"), 1, 0);
        auto* map = new QLineEdit("kr_linkmap.html");
        map->setObjectName("txtLinkMap");
        map->setReadOnly(true);
        map->setStyleSheet("background-color: #ffffe0;");
        names->addWidget(map, 1, 1);
    }
    right->addLayout(names);
    m_chkBannerUpload = new QCheckBox("バナー画像（bannerフォルダ）をアップロードする");
    m_chkBannerUpload->setObjectName("chkBannerUpload");
    right->addWidget(m_chkBannerUpload);
    if (!onePage) {
        m_chkSiteCaptureUpload = new QCheckBox("サイトキャプチャ画像をアップロードする");
        m_chkSiteCaptureUpload->setObjectName("chkSiteCaptureUpload");
        right->addWidget(m_chkSiteCaptureUpload);
    }
    auto* run = new QPushButton("リンク集をサーバーに設置する");
    run->setObjectName("cmdMakeServerData");
    QObject::connect(run, &QPushButton::clicked, this, &UploadServerPanel::makeServerData);
    right->addWidget(run);
    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(new QLabel("リンク集のURL"));
    auto* url = new QLineEdit(kLinkUrlPlaceholder);
    url->setObjectName("txtLinkURL");
    selectAllOnEntry(url);
    m_txtLinkURL = url;
    linkRow->addWidget(url, 1);
    auto* open = new QPushButton("開く");
    open->setObjectName("cmdOpenLink");
    QObject::connect(open, &QPushButton::clicked, this, &UploadServerPanel::openLink);
    linkRow->addWidget(open);
    right->addLayout(linkRow);
    right->addStretch();
    for (auto* l : findChildren<QLabel*>())
        l->setTextFormat(Qt::PlainText);
}

UploadServerPanel::~UploadServerPanel() = default;

std::string UploadServerPanel::iniPath() const {
    return app().path("data.ini");
}

// Runs one blocking server call on a worker thread; the window keeps handling its events meanwhile.
template <typename F> auto UploadServerPanel::offThread(F f) -> decltype(f()) {
    using Result = decltype(f());
    m_busy = true;
    std::optional<Result> result;
    std::exception_ptr error;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            result.emplace(f());
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    m_busy = false;
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

void UploadServerPanel::loadSettings() {
    const std::string ini = iniPath();
    auto read = [&](const std::string& key, int size) {
        return core::readSetting(ini, publish::kFtpSection, key, size);
    };
    m_info[0]->setText(qs(read("HostName", 4096)));
    m_info[1]->setText(qs(read("AccountName", 4096)));
    m_info[2]->setText(qs(loadFtpPassword(ini)));
    const bool offer = !ftpKeyringAvailable();
    m_chkKeepPassword->setVisible(offer);
    m_lblKeepPassword->setVisible(offer);
    m_chkKeepPassword->setChecked(offer && ftpPasswordFileKept());
    if (const std::string refusal = ftpPasswordFileRefusal(); !refusal.empty()) {
        m_lblKeyringNote->setText(qs(refusal));
        m_lblKeyringNote->show();
    } else if (const std::string note = takeFtpKeyringNotice(ini); !note.empty()) {
        m_lblKeyringNote->setText(qs(note));
        m_lblKeyringNote->show();
    }
    m_info[3]->setText(qs(publish::rememberedFolder(ini, m_onePage)));
    const publish::UploadChoices c = publish::storedChoices(ini, m_onePage);
    if (m_txtFolderName) m_txtFolderName->setText(qs(c.linkFolder));
    if (m_txtUploadHtmlName) m_txtUploadHtmlName->setText(qs(c.fileName));
    m_chkBannerUpload->setChecked(c.banners);
    if (m_chkSiteCaptureUpload) m_chkSiteCaptureUpload->setChecked(c.captures);
    m_chkMoveDir->setChecked(publish::movesToRememberedFolder(ini));
    const std::string link = read(section("LinkAddress", "LinkAddress_top"), 512);
    if (!link.empty()) m_txtLinkURL->setText(qs(link));
    // The box is narrower than most addresses: it shows their beginning, the scheme and the host.
    m_txtLinkURL->setCursorPosition(0);
}

void UploadServerPanel::saveSettings() {
    const std::string ini = iniPath();
    auto trimmed = [](QLineEdit* box) { return core::trimSpaces(ss(box->text())); };
    core::writeSetting(ini, publish::kFtpSection, "HostName", trimmed(m_info[0]));
    core::writeSetting(ini, publish::kFtpSection, "AccountName", trimmed(m_info[1]));
    if (!saveFtpPassword(ini, trimmed(m_info[2]), m_chkKeepPassword->isChecked()))
        prompter().message(Icon::Warning, "パスワードの保存",
                           qs("FTPパスワードをプログラムフォルダに保存できませんでした。\n"
                              "このプログラムを終了するまでは記憶しています。\n\n" +
                              core::inFolder(app().folder, keyring::kFtpPasswordFile)));
    core::writeSetting(ini, publish::kFtpSection, section("LinkAddress", "LinkAddress_top"),
                       trimmed(m_txtLinkURL));
}

void UploadServerPanel::closeConnection() {
    m_ftp.reset();
}

void UploadServerPanel::connectServer() {
    if (m_busy) return;
    WaitCursor wait;
    m_cmdConnect->setEnabled(false);
    // Pressing connect again replaces the earlier connection.
    m_ftp = std::make_unique<publish::FtpSession>();
    auto trimmed = [](QLineEdit* box) { return core::trimSpaces(ss(box->text())); };
    const publish::ServerLogin login =
        publish::serverLogin(trimmed(m_info[0]), trimmed(m_info[1]), trimmed(m_info[2]));
    publish::FtpSession* ftp = m_ftp.get();
    publish::trustStoredKey(*ftp, app().folder, login);
    auto logIn = [&] { return offThread([ftp, login] { return publish::logIn(*ftp, login); }); };
    bool declined = false;
    if (!logIn() && ftp->untrustedCertificate()) {
        if (askToTrust(login.server, *ftp->untrustedCertificate())) {
            const publish::ServerCertificate cert = *ftp->untrustedCertificate();
            core::makeDir(app().path("data"));
            // unwritten, it is asked again next time
            publish::trustCertificate(app().path(publish::kTrustedCertificatesFile), login.server, cert);
            ftp->trustKey(cert.pin);
            logIn();
        } else {
            declined = true;
        }
    }
    if (declined) {
        // The user knows why nothing is connected; the box of an unexplained failure would not fit.
        m_msgDirList->setRowCount(0);
        m_txtCurrentDir->setText("サーバーに接続していません。");
        prompter().message(Icon::Information, "サーバー証明書の確認",
                           "証明書を信頼しなかったため、サーバーに接続しませんでした。");
    } else {
        refreshList();
    }
    // Without a connection there is no folder to move to, and nothing to move in by hand.
    if (m_chkMoveDir->isChecked() && ftp->loggedIn()) {
        publish::FolderMoves moves;
        moves.enterPath = [=, this](const std::string& path) {
            return offThread([=] { return ftp->enterPath(path); });
        };
        moves.changeDir = [=, this](const std::string& name) {
            return offThread([=] { return ftp->changeDir(name); });
        };
        moves.list = [this] {
            refreshList();
            return listingRows();
        };
        if (const auto missing = publish::replayFolder(trimmed(m_info[3]), listingRows(), moves))
            tell(Icon::Warning, publish::folderNotFound(*missing));
    }
    publish::keepMovesToRememberedFolder(iniPath(), m_chkMoveDir->isChecked());
    m_cmdConnect->setEnabled(true);
}

bool UploadServerPanel::refreshList() {
    std::optional<std::vector<publish::FtpEntry>> entries;
    if (m_ftp) {
        publish::FtpSession* ftp = m_ftp.get();
        entries = offThread([ftp] { return ftp->list(); });
    }
    showDirList(entries ? *entries : std::vector<publish::FtpEntry>{}, entries.has_value());
    return entries.has_value();
}

void UploadServerPanel::showDirList(const std::vector<publish::FtpEntry>& entries, bool listed) {
    QTableWidget* grid = m_msgDirList;
    grid->hide();
    grid->setRowCount(0);
    // Entries without a type first, then folders, then files, each group by name.
    std::vector<publish::FtpEntry> rows = entries;
    auto rank = [](publish::FtpEntry::Type t) {
        return t == publish::FtpEntry::Type::Other ? 0 : t == publish::FtpEntry::Type::Folder ? 1 : 2;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        return rank(a.type) != rank(b.type) ? rank(a.type) < rank(b.type) : a.name < b.name;
    });
    const QIcon dirIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const auto& e = rows[size_t(r)];
        const bool dir = e.type == publish::FtpEntry::Type::Folder;
        const bool file = e.type == publish::FtpEntry::Type::File;
        grid->setItem(r, 0, new QTableWidgetItem(dir ? "D" : file ? "F" : ""));
        auto* pic = new QTableWidgetItem;
        if (dir)
            pic->setIcon(dirIcon);
        else if (file)
            pic->setIcon(fileIcon);
        grid->setItem(r, 1, pic);
        auto* name = new QTableWidgetItem(remoteName(e.name));
        name->setData(Qt::UserRole, QByteArray::fromStdString(e.name));
        grid->setItem(r, 2, name);
    }
    grid->show();
    // The folder the session stands in is known even when its listing failed; the upload asks
    // about and remembers what this box shows. A path of an earlier connection would not be true.
    const bool loggedIn = m_ftp && m_ftp->loggedIn();
    m_txtCurrentDir->setText(loggedIn ? remotePath(m_ftp->currentDir())
                                      : QString("サーバーに接続していません。"));
    if (!loggedIn || !listed) {
        // The program's own words first, then what the server or the network said.
        const std::string why = m_ftp ? m_ftp->lastError() : std::string();
        prompter().message(Icon::None, "", why.empty() ? "ん？何か変？？" : "ん？何か変？？\n\n" + qs(why));
    }
    grid->setFocus();
}

std::vector<publish::FtpEntry> UploadServerPanel::listingRows() const {
    std::vector<publish::FtpEntry> rows;
    for (int r = 0; r < m_msgDirList->rowCount(); ++r) {
        auto* type = m_msgDirList->item(r, 0);
        auto* name = m_msgDirList->item(r, 2);
        if (!type || !name) continue;
        publish::FtpEntry e;
        e.name = name->data(Qt::UserRole).toByteArray().toStdString();
        e.type = type->text() == "D"   ? publish::FtpEntry::Type::Folder
                 : type->text() == "F" ? publish::FtpEntry::Type::File
                                       : publish::FtpEntry::Type::Other;
        rows.push_back(std::move(e));
    }
    return rows;
}

void UploadServerPanel::upDir() {
    if (m_busy) return;
    WaitCursor wait;
    publish::FtpSession* ftp = m_ftp.get();
    if (ftp && offThread([ftp] { return ftp->changeDir(".."); }))
        refreshList();
    else
        prompter().message(Icon::Warning, "移動不可", "移動できません。");
}

void UploadServerPanel::openDir(int row) {
    if (m_busy || m_msgDirList->rowCount() == 0 || row < 0) return;
    WaitCursor wait;
    auto* type = m_msgDirList->item(row, 0);
    auto* name = m_msgDirList->item(row, 2);
    if (!type || type->text() != "D" || !name) return;
    const std::string folder = name->data(Qt::UserRole).toByteArray().toStdString();
    publish::FtpSession* ftp = m_ftp.get();
    if (ftp && offThread([=] { return ftp->changeDir(folder); }))
        refreshList();
    else
        prompter().message(Icon::None, "", "移動できませんでした。");
}

void UploadServerPanel::openLink() {
    const QString url = m_txtLinkURL->text().trimmed();
    if (url.isEmpty()) return;
    openExternally(QUrl::fromUserInput(url)); // failures ignored
}

void UploadServerPanel::showProgress(const QString& text) {
    QWidget* win = window();
    if (!m_fraProgress) {
        m_fraProgress = new QFrame(win);
        m_fraProgress->setObjectName("fraProgress");
        m_fraProgress->setFrameShape(QFrame::Box);
        m_fraProgress->setAutoFillBackground(true);
        m_txtProgress = new QPlainTextEdit(m_fraProgress);
        m_txtProgress->setObjectName("txtProgress");
        m_txtProgress->setReadOnly(true);
    }
    // Over the whole client area; the text 240 twips in, 360 down, 480 narrower, 600 shorter.
    m_fraProgress->setGeometry(win->rect());
    m_txtProgress->setGeometry(16, 24, win->width() - 32, win->height() - 40);
    setProgressText(text);
    m_fraProgress->raise();
    m_fraProgress->show();
}

void UploadServerPanel::setProgressText(const QString& text) {
    if (m_txtProgress) m_txtProgress->setPlainText(text);
}

void UploadServerPanel::hideProgress() {
    if (m_fraProgress) m_fraProgress->hide();
}

void UploadServerPanel::makeServerData() {
    if (m_busy) return;
    if (!m_ftp) {
        if (ask(publish::connectQuestion(), Buttons::OkCancel) != Answer::Ok) return;
        connectServer(); // the run goes on whatever came of it
    }
    if (ask(publish::startQuestion(), Buttons::OkCancel) != Answer::Ok) return;
    publish::UploadChoices c;
    c.banners = m_chkBannerUpload->isChecked();
    // The remote path is kept as the next initial folder only when the server gave one.
    std::optional<std::string> startFolder;
    if (m_ftp && m_ftp->loggedIn()) startFolder = core::trimSpaces(ss(m_txtCurrentDir->text()));
    if (m_onePage) {
        c.fileName = core::trimSpaces(ss(m_txtUploadHtmlName->text()));
        sendOnePage(c, startFolder);
    } else {
        c.linkFolder = core::trimSpaces(ss(m_txtFolderName->text()));
        c.captures = m_chkSiteCaptureUpload->isChecked();
        sendMultiPage(c, startFolder);
    }
}

template <typename F> publish::UploadReport UploadServerPanel::sendWithProgress(F run) {
    showProgress("アップロードを開始します。");
    WaitCursor wait;
    m_held.park(window(), m_fraProgress); // the progress stays readable
    const publish::ProgressSink sink = progressSink(); // into the box just made
    return offThread([=] { return run(sink); });
}

void UploadServerPanel::sendOnePage(const publish::UploadChoices& c, const std::optional<std::string>& startFolder) {
    if (const auto problem = publish::fileNameProblem(c.fileName)) {
        tell(Icon::Warning, *problem);
        m_txtUploadHtmlName->setFocus();
        return;
    }
    const bool bannersAll = c.banners && ask(publish::imageQuestion(false), Buttons::YesNo) == Answer::Yes;
    publish::TopPageResult built = buildOnePage ? buildOnePage() : publish::TopPageResult{};
    if (built.message) tell(Icon::Warning, {built.message->title, built.message->text});
    if (built.page.empty()) {
        tell(Icon::Error, publish::pageNotBuilt());
        return;
    }
    publish::keepChoices(iniPath(), true, startFolder, c);
    publish::OnePageUpload job =
        publish::onePageJob(app().folder, app().settings.bannerFolderName, built.page, c, listingRows());
    job.bannersAll = bannersAll;
    publish::FtpSession* ftp = m_ftp.get();
    runEnded(sendWithProgress([=](const auto& sink) { return publish::runOnePageUpload(*ftp, job, sink); }));
}

void UploadServerPanel::sendMultiPage(const publish::UploadChoices& c,
                                      const std::optional<std::string>& startFolder) {
    if (const auto problem = publish::linkFolderProblem(c.linkFolder)) {
        tell(Icon::Warning, *problem);
        m_txtFolderName->setFocus();
        return;
    }
    if (ask(publish::linkFolderQuestion(ss(m_txtCurrentDir->text()), c.linkFolder), Buttons::YesNo) !=
        Answer::Yes)
        return;
    const bool bannersAll = c.banners && ask(publish::imageQuestion(false), Buttons::YesNo) == Answer::Yes;
    const bool capturesAll = c.captures && ask(publish::imageQuestion(true), Buttons::YesNo) == Answer::Yes;
    publish::BaseFileRead base = publish::baseFileForRun(app().folder);
    if (!base.text) {
        tell(base.unreadable ? Icon::Error : Icon::Warning, base.problem);
        return;
    }
    publish::keepChoices(iniPath(), false, startFolder, c);
    publish::MultiPageUpload job = publish::multiPageJob(
        app().folder, app().settings.bannerFolderName,
        multiPageOptions ? multiPageOptions() : publish::MultiPageOptions{}, std::move(*base.text), c,
        listingRows());
    job.bannersAll = bannersAll;
    job.capturesAll = capturesAll;
    publish::FtpSession* ftp = m_ftp.get();
    publish::UploadReport r;
    try {
        r = sendWithProgress([=](const auto& sink) { return publish::runMultiPageUpload(*ftp, job, sink); });
    } catch (const std::exception& e) {
        m_held.release();
        hideProgress();
        tell(Icon::Error, publish::databaseNotOpened(app().folder, e.what()));
        return;
    }
    if (correctedSelColor) correctedSelColor(r.selColor);
    runEnded(r);
}

publish::ProgressSink UploadServerPanel::progressSink() {
    // Called on the worker thread: the text reaches the box through the window's event queue.
    QPointer<QPlainTextEdit> box = m_txtProgress;
    return [box](const std::string& text) {
        QMetaObject::invokeMethod(
            box,
            [box, t = qs(text)] {
                if (box) box->setPlainText(t);
            },
            Qt::QueuedConnection);
    };
}

void UploadServerPanel::runEnded(const publish::UploadReport& r) {
    QCoreApplication::processEvents(); // the last progress texts of the worker
    if (r.outcome == publish::UploadReport::Outcome::Cancelled) {
        m_held.release();
        hideProgress();
        return;
    }
    const publish::RunText closing = publish::closingMessage(r);
    if (r.outcome == publish::UploadReport::Outcome::UnsafeName) {
        m_held.release();
        hideProgress();
        prompter().message(Icon::Error, qs(closing.title), qs(closing.text));
        return;
    }
    if (r.outcome == publish::UploadReport::Outcome::LinkFolderFailed) {
        m_held.release();
        prompter().message(Icon::Error, qs(closing.title), qs(closing.text));
        hideProgress();
        return;
    }
    // A window that could not connect was told so by the listing when the run connected; the
    // listing the run ends with has nothing new to say then.
    if (m_ftp && m_ftp->loggedIn()) showDirList(r.listing, r.listed);
    setProgressText(qs(r.progress) + "\n\nアップロードが完了しました。");
    m_held.release();
    // A transfer that failed is told, never reported as done.
    prompter().message(r.failed.empty() ? Icon::Information : Icon::Warning, qs(closing.title),
                       qs(closing.text));
    hideProgress();
}

} // namespace gui
