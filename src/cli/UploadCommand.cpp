// korvane-cli upload: the upload window's run without a window. It takes the server panel's own
// steps (publish/UploadSteps.h) with the settings they read and write and the texts they tell; what
// the window asks a person is answered by --yes or refused.
#include "cli/CliCommon.h"
#include "cli/Report.h"
#include "core/Database.h"
#include "core/IniFile.h"
#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "keyring/FtpPassword.h"
#include "publish/FtpSession.h"
#include "publish/TopPage.h"
#include "publish/UploadRun.h"
#include "publish/UploadSteps.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <getopt.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cli {

const char* const kUploadHelp =
    "使い方: korvane-cli upload [--collection multi|top] [--yes] [--report ファイル]\n"
    "\n"
    "  upload   アップロードのウィンドウの「リンク集をサーバーに設置する」と同じ手順で、リンク集を作って\n"
    "           FTP サーバーに送ります。ウィンドウが保存したサーバーの設定（FTP_Section）、ページの設定、\n"
    "           パスワード（data.ini に平文で残っていればそれ、なければプログラムフォルダの保存ファイル、\n"
    "           キーリングの順。どれにもなければ ~/.netrc のサーバーの項目）を使います。\n"
    "  --collection multi|top\n"
    "           複数ページのリンク集（multi、省略時）か、１ページのリンク集（top）か。\n"
    "  --yes    ウィンドウの確認に、その既定の答えで答えます（画像は更新差分だけを送ります）。\n"
    "           付けないときは、最初の確認の文を表示して 1 で終わります。\n"
    "           確認できないサーバー証明書は、--yes でも信頼しません。\n"
    "  --report ファイル\n"
    "           結果を JSON で書き出します（- は標準出力）。\n"
    "\n"
    "  成功すると 0、失敗したとき（サーバーに接続できない、ログインできない、送れなかったファイルが\n"
    "  ある）は 1、指定の誤りは 2、コルヴェインか別の korvane-cli がこのリンク集を使っているときは 75\n"
    "  で終わります。\n"
    "\n"
    "Usage: korvane-cli upload [--collection multi|top] [--yes] [--report FILE]\n"
    "\n"
    "  upload   builds the link collection and sends it to the FTP server as the upload window's\n"
    "           button 「リンク集をサーバーに設置する」 does, with the server settings (FTP_Section),\n"
    "           page options and password (a clear-text one left in data.ini, else the program\n"
    "           folder's password file, else the desktop keyring; failing those, the server's entry\n"
    "           of ~/.netrc) the window stored.\n"
    "  --collection multi|top\n"
    "           the multi-page (multi, the default) or the one-page (top) link collection.\n"
    "  --yes    answers the window's confirmations with their default answer (images: only the\n"
    "           changed ones). Without it the command prints the first question and exits with 1.\n"
    "           A server certificate that cannot be verified is never trusted, --yes or not.\n"
    "  --report FILE\n"
    "           writes the result as JSON to FILE (- for standard output).\n"
    "\n"
    "  Exit status: 0 done, 1 the upload failed (server unreachable, login refused, a file not\n"
    "  sent), 2 wrong usage, 75 the window or another korvane-cli works on the collection.\n";

namespace {

struct Options {
    bool onePage = false;
    bool yes = false;
    std::optional<std::string> report;
};

// What the run came to, for the summary and the report.
struct RunEnd {
    bool done = false;
    publish::RunText closing; // the window's closing box, or the command's words for a failure
    publish::UploadReport report;
    std::optional<std::string> remoteFolder; // where the run started, as the window shows it
};

// A stop asked for by a signal ends the transfer under way and the run after it; what was sent
// stays logged. The flag is set first and the session published first, so one of the two sides
// always sees the other.
std::atomic<bool> g_stop{false};
std::atomic<publish::FtpSession*> g_session{nullptr};

extern "C" void stopRun(int) {
    g_stop = true;
    if (publish::FtpSession* s = g_session.load()) s->cancel();
}

// The password's last source, as libcurl finds it: $HOME/.netrc, else the home folder's.
std::string netrcPath() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = ::getpwuid(::geteuid());
        home = pw ? pw->pw_dir : "";
    }
    return core::inFolder(home, ".netrc");
}

// Always false, for `return fail(…)`.
bool fail(RunEnd& end, std::string title, std::string text) {
    end.done = false;
    end.closing = {std::move(title), std::move(text)};
    return false;
}

// Progress on a terminal: each line of the window's progress text that is new, its stars left out.
class ProgressLines {
  public:
    void show(const std::string& text) {
        std::vector<std::string> lines;
        for (std::string line : core::splitLines(text)) {
            while (line.size() >= 3 && line.compare(line.size() - 3, 3, "＊") == 0)
                line.resize(line.size() - 3);
            lines.push_back(std::move(line));
        }
        for (size_t i = 0; i < lines.size(); ++i)
            if (!lines[i].empty() && (i >= m_last.size() || m_last[i] != lines[i])) tell(lines[i]);
        m_last = std::move(lines);
    }

  private:
    std::vector<std::string> m_last;
};

QJsonArray names(const std::vector<std::string>& list) {
    QJsonArray a;
    for (const auto& n : list)
        a.append(QString::fromStdString(n));
    return a;
}

bool writeReport(const std::string& path, const Options& o, const QDateTime& start, const RunEnd& end) {
    QJsonObject json;
    json["version"] = 1;
    json["command"] = "upload";
    json["start"] = isoLocal(start);
    json["end"] = isoLocal(QDateTime::currentDateTime());
    json["collection"] = collectionName(o.onePage ? 1 : 0);
    json["remoteFolder"] =
        end.remoteFolder ? QJsonValue(QString::fromStdString(*end.remoteFolder)) : QJsonValue();
    json["sent"] = names(end.report.sent);
    json["skipped"] = names(end.report.skipped);
    json["replaced"] = names(end.report.replaced);
    QJsonArray failed;
    for (const auto& f : end.report.failures)
        failed.append(QJsonObject{{"name", QString::fromStdString(f.name)},
                                  {"reason", QString::fromStdString(f.reason)}});
    json["failed"] = failed;
    json["message"] = QString::fromStdString(end.closing.text);
    return writeJsonReport(path, json);
}

// Connects as the window's connect button does: the trusted key of the server, the login, the
// listing, and the remembered folder entered again when the window is set to. On failure `end` says
// why.
std::optional<std::vector<publish::FtpEntry>> connect(publish::FtpSession& ftp, const std::string& folder,
                                                      const std::string& password, bool onePage,
                                                      RunEnd& end) {
    const std::string ini = core::inFolder(folder, "data.ini");
    const publish::ServerLogin login = publish::serverLogin(
        core::readSetting(ini, publish::kFtpSection, "HostName", 4096),
        core::readSetting(ini, publish::kFtpSection, "AccountName", 4096), password);
    publish::trustStoredKey(ftp, folder, login);
    const bool moveDir = publish::movesToRememberedFolder(ini);
    const bool loggedIn = publish::logIn(ftp, login);
    publish::keepMovesToRememberedFolder(ini, moveDir);
    if (!loggedIn) {
        if (const auto& cert = ftp.untrustedCertificate()) {
            // Trusting a certificate is a person's decision, made in the window; --yes does not make it.
            const publish::RunText refusal = publish::certificateRefusal(login.server, *cert);
            fail(end, refusal.title, refusal.text);
        } else {
            fail(end, "", ftp.lastError());
        }
        return std::nullopt;
    }
    publish::FolderMoves moves;
    moves.enterPath = [&](const std::string& path) { return ftp.enterPath(path); };
    moves.changeDir = [&](const std::string& name) { return ftp.changeDir(name); };
    std::vector<publish::FtpEntry> rows;
    moves.list = [&] {
        auto l = ftp.list();
        // The window shows the box and goes on with an empty listing.
        if (!l) tell("ん？何か変？？\n" + ftp.lastError());
        rows = l ? *l : std::vector<publish::FtpEntry>{};
        return rows;
    };
    moves.list();
    if (!moveDir) return rows;
    if (const auto missing = publish::replayFolder(publish::rememberedFolder(ini, onePage), rows, moves)) {
        // The window stays connected where it got to and lets the person move on by hand; a
        // command would send the collection to another folder than the one the settings name.
        const publish::RunText box = publish::folderNotFound(*missing);
        fail(end, box.title, box.text + "\n\nコマンドはアップロードを行いませんでした。");
        return std::nullopt;
    }
    return rows;
}

bool failed(RunEnd& end, const publish::RunText& box) {
    return fail(end, box.title, box.text);
}

// Both return whether the run itself took place. --yes answers the confirmations to go ahead and the
// image questions いいえ: images go when the upload log finds them changed, so that an unattended
// run never sends every one again.
bool runMultiPage(publish::FtpSession& ftp, const std::string& folder, const cli::Folder& f,
                  std::vector<publish::FtpEntry> listing, const publish::ProgressSink& sink, RunEnd& end) {
    const std::string& ini = f.settings.iniPath;
    const publish::UploadChoices choices = publish::storedChoices(ini, false);
    if (const auto problem = publish::linkFolderProblem(choices.linkFolder)) return failed(end, *problem);
    publish::BaseFileRead base = publish::baseFileForRun(folder);
    if (!base.text) return failed(end, base.problem);
    publish::keepChoices(ini, false, end.remoteFolder, choices);
    const publish::MultiPageUpload job =
        publish::multiPageJob(folder, f.settings.bannerFolderName, publish::loadMultiPageOptions(ini),
                              std::move(*base.text), choices, std::move(listing));
    try {
        end.report = publish::runMultiPageUpload(ftp, job, sink);
    } catch (const std::exception& e) {
        return failed(end, publish::databaseNotOpened(folder, e.what()));
    }
    return true;
}

bool runOnePage(publish::FtpSession& ftp, const std::string& folder, const cli::Folder& f,
                std::vector<publish::FtpEntry> listing, const publish::ProgressSink& sink, RunEnd& end) {
    const std::string& ini = f.settings.iniPath;
    const publish::UploadChoices choices = publish::storedChoices(ini, true);
    if (const auto problem = publish::fileNameProblem(choices.fileName)) return failed(end, *problem);
    publish::TopPageResult built;
    try {
        auto db = core::Database::open(core::inFolder(folder, "link.mdb"));
        publish::TopPageBuilder builder(*db, folder, ini, f.settings.bannerFolderName,
                                        publish::loadOnePageOptions(ini), publish::stampNow());
        built = builder.buildTopPage();
    } catch (const std::exception& e) {
        return failed(end, publish::databaseNotOpened(folder, e.what()));
    }
    if (built.message) tell(built.message->title + "\n" + built.message->text);
    if (built.page.empty()) return failed(end, publish::pageNotBuilt());
    publish::keepChoices(ini, true, end.remoteFolder, choices);
    end.report = publish::runOnePageUpload(
        ftp, publish::onePageJob(folder, f.settings.bannerFolderName, std::move(built.page), choices,
                                 std::move(listing)),
        sink);
    return true;
}

// The run after the folder is locked; `end` tells what came of it.
bool upload(const Options& o, const cli::Folder& f, RunEnd& end) {
    const std::string& folder = f.path;
    // Every run of the window asks this first; without --yes nothing goes further, and nothing
    // goes to the server.
    if (!o.yes) {
        const publish::RunText q = publish::startQuestion();
        return fail(end, q.title,
                    q.text +
                        "\n（--yes を付けると、ウィンドウの確認に既定の答えで答えて、アップロードします。）");
    }
    const std::optional<std::string> password = keyring::storedFtpPassword(folder, f.settings.iniPath);
    // A refused password file is named even when another source gives a password.
    if (const std::string refusal = keyring::ftpPasswordFileRefusal(); !refusal.empty()) tell(refusal);
    const bool stored = password && !core::trimSpaces(*password).empty();
    const std::string netrc = stored ? std::string() : netrcPath();
    if (!stored && !core::fileExists(netrc))
        return fail(
            end, "",
            keyring::ftpKeyringAvailable()
                ? "FTPのパスワードがキーリング（パスワードの保管場所）に保存されていません（" + netrc +
                      " もありません）。\n"
                      "アップロードのウィンドウでパスワードを入力して、ウィンドウを閉じてください。"
                : "FTPのパスワードがありません。\n"
                  "キーリング（パスワードの保管場所）に接続できず、data.ini にもパスワードの保存ファイルにも"
                  "ありません（" + netrc + " もありません）。\n"
                  "アップロードのウィンドウで「パスワードをプログラムフォルダに保存する」にチェックを入れて"
                  "パスワードを入力するか、~/.netrc にサーバーのパスワードを書いてください。");

    publish::FtpSession ftp;
    ftp.netrcFile = netrc;
    g_session = &ftp;
    struct Release {
        ~Release() { g_session = nullptr; }
    } release;
    if (g_stop) ftp.cancel();
    std::optional<std::vector<publish::FtpEntry>> listing =
        connect(ftp, folder, stored ? core::trimSpaces(*password) : std::string(), o.onePage, end);
    if (!listing) {
        if (!stored && !ftp.loggedIn())
            end.closing.text += "\n（パスワードは保存されていないため、" + netrc + " から読みました。）";
        return false;
    }
    end.remoteFolder = core::trimSpaces(publish::shownRemotePath(ftp.currentDir()));

    publish::ProgressSink sink;
    auto lines = std::make_shared<ProgressLines>();
    if (::isatty(STDERR_FILENO)) sink = [lines](const std::string& text) { lines->show(text); };
    if (!(o.onePage ? runOnePage : runMultiPage)(ftp, folder, f, std::move(*listing), sink, end))
        return false;
    end.closing = publish::closingMessage(end.report);
    if (end.report.outcome == publish::UploadReport::Outcome::Cancelled)
        end.closing = {"", "中止しました。アップロードは途中で終わりました。"};
    end.done = end.report.outcome == publish::UploadReport::Outcome::Done && end.report.failed.empty();
    return end.done;
}

void summarise(const RunEnd& end) {
    if (!end.closing.title.empty()) tell(end.closing.title);
    if (!end.closing.text.empty()) tell(end.closing.text);
    tell("送信 " + std::to_string(end.report.sent.size()) + " 件、変更なしのため省略 " +
         std::to_string(end.report.skipped.size()) + " 件、失敗 " +
         std::to_string(end.report.failures.size()) + " 件");
}

} // namespace

int runUpload(int argc, char** argv) {
    Options o;
    static const option longOptions[] = {{"collection", required_argument, nullptr, 'c'},
                                         {"yes", no_argument, nullptr, 'y'},
                                         {"report", required_argument, nullptr, 'r'},
                                         {"help", no_argument, nullptr, 'h'},
                                         {nullptr, 0, nullptr, 0}};
    optind = 1;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, "+h", longOptions, nullptr)) != -1) {
        if (c == 'c') {
            const std::optional<int> mode = collectionMode(optarg);
            if (!mode) return usageError("--collection は multi か top です。 / --collection is multi or top: " + std::string(optarg));
            o.onePage = *mode == 1;
        } else if (c == 'y') {
            o.yes = true;
        } else if (c == 'r') {
            if (!*optarg) return usageError("--report のファイル名が空です。 / --report needs a file name.");
            o.report = optarg;
        } else if (c == 'h') {
            std::fputs(helpText().c_str(), stdout);
            return kDone;
        } else {
            return usageError("不明なオプションです。 / Unknown option.");
        }
    }
    if (optind != argc) return usageError("upload に引数は要りません。 / upload takes no arguments.");

    // The keyring is reached through D-Bus, which needs an application object; no window opens.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication qt(qtArgc, qtArgv);

    // The folder is laid out (as any start does) and locked before anything else is written.
    const std::string path = core::programFolder().folder;
    if (auto m = core::prepareProgramFolder(path)) {
        tell(*m);
        return kFailed;
    }
    if (int locked = lockFolder(path); locked != kDone) return locked;
    const std::optional<Folder> folder = prepareFolder();
    if (!folder) return kFailed;
    // The window's start-up makes the work folders the runs write into.
    core::makeDir(core::inFolder(folder->path, "data"));
    core::makeDir(core::inFolder(folder->path, "kr_sc"));

    std::signal(SIGINT, stopRun);
    std::signal(SIGTERM, stopRun);
    const QDateTime start = QDateTime::currentDateTime();
    RunEnd end;
    upload(o, *folder, end);
    summarise(end);
    if (o.report && !writeReport(*o.report, o, start, end)) {
        tell("レポートを書き込めません。 / Cannot write the report.\n" + *o.report);
        return kFailed;
    }
    return end.done ? kDone : kFailed;
}

} // namespace cli
