/*
 * Panel for the upload server: it connects to the FTP server, browses its folders and starts the
 * one-page or multi-page upload. Each blocking server call goes through offThread, which runs it
 * on a worker thread while a nested event loop keeps the window alive, with m_busy keeping the
 * buttons from starting a second call meanwhile. Settings are read from and written to data.ini.
 * The collection's mode, fixed at construction, decides which name boxes exist and which send path
 * makeServerData takes. An upload builds a job, runs it with a progress box through
 * sendWithProgress, and runEnded closes the box and reports the outcome.
 */
#include "gui/UploadServerPanel.h"

#include "core/IniFile.h"
#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/FtpPassword.h"
#include "gui/OpenExternal.h"
#include "gui/Prompter.h"
#include "gui/RemoteFolderGrid.h"
#include "keyring/FtpPassword.h"
#include "publish/UploadSteps.h"
#include "ui_UploadServerPanel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QUrl>

#include <exception>
#include <initializer_list>
#include <thread>

namespace gui {
namespace {

// Yes trusts the server's certificate; any other answer declines it.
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

UploadServerPanel::UploadServerPanel(bool onePage, QWidget* parent)
    : QWidget(parent), m_onePage(onePage), m_ui(std::make_unique<Ui::UploadServerPanel>()) {
    m_ui->setupUi(this);
    restoreArrayNames(this);
    // The form holds the names of both collections: the one page's file, or the multi-page
    // collection's folder, link map and captures.
    // Each pointer to a control taken away is cleared, so that no later use can reach a deleted one.
    const auto drop = [](auto*& control) {
        delete control;
        control = nullptr;
    };
    if (onePage) {
        drop(m_ui->lblFolderName);
        drop(m_ui->txtFolderName);
        drop(m_ui->lblLinkMap);
        drop(m_ui->txtLinkMap);
        drop(m_ui->chkSiteCaptureUpload);
    } else {
        drop(m_ui->lblUploadHtmlName);
        drop(m_ui->txtUploadHtmlName);
    }
    // The four boxes are host, account, password and the remembered remote folder, in that order,
    // as loadSettings fills them.
    m_info = {m_ui->txtConnectInfo_0_, m_ui->txtConnectInfo_1_, m_ui->txtConnectInfo_2_,
              m_ui->txtConnectInfo_3_};
    // Only the first three boxes can be masked; the folder box is always editable.
    for (int i = 0; i < 3; ++i) {
        // Fields the settings dialog hides show stars and cannot be edited. The style's own mask
        // is a dot, so the star is asked for by its code.
        if (!app().settings.ftpInfo[i]) continue;
        m_info[size_t(i)]->setEchoMode(QLineEdit::Password);
        m_info[size_t(i)]->setStyleSheet("lineedit-password-character: 42;");
        m_info[size_t(i)]->setEnabled(false);
    }
    prepareRemoteFolderGrid(m_ui->msgDirList);
    selectAllOnEntry(m_ui->txtLinkURL);
    connect(m_ui->cmdConnect, &QPushButton::clicked, this, &UploadServerPanel::connectServer);
    connect(m_ui->cmdUpDir, &QPushButton::clicked, this, &UploadServerPanel::upDir);
    connect(m_ui->msgDirList, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { openDir(row); });
    connect(m_ui->cmdMakeServerData, &QPushButton::clicked, this, &UploadServerPanel::makeServerData);
    connect(m_ui->cmdOpenLink, &QPushButton::clicked, this, &UploadServerPanel::openLink);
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
    // The worker captures the locals by reference; that holds because it is joined before they go.
    std::thread worker([&] {
        try {
            result.emplace(f());
        } catch (...) {
            error = std::current_exception();
        }
        // The quit is posted to the loop's thread, so even a worker that ends before exec starts
        // is seen once the loop runs.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    m_busy = false;
    // m_busy is cleared before the rethrow, so a failed call does not lock the panel.
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

void UploadServerPanel::loadSettings() {
    const std::string ini = iniPath();
    auto read = [&](const std::string& key, int size) {
        return core::readSetting(ini, publish::kFtpSection, key, size);
    };
    // The host and account are read with a size of 4096; the link address below with 512.
    m_info[0]->setText(qs(read("HostName", 4096)));
    m_info[1]->setText(qs(read("AccountName", 4096)));
    m_info[2]->setText(qs(loadFtpPassword(ini)));
    // The keep-password tick is offered only when no keyring is available, and it shows ticked
    // only then.
    const bool offer = !ftpKeyringAvailable();
    m_ui->chkKeepPassword->setVisible(offer);
    m_ui->lblKeepPassword->setVisible(offer);
    m_ui->chkKeepPassword->setChecked(offer && ftpPasswordFileKept());
    // A refusal about the password file is shown in preference to any keyring notice.
    if (const std::string refusal = ftpPasswordFileRefusal(); !refusal.empty()) {
        m_ui->lblKeyringNote->setText(qs(refusal));
        m_ui->lblKeyringNote->show();
    } else if (const std::string note = takeFtpKeyringNotice(ini); !note.empty()) {
        m_ui->lblKeyringNote->setText(qs(note));
        m_ui->lblKeyringNote->show();
    }
    m_info[3]->setText(qs(publish::rememberedFolder(ini, m_onePage)));
    const publish::UploadChoices c = publish::storedChoices(ini, m_onePage);
    if (m_ui->txtFolderName) m_ui->txtFolderName->setText(qs(c.linkFolder));
    if (m_ui->txtUploadHtmlName) m_ui->txtUploadHtmlName->setText(qs(c.fileName));
    m_ui->chkBannerUpload->setChecked(c.banners);
    if (m_ui->chkSiteCaptureUpload) m_ui->chkSiteCaptureUpload->setChecked(c.captures);
    m_ui->chkMoveDir->setChecked(publish::movesToRememberedFolder(ini));
    const std::string link = read(section("LinkAddress", "LinkAddress_top"), 512);
    // An empty stored address leaves whatever the box already held.
    if (!link.empty()) m_ui->txtLinkURL->setText(qs(link));
    // The box is narrower than most addresses: it shows their beginning, the scheme and the host.
    m_ui->txtLinkURL->setCursorPosition(0);
}

void UploadServerPanel::saveSettings() {
    const std::string ini = iniPath();
    // Every value is trimmed of spaces before it is stored.
    auto trimmed = [](QLineEdit* box) { return core::trimSpaces(ss(box->text())); };
    core::writeSetting(ini, publish::kFtpSection, "HostName", trimmed(m_info[0]));
    core::writeSetting(ini, publish::kFtpSection, "AccountName", trimmed(m_info[1]));
    if (!saveFtpPassword(ini, trimmed(m_info[2]), m_ui->chkKeepPassword->isChecked()))
        prompter().message(Icon::Warning, "パスワードの保存",
                           qs("FTPパスワードをプログラムフォルダに保存できませんでした。\n"
                              "このプログラムを終了するまでは記憶しています。\n\n" +
                              core::inFolder(app().folder, keyring::kFtpPasswordFile)));
    core::writeSetting(ini, publish::kFtpSection, section("LinkAddress", "LinkAddress_top"),
                       trimmed(m_ui->txtLinkURL));
}

void UploadServerPanel::closeConnection() {
    // Destroying the session is all that closing does here.
    m_ftp.reset();
}

void UploadServerPanel::connectServer() {
    if (m_busy) return;
    WaitCursor wait;
    // The button is disabled for the whole attempt and enabled again at the end.
    m_ui->cmdConnect->setEnabled(false);
    // Pressing connect again replaces the earlier connection.
    m_ftp = std::make_unique<publish::FtpSession>();
    auto trimmed = [](QLineEdit* box) { return core::trimSpaces(ss(box->text())); };
    const publish::ServerLogin login =
        publish::serverLogin(trimmed(m_info[0]), trimmed(m_info[1]), trimmed(m_info[2]));
    publish::FtpSession* ftp = m_ftp.get();
    // A key recorded earlier is trusted before logging in, so the certificate question comes only
    // for one not yet recorded.
    publish::trustStoredKey(*ftp, app().folder, login);
    auto logIn = [&] { return offThread([ftp, login] { return publish::logIn(*ftp, login); }); };
    bool declined = false;
    // Only a failed log-in that left an untrusted certificate asks; any other failure goes on to
    // refreshList, which reports it.
    if (!logIn() && ftp->untrustedCertificate()) {
        if (askToTrust(login.server, *ftp->untrustedCertificate())) {
            const publish::ServerCertificate cert = *ftp->untrustedCertificate();
            core::makeDir(app().path("data"));
            // One that cannot be written down is asked about again next time.
            publish::trustCertificate(app().path(publish::kTrustedCertificatesFile), login.server, cert);
            ftp->trustKey(cert.pin);
            // The second log-in's result is not checked here; refreshList shows whether it worked.
            logIn();
        } else {
            declined = true;
        }
    }
    if (declined) {
        // The user knows why nothing is connected; the box of an unexplained failure would not fit.
        m_ui->msgDirList->setRowCount(0);
        m_ui->txtCurrentDir->setText("サーバーに接続していません。");
        prompter().message(Icon::Information, "サーバー証明書の確認",
                           "証明書を信頼しなかったため、サーバーに接続しませんでした。");
    } else {
        refreshList();
    }
    // Without a connection there is no folder to move to, and nothing to move in by hand.
    if (m_ui->chkMoveDir->isChecked() && ftp->loggedIn()) {
        publish::FolderMoves moves;
        // Each move runs on the worker through offThread; ftp is captured by value and stays valid
        // while m_ftp holds the session.
        moves.enterPath = [=, this](const std::string& path) {
            return offThread([=] { return ftp->enterPath(path); });
        };
        moves.changeDir = [=, this](const std::string& name) {
            return offThread([=] { return ftp->changeDir(name); });
        };
        // Each step's listing refreshes the grid first, so replayFolder reads the rows the user
        // sees.
        moves.list = [this] {
            refreshList();
            return listingRows();
        };
        if (const auto missing = publish::replayFolder(trimmed(m_info[3]), listingRows(), moves))
            tell(Icon::Warning, publish::folderNotFound(*missing));
    }
    // The tick is stored whatever came of the connection.
    publish::keepMovesToRememberedFolder(iniPath(), m_ui->chkMoveDir->isChecked());
    m_ui->cmdConnect->setEnabled(true);
}

bool UploadServerPanel::refreshList() {
    std::optional<std::vector<publish::FtpEntry>> entries;
    if (m_ftp) {
        publish::FtpSession* ftp = m_ftp.get();
        entries = offThread([ftp] { return ftp->list(); });
    }
    // With no session the grid is emptied and the call counts as not listed, so showDirList
    // reports it.
    showDirList(entries ? *entries : std::vector<publish::FtpEntry>{}, entries.has_value());
    return entries.has_value();
}

void UploadServerPanel::showDirList(const std::vector<publish::FtpEntry>& entries, bool listed) {
    fillRemoteFolderGrid(m_ui->msgDirList, entries);
    // The folder the session stands in is known even when its listing failed; the upload asks
    // about and remembers what this box shows. A path of an earlier connection would not be true.
    const bool loggedIn = m_ftp && m_ftp->loggedIn();
    m_ui->txtCurrentDir->setText(loggedIn ? qs(publish::shownRemotePath(m_ftp->currentDir()))
                                          : QString("サーバーに接続していません。"));
    // A session that is not logged in, or a listing that failed, gets the message, with the
    // session's last error added when there is one.
    if (!loggedIn || !listed) {
        // The program's own words first, then what the server or the network said.
        const std::string why = m_ftp ? m_ftp->lastError() : std::string();
        prompter().message(Icon::None, "", why.empty() ? "ん？何か変？？" : "ん？何か変？？\n\n" + qs(why));
    }
    m_ui->msgDirList->setFocus();
}

std::vector<publish::FtpEntry> UploadServerPanel::listingRows() const {
    return remoteFolderGridRows(m_ui->msgDirList);
}

void UploadServerPanel::upDir() {
    if (m_busy) return;
    WaitCursor wait;
    publish::FtpSession* ftp = m_ftp.get();
    // No session counts as a failed move and gets the same warning.
    if (ftp && offThread([ftp] { return ftp->changeDir(".."); }))
        refreshList();
    else
        prompter().message(Icon::Warning, "移動不可", "移動できません。");
}

void UploadServerPanel::openDir(int row) {
    if (m_busy) return;
    const std::optional<std::string> folder = remoteFolderAt(m_ui->msgDirList, row);
    // A row that gives no folder does nothing.
    if (!folder) return;
    WaitCursor wait;
    publish::FtpSession* ftp = m_ftp.get();
    if (ftp && offThread([ftp, name = *folder] { return ftp->changeDir(name); }))
        refreshList();
    else
        prompter().message(Icon::None, "", "移動できませんでした。");
}

void UploadServerPanel::openLink() {
    const QString url = m_ui->txtLinkURL->text().trimmed();
    if (url.isEmpty()) return;
    // fromUserInput lets an address typed without a scheme still open.
    openExternally(QUrl::fromUserInput(url)); // failures ignored
}

void UploadServerPanel::makeServerData() {
    if (m_busy) return;
    if (!m_ftp) {
        if (ask(publish::connectQuestion(), Buttons::OkCancel) != Answer::Ok) return;
        // connectServer reports its own failures; the run still asks to start and may go on with
        // no session.
        connectServer(); // the run goes on whatever came of it
    }
    if (ask(publish::startQuestion(), Buttons::OkCancel) != Answer::Ok) return;
    publish::UploadChoices c;
    c.banners = m_ui->chkBannerUpload->isChecked();
    // The remote path is kept as the next initial folder only when the server gave one.
    std::optional<std::string> startFolder;
    // A session that is not logged in leaves startFolder empty, so keepChoices stores no folder
    // from the box's message text.
    if (m_ftp && m_ftp->loggedIn()) startFolder = core::trimSpaces(ss(m_ui->txtCurrentDir->text()));
    if (m_onePage) {
        c.fileName = core::trimSpaces(ss(m_ui->txtUploadHtmlName->text()));
        sendOnePage(c, startFolder);
    } else {
        c.linkFolder = core::trimSpaces(ss(m_ui->txtFolderName->text()));
        c.captures = m_ui->chkSiteCaptureUpload->isChecked();
        sendMultiPage(c, startFolder);
    }
}

template <typename F> publish::UploadReport UploadServerPanel::sendWithProgress(F run) {
    m_progress.show(window(), "アップロードを開始します。");
    WaitCursor wait;
    m_held.park(window(), m_progress.frame());            // the progress stays readable
    // The sink is made on the window's thread and copied into the worker's lambda, where run
    // writes progress through it.
    const publish::ProgressSink sink = m_progress.sink(); // into the box just made
    return offThread([=] { return run(sink); });
}

void UploadServerPanel::sendOnePage(const publish::UploadChoices& c,
                                    const std::optional<std::string>& startFolder) {
    // A bad name is reported and its box focused before anything is built or asked.
    if (const auto problem = publish::fileNameProblem(c.fileName)) {
        tell(Icon::Warning, *problem);
        m_ui->txtUploadHtmlName->setFocus();
        return;
    }
    // The question is asked only when banners are ticked; an unticked box never asks.
    const bool bannersAll = c.banners && ask(publish::imageQuestion(false), Buttons::YesNo) == Answer::Yes;
    // Without a builder the result is empty, which ends in the page-not-built error below.
    publish::TopPageResult built = buildOnePage ? buildOnePage() : publish::TopPageResult{};
    // A builder's message is shown even when a page was built, and the run goes on.
    if (built.message) tell(Icon::Warning, {built.message->title, built.message->text});
    if (built.page.empty()) {
        tell(Icon::Error, publish::pageNotBuilt());
        return;
    }
    // The choices are stored before the run, so they are kept even if the upload fails.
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
        m_ui->txtFolderName->setFocus();
        return;
    }
    // The user confirms the link folder against the folder the box shows now; any answer but Yes
    // ends the send.
    if (ask(publish::linkFolderQuestion(ss(m_ui->txtCurrentDir->text()), c.linkFolder), Buttons::YesNo) !=
        Answer::Yes)
        return;
    const bool bannersAll = c.banners && ask(publish::imageQuestion(false), Buttons::YesNo) == Answer::Yes;
    const bool capturesAll = c.captures && ask(publish::imageQuestion(true), Buttons::YesNo) == Answer::Yes;
    publish::BaseFileRead base = publish::baseFileForRun(app().folder);
    if (!base.text) {
        // An unreadable base file is an error; any other missing text is a warning.
        tell(base.unreadable ? Icon::Error : Icon::Warning, base.problem);
        return;
    }
    publish::keepChoices(iniPath(), false, startFolder, c);
    publish::MultiPageUpload job =
        publish::multiPageJob(app().folder, app().settings.bannerFolderName,
                              multiPageOptions ? multiPageOptions() : publish::MultiPageOptions{},
                              std::move(*base.text), c, listingRows());
    job.bannersAll = bannersAll;
    job.capturesAll = capturesAll;
    publish::FtpSession* ftp = m_ftp.get();
    publish::UploadReport r;
    try {
        r = sendWithProgress([=](const auto& sink) { return publish::runMultiPageUpload(*ftp, job, sink); });
    } catch (const std::exception& e) {
        m_held.release();
        m_progress.hide();
        tell(Icon::Error, publish::databaseNotOpened(app().folder, e.what()));
        return;
    }
    // The callback, when set, gets the selection colour the run reports, before the outcome is
    // told.
    if (correctedSelColor) correctedSelColor(r.selColor);
    runEnded(r);
}

void UploadServerPanel::runEnded(const publish::UploadReport& r) {
    // Lets the queued progress texts of the worker reach the box before the final text replaces
    // them.
    QCoreApplication::processEvents(); // the last progress texts of the worker
    // A cancelled run closes quietly with no message.
    if (r.outcome == publish::UploadReport::Outcome::Cancelled) {
        m_held.release();
        m_progress.hide();
        return;
    }
    const publish::RunText closing = publish::closingMessage(r);
    // An unsafe name hides the progress before its error, while a failed link folder below shows
    // its error over the progress and hides it after.
    if (r.outcome == publish::UploadReport::Outcome::UnsafeName) {
        m_held.release();
        m_progress.hide();
        prompter().message(Icon::Error, qs(closing.title), qs(closing.text));
        return;
    }
    if (r.outcome == publish::UploadReport::Outcome::LinkFolderFailed) {
        m_held.release();
        prompter().message(Icon::Error, qs(closing.title), qs(closing.text));
        m_progress.hide();
        return;
    }
    // A window that could not connect was told so by the listing when the run connected; the
    // listing the run ends with has nothing new to say then.
    if (m_ftp && m_ftp->loggedIn()) showDirList(r.listing, r.listed);
    m_progress.setText(qs(r.progress) + "\n\nアップロードが完了しました。");
    m_held.release();
    // A transfer that failed is told, never reported as done.
    prompter().message(r.failed.empty() ? Icon::Information : Icon::Warning, qs(closing.title),
                       qs(closing.text));
    // The progress box stays up behind the closing message until the user dismisses it.
    m_progress.hide();
}

} // namespace gui
