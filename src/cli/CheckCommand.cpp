// korvane-cli check: the main window's batch link check without a window. The same listing, the
// same choice of rows, the same coordinator and pacer with real worker processes, the same writes.
#include "batchcheck/CheckPacer.h"
#include "batchcheck/Coordinator.h"
#include "cli/CliCommon.h"
#include "cli/Report.h"
#include "core/CheckHistory.h"
#include "core/Database.h"
#include "core/ProgramFolder.h"
#include "core/Startup.h"
#include "core/TextCodec.h"
#include "runtime/GuardedApplication.h"
#include "sites/SiteListing.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSocketNotifier>

#include <getopt.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace cli {

const char* const kCheckHelp =
    "使い方: korvane-cli check [--collection multi|top] [--mode full|simple] [--own-url URL]\n"
    "                          [--report ファイル]\n"
    "\n"
    "  check  メインウィンドウの「リンク元チェック」と同じリンクチェックを、ウィンドウを開かずに\n"
    "         行います。「全て表示」の一覧（保留・ダメのジャンルを除く）の、表示が○でリンク元URLの\n"
    "         あるサイトを、Vorlick の設定 + 1 個の Korvane.dll で同時にチェックし、見つかった\n"
    "         リンク文字列をウィンドウと同じように保存します。最後に完了のメッセージの３行を\n"
    "         標準エラー出力に書きます。端末では、終わったサイトごとに１行の経過も書きます。\n"
    "  --collection  multi は複数ページ型（省略時）、top は１ページ完結型のリンク集。\n"
    "  --mode        full は完全チェック（省略時）、simple は簡易チェック。\n"
    "  --own-url     自分のサイトのURL（５文字以上）。ウィンドウと同じように保存されます。\n"
    "                省略すると、保存されているURLを使います。\n"
    "  --report      結果を JSON で書き出すファイル。- は標準出力。\n"
    "  Ctrl+C（SIGINT）や SIGTERM で、新しいチェックを始めずに、終わった結果を保存して終了します。\n"
    "  チェックできたとき 0、できなかったとき 1、指定の誤りは 2、コルヴェインが同じフォルダで\n"
    "  起動中のときは 75 で終わります。\n"
    "\n"
    "Usage: korvane-cli check [--collection multi|top] [--mode full|simple] [--own-url URL]\n"
    "                         [--report FILE]\n"
    "\n"
    "  check  runs the main window's link check without a window: the sites of the \"全て表示\"\n"
    "         listing (the 保留 and ダメ genres left out) that are shown and have a link-back URL\n"
    "         are checked by Vorlick + 1 Korvane.dll workers at a time, and the link texts found\n"
    "         are stored as the window stores them. The window's three-line summary goes to\n"
    "         standard error; on a terminal, so does one line per finished site.\n"
    "  --collection  multi: the multi-page collection (default); top: the one-page collection.\n"
    "  --mode        full: the full check (default); simple: the simple check.\n"
    "  --own-url     your own site's URL (five characters or more), stored as the window stores\n"
    "                it; the stored URL when omitted.\n"
    "  --report      writes the results as JSON to FILE; - is standard output.\n"
    "  SIGINT or SIGTERM: no further site is started, the finished results are stored, and the\n"
    "  command ends.\n"
    "  Exit status: 0 the check ran, 1 it could not run, 2 wrong usage, 75 the main program is\n"
    "  open on the same folder.\n";

namespace {

struct Options {
    int mode = 0; // core::ModeContext::mode
    bool full = true;
    std::optional<std::string> ownUrl;
    std::optional<std::string> report;
};

// The usage error, or nullopt after the options were read into o.
std::optional<int> readOptions(int argc, char** argv, Options& o) {
    static const option longOptions[] = {{"collection", required_argument, nullptr, 'c'},
                                         {"mode", required_argument, nullptr, 'm'},
                                         {"own-url", required_argument, nullptr, 'u'},
                                         {"report", required_argument, nullptr, 'r'},
                                         {"help", no_argument, nullptr, 'h'},
                                         {nullptr, 0, nullptr, 0}};
    optind = 1;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, "+:h", longOptions, nullptr)) != -1) {
        const std::string value = optarg ? optarg : "";
        switch (c) {
        case 'c':
            if (const std::optional<int> mode = collectionMode(value))
                o.mode = *mode;
            else
                return usageError("--collection は multi か top です。 / --collection is multi or top: " +
                                  value);
            break;
        case 'm':
            if (value != "full" && value != "simple")
                return usageError("--mode は full か simple です。 / --mode is full or simple: " + value);
            o.full = value == "full";
            break;
        case 'u':
            if (!batchcheck::ownUrlAccepted(value))
                return usageError("--own-url には５文字以上のURLを指定してください。 / --own-url needs "
                                  "five characters or more: " +
                                  value);
            o.ownUrl = value;
            break;
        case 'r':
            if (value.empty()) return usageError("--report のファイル名が空です。 / --report names no file.");
            o.report = value;
            break;
        case 'h':
            std::fputs(helpText().c_str(), stdout);
            return kDone;
        case ':':
            return usageError(std::string("オプションの値がありません。 / The option needs a value: ") +
                              argv[optind - 1]);
        default:
            return usageError("不明なオプションです。 / Unknown option.");
        }
    }
    if (optind != argc)
        return usageError(std::string("check には引数がありません。 / check takes no arguments: ") +
                          argv[optind]);
    // The report comes at the end of a check that may take long; a folder that is not there is
    // said before it starts.
    if (o.report && *o.report != "-") {
        std::error_code ec;
        const std::filesystem::path parent = std::filesystem::absolute(*o.report, ec).parent_path();
        if (!core::dirExists(parent.string()))
            return usageError("--report のフォルダがありません。 / The folder of --report does not exist: " +
                              parent.string());
    }
    return std::nullopt;
}

// The own URL the check uses: the one given (stored as the window stores its answer) or the
// stored one. nullopt after telling why there is none.
std::optional<std::string> ownUrlOfCheck(const Options& o, const std::string& iniPath) {
    if (o.ownUrl) {
        batchcheck::storeOwnUrl(iniPath, *o.ownUrl);
        return o.ownUrl;
    }
    const std::string stored = batchcheck::storedOwnUrl(iniPath);
    if (stored.empty()) {
        tell("自分のサイトのURLが保存されていません。--own-url で指定してください。\n"
             "No own site URL is stored; give one with --own-url.");
        return std::nullopt;
    }
    if (!batchcheck::ownUrlAccepted(stored)) {
        tell("保存されている自分のサイトのURL（" + stored +
             "）は５文字に足りません。--own-url で指定してください。\n"
             "The stored own site URL is shorter than five characters; give one with --own-url.");
        return std::nullopt;
    }
    return stored;
}

// SIGINT and SIGTERM reach the event loop through a pipe; the handler does nothing else.
int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_signal = 0;

void onStopSignal(int signal) {
    const int saved = errno;
    g_signal = signal;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], "x", 1);
    errno = saved;
}

bool catchStopSignals() {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction sa {};
    sa.sa_handler = &onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &sa, nullptr) == 0 && ::sigaction(SIGTERM, &sa, nullptr) == 0;
}

// Ends the process by the signal that stopped the check, as a command killed by it would end.
[[noreturn]] void endBySignal(int signal) {
    std::fflush(nullptr);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// One site's line of the report, filled in when its result comes.
struct Result {
    bool finished = false;
    int row = 0;
    std::string linkText;
};

// What the worker found out besides the link text, as the check stored it in the site's history;
// null when the worker told nothing (given up on at the time limit).
QJsonValue factsEntry(core::Database& db, int mode, long long linkId) {
    const std::optional<core::CheckRecord> last = core::latestCheck(db, mode, linkId);
    if (!last || !last->hasFacts || last->source != "batch") return QJsonValue::Null;
    QJsonArray rel;
    for (const QString& t : qs(last->rel).split(' ', Qt::SkipEmptyParts)) rel.append(t);
    QJsonArray concerns;
    for (const std::string& c : core::linkConcerns(*last)) concerns.append(qs(c));
    const char* robots[] = {"unknown", "allowed", "disallowed"};
    return QJsonObject{{"httpStatus", last->httpStatus},
                       {"finalUrl", qs(last->finalUrl)},
                       {"redirects", last->redirects},
                       {"rel", rel},
                       {"noindex", last->noindex},
                       {"nofollow", last->nofollow},
                       {"robotsTxt", robots[static_cast<int>(last->robotsTxt)]},
                       // The robots.txt group that decided: "googlebot", "*", or null when none did.
                       {"robotsGroup", last->robotsGroup.empty() ? QJsonValue() : QJsonValue(qs(last->robotsGroup))},
                       {"rough", last->rough},
                       {"concerns", concerns}};
}

QJsonObject reportEntry(const sites::GridRow& row, const std::string& linkText, QJsonValue facts) {
    const bool confirmed = row.checked == "○";
    const std::string mark = batchcheck::markName(batchcheck::resultCheckMark(linkText, confirmed));
    const QJsonValue disagreement = mark.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(qs(mark));
    return QJsonObject{{"linkId", static_cast<qint64>(row.linkId)},
                       {"name", qs(row.siteName)},
                       {"siteUrl", qs(row.siteUrl)},
                       {"checkedUrl", qs(row.linkRef)},
                       {"linkText", qs(linkText)},
                       {"found", !linkText.empty()},
                       {"byName", batchcheck::isNameMarker(linkText)},
                       {"confirmed", confirmed},
                       {"disagreement", disagreement},
                       {"facts", facts}};
}

} // namespace

int runCheck(int argc, char** argv) {
    Options o;
    if (auto status = readOptions(argc, argv, o)) return *status;

    // A window open on the folder turns the command away before it prepares or writes anything;
    // a folder made only now is locked once it exists.
    const std::string programFolder = core::programFolder().folder;
    if (core::dirExists(programFolder))
        if (int status = lockFolder(programFolder); status != kDone) return status;
    const std::optional<Folder> folder = prepareFolder();
    if (!folder) return kFailed;
    if (int status = lockFolder(folder->path); status != kDone) return status;

    const std::string worker = core::workerProgram(folder->path);
    if (!core::fileExists(worker)) {
        tell("Korvane.dll が見つかりません。リンクチェックを実行できません。\n"
             "The link-check worker Korvane.dll is missing.\n" +
             worker);
        return kFailed;
    }
    // Without a work folder that takes files every site would come back as "not found".
    if (const std::optional<std::string> problem = batchcheck::workFolderProblem(folder->path)) {
        tell(*problem + "\nThe work folder data/ takes no files; the link check cannot start.");
        return kFailed;
    }
    const std::optional<std::string> ownUrl = ownUrlOfCheck(o, folder->settings.iniPath);
    if (!ownUrl) return kFailed;

    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    // An error the check does not handle itself ends the event loop with a message.
    std::optional<std::string> uncaught;
    runtime::GuardedApplication<QCoreApplication> app(appArgc, appArgv, [&](const std::exception& e) {
        uncaught = e.what();
        QCoreApplication::exit(kFailed);
    });
    // The summary's "0.00" takes a decimal point whatever the user's locale says.
    std::setlocale(LC_NUMERIC, "C");
    if (!catchStopSignals()) {
        tell("シグナルを受け取る準備ができません。 / Cannot prepare for signals.");
        return kFailed;
    }

    const core::ModeContext mode = core::ModeContext::forMode(o.mode);
    const QString start = isoLocal(QDateTime::currentDateTime());
    std::unique_ptr<core::Database> db;
    std::vector<sites::GridRow> rows;
    std::vector<batchcheck::CheckRow> work;
    try {
        db = core::Database::open(core::inFolder(folder->path, "link.mdb"));
        // The window's "全て表示" answered without the special genres.
        rows = sites::fillGrid(*db, sites::allSitesQuery(mode, false), folder->settings.sinseiInterval,
                               core::todayIsoDate())
                   .rows;
        work = batchcheck::selectRows(rows, o.full);
    } catch (const std::exception& e) {
        tell(std::string("データファイルが開けません。 / The site database failed.\n") + e.what());
        return kFailed;
    }

    // Results in the order the sites were taken up, which is the listing's.
    std::vector<Result> results(work.size());
    std::vector<size_t> orderOfRow(rows.size());
    for (size_t i = 0; i < work.size(); ++i)
        orderOfRow[static_cast<size_t>(work[i].row)] = i;
    const bool progress = ::isatty(STDERR_FILENO) == 1;
    int finished = 0;
    batchcheck::Coordinator::Events events;
    events.finished = [&](int row, long long, const std::string& text) {
        results[orderOfRow[static_cast<size_t>(row)]] = {true, row, text};
        ++finished;
        if (progress)
            std::fprintf(stderr, "[%d/%zu] %s … %s\n", finished, work.size(),
                         rows[static_cast<size_t>(row)].siteName.c_str(),
                         text.empty() ? "none" : text.c_str());
    };

    batchcheck::SteadyClock clock;
    batchcheck::SpawnLauncher launcher;
    long long elapsed = 0;
    int lost = 0;
    bool over = false;
    try {
        batchcheck::Coordinator check(folder->path, *db, mode, *ownUrl, folder->settings.vorlick + 1, work,
                                      clock, launcher, std::move(events));
        batchcheck::CheckPacer pacer(check, folder->path);
        QObject::connect(&pacer, &batchcheck::CheckPacer::finished, &app, [&] {
            over = true;
            elapsed = check.elapsedMs();
            QCoreApplication::exit(kDone);
        });
        QSocketNotifier stop(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&stop, &QSocketNotifier::activated, &app, [&] {
            // No further site starts; the workers still running are left to end on their own,
            // as the window leaves a worker it gave up on.
            check.cancel();
            QCoreApplication::exit(kDone);
        });
        if (g_signal == 0) {
            pacer.start();
            if (!over && g_signal == 0) QCoreApplication::exec();
        }
        if (uncaught) throw std::runtime_error(*uncaught);
        if (!over) {
            check.cancel();
            check.tick(); // the answers already there are finished sites
            check.storeCollected();
            elapsed = check.elapsedMs();
        }
        lost = check.lostJobs();
    } catch (const std::exception& e) {
        tell(std::string("リンクチェックを続けられませんでした。 / The link check could not go on.\n") +
             e.what());
        return kFailed;
    }

    tell(batchcheck::summaryText(static_cast<int>(rows.size()), finished, elapsed));
    int status = kDone;
    if (lost > 0) {
        tell(batchcheck::lostText(lost) + "\nThe work folder data/ stopped taking files: " + std::to_string(lost) +
             " site(s) kept their stored link texts.");
        status = kFailed;
    }
    if (o.report) {
        QJsonArray sites;
        for (const Result& r : results)
            if (r.finished) {
                const sites::GridRow& row = rows[static_cast<size_t>(r.row)];
                sites.append(reportEntry(row, r.linkText, factsEntry(*db, o.mode, row.linkId)));
            }
        const QJsonObject report{{"version", 1},
                                 {"command", "check"},
                                 {"start", start},
                                 {"end", isoLocal(QDateTime::currentDateTime())},
                                 {"collection", collectionName(o.mode)},
                                 {"mode", o.full ? "full" : "simple"},
                                 {"ownUrl", qs(*ownUrl)},
                                 {"sites", sites}};
        if (!writeJsonReport(*o.report, report)) {
            tell("レポートを書き込めません。 / Cannot write the report.\n" + *o.report);
            status = kFailed;
        }
    }
    if (g_signal != 0) endBySignal(g_signal);
    return status;
}

} // namespace cli
