/*
 * Carries out both upload runs on an already connected FtpSession and turns their outcome into the
 * texts the window shows. A run first checks every name it will send, then writes each generated
 * page to the work file and sends it, and then hands image folders to uploadImageFolder, which
 * compares each local file with the upload log and sends only changed ones unless told to send
 * all. Each step records its result in one UploadReport and pushes progress text through a
 * Progress that calls the sink on every change. The session's current folder is shared state: on
 * the normal path each step that enters a folder leaves it with ".." and relists, so the report's
 * listing matches where the session stands. The question and message builders at the end only
 * format text from their arguments and the report.
 */
#include "publish/UploadRun.h"

#include "core/Database.h"
#include "core/IniFile.h"
#include "core/ProgramFolder.h"
#include "core/Startup.h"
#include "core/TextCodec.h"
#include "publish/LinkMap.h"
#include "publish/PageSet.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <regex>

namespace publish {
namespace {

// Progress texts are whole screens that each begin with this opening line, so a stage replaces the
// shown text rather than adding to it.
constexpr const char* kStarted = "アップロードを開始します。";
constexpr const char* kPagesSending =
    "アップロードを開始します。\n\n【HMLファイル】をアップロードしています。\n";
constexpr const char* kPagesDone =
    "アップロードを開始します。\n\n【HMLファイル】のアップロードが完了しました。";
// The image steps keep this wording of their own.
constexpr const char* kImagesHead =
    "アップロードを開始します。\n\n【HMLファイル】をアップロードが完了しました。\n\n";

// Holds the shown text and reports every change to the sink when one is set; text is a copy, so a
// caller that owns the text must take it back afterwards, as uploadImageFolder does.
struct Progress {
    std::string text;
    const ProgressSink& sink;
    void set(std::string t) {
        text = std::move(t);
        if (sink) sink(text);
    }
    // Appending goes through set, so the sink always receives the whole text again, not just the
    // added mark.
    void append(const std::string& t) { set(text + t); }
};

// name as the window lists it, path as the report names it.
void fail(UploadReport& report, const std::string& name, const std::string& path, const std::string& reason) {
    // Each failure is kept twice: as one line for the closing box and as path and reason for a
    // script; closingMessage reads only the first list.
    report.failed.push_back(name + "：" + reason);
    report.failures.push_back({path, reason});
}

// Sends one page through the work file, which afterwards holds only the filler again.
void sendPage(FtpSession& ftp, const std::string& folder, const std::string& page,
              const std::string& remoteName, const std::string& below, Progress* stars,
              UploadReport& report) {
    // The page goes through a file on disk because putFile sends a local path; the work file lies
    // in the program folder's data folder.
    const std::string work = core::inFolder(folder, kUploadWorkFile);
    const bool written = core::writeFileAtomic(work, pageBytes(page));
    // The star is added whether or not the write worked, so every page adds the same number of
    // marks.
    if (stars) stars->append("＊");
    if (!written) {
        fail(report, remoteName, below + remoteName, work + " に書き込めません。");
    } else if (ftp.putFile(work, remoteName)) {
        report.sent.push_back(below + remoteName);
        if (ftp.replacedByDelete()) report.replaced.push_back(below + remoteName);
    } else {
        fail(report, remoteName, below + remoteName, ftp.lastError());
    }
    // Runs on every path, sent or failed, so the page text is not left in the work file after the
    // call.
    core::removeFile(work);
    core::writeFileAtomic(work, core::backupDatFiller() + "\r\n");
}

// Deletes what a broken run left under a temporary name in the current folder and takes it out of
// the listing.
void removeLeftovers(FtpSession& ftp, std::vector<FtpEntry>& listing) {
    // Only entries whose delete succeeded leave the listing; folders, and leftovers the server
    // refused to delete, stay listed so the listing still matches the server.
    std::erase_if(listing, [&](const FtpEntry& e) {
        return e.type != FtpEntry::Type::Folder && isUploadTemporary(e.name) && ftp.deleteFile(e.name);
    });
}

void relist(FtpSession& ftp, UploadReport& report) {
    auto l = ftp.list();
    // A failed list leaves listed false and an empty listing rather than the older one, so the
    // report never shows a folder the session has left.
    report.listed = l.has_value();
    report.listing = l ? std::move(*l) : std::vector<FtpEntry>{};
}

// The local folder's files as a file list shows them: hidden files left out, alphabetical order.
std::vector<std::string> localFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // An iterator error ends the walk with what was gathered so far; a folder that cannot be
    // opened yields an empty list.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fe;
        // Entries whose type cannot be read are passed over like folders.
        if (!it->is_regular_file(fe)) continue;
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        names.push_back(std::move(name));
    }
    // Case is compared only to break ties: "a.gif" sorts before "B.gif", and "A.gif" before
    // "a.gif" by byte order.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = core::toLowerAscii(a), lb = core::toLowerAscii(b);
        return la != lb ? la < lb : a < b;
    });
    return names;
}

long long fileSize(const std::string& path) {
    struct stat st {};
    // Returns -1 when stat fails; the caller turns it into text like any other size.
    if (::stat(path.c_str(), &st) != 0) return -1;
    return st.st_size;
}

} // namespace

std::string fileTimeText(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    std::tm tm{};
    // Local time to the second, so two changes to a file within the same second give the same text
    // for the log comparison.
    localtime_r(&st.st_mtime, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

bool isOnePageFileName(std::string_view name) {
    // Built once, on the first call. The name is lower-cased first, so "Index.HTML" passes while
    // "1a.html" fails on its first character.
    static const std::regex rule("^[a-z][a-z0-9_-]*\\.(html|htm|php|asp|cgi)$");
    return std::regex_match(core::toLowerAscii(name), rule);
}

// Only folder entries with exactly this name count; a file of that name does not.
bool hasFolder(const std::vector<FtpEntry>& listing, const std::string& name) {
    return std::any_of(listing.begin(), listing.end(),
                       [&](const FtpEntry& e) { return e.type == FtpEntry::Type::Folder && e.name == name; });
}

namespace {

// Both runs send the banner folder the same way; stale copies under another extension go.
ImageFolderJob bannerFolderJob(const std::string& folder, const std::string& name, bool all,
                               const std::string& below) {
    // The fourth field is deleteStale, which the capture job leaves false; with it, each local
    // banner removes server files that share its stem.
    return {folder + name + "/", name, all, true, "バナー画像", below};
}

} // namespace

void uploadImageFolder(FtpSession& ftp, const std::string& folder, const ImageFolderJob& job,
                       const std::vector<FtpEntry>& listing, std::string& progressText,
                       const ProgressSink& sink, UploadReport& report) {
    // Works on a copy of the caller's progress text, written back at the end so the caller's next
    // step continues from it.
    Progress progress{progressText, sink};
    // The result of makeDir is not checked; whether the folder can be used is learned only from
    // changeDir.
    if (!hasFolder(listing, job.remoteName)) ftp.makeDir(job.remoteName);
    const std::string here = job.below + job.remoteName + "/";
    // On this failure the session stays in the current folder and neither the listing nor
    // progressText changes.
    if (!ftp.changeDir(job.remoteName)) {
        // The folder is skipped, but not in silence: the run's end names it.
        fail(report, job.remoteName + "/", here, ftp.lastError());
        return;
    }
    std::vector<std::string> remote;
    // A listing that cannot be read leaves remote empty, so every file counts as not on the server
    // and is sent.
    if (auto l = ftp.list()) {
        removeLeftovers(ftp, *l);
        for (const auto& e : *l)
            if (e.type == FtpEntry::Type::File) remote.push_back(e.name);
    }
    auto onServer = [&](const std::string& name) {
        return std::find(remote.begin(), remote.end(), name) != remote.end();
    };

    const std::string log = core::inFolder(folder, kUploadLogFile);
    const std::vector<std::string> files = localFiles(job.localFolder);
    const size_t n = files.size();
    // k counts from 1 for the progress line; cancellation is seen only between files.
    for (size_t k = 1; k <= n && !ftp.cancelled(); ++k) {
        const std::string& name = files[k - 1];
        progress.set(std::string(kImagesHead) + "【" + job.words + "】のアップロードを開始します。\n" +
                     std::to_string(n) + "件中 " + std::to_string(k) + " 番目をアップロードしています。");
        // Checked before anything is read or sent; such a file is also not used to delete stale
        // copies.
        if (!isPlainRemoteName(name)) {
            fail(report, name, here + name, "ファイル名に使えない文字が含まれています。");
            continue;
        }
        const std::string path = job.localFolder + name;
        const std::string time = fileTimeText(path);
        const std::string size = std::to_string(fileSize(path));
        const std::string loggedTime = core::readSetting(log, name, "UpDatetime", 255);
        const std::string loggedSize = core::readSetting(log, name, "UpFileSize", 255);
        // Logged only when both entries are non-empty and equal to the file's; a file that stat
        // cannot read gives an empty time and so never counts as logged.
        const bool logged =
            !loggedTime.empty() && loggedTime == time && !loggedSize.empty() && loggedSize == size;
        // Changed means missing from the listing taken on entry, or a time or size that differs
        // from the log; unchanged files are still sent when sendAll is set.
        const bool changed = !onServer(name) || !logged;
        if (job.sendAll || changed) {
            // A transfer cut off half way may leave part of the file on the server. While it runs
            // the log must not say the server holds this very file, or a run that is killed or
            // fails here would leave that part in place for every later run to skip.
            if (logged) core::writeSetting(log, name, "UpDatetime", "0");
            if (ftp.putFile(path, name)) {
                core::writeSetting(log, name, "UpDatetime", time);
                core::writeSetting(log, name, "UpFileSize", size);
                report.sent.push_back(here + name);
                if (ftp.replacedByDelete()) report.replaced.push_back(here + name);
            } else {
                fail(report, name, here + name, ftp.lastError());
            }
        } else {
            report.skipped.push_back(here + name);
        }
        // Stale copies are looked for even when the file itself was skipped as unchanged.
        if (!job.deleteStale) continue;
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos) continue;
        // The stem keeps its dot, so "top.gif" gives "top." and matches "top.jpg" but not
        // "top2.jpg"; a name without a dot is passed over.
        const std::string stem = name.substr(0, dot + 1);
        for (const auto& r : remote) {
            // Only names in the listing taken on entry are tried, never the file just handled; the
            // log entry is cleared only for copies the server did delete.
            if (r == name || r.compare(0, stem.size(), stem) != 0) continue;
            if (ftp.deleteFile(r)) {
                core::writeSetting(log, r, "UpDatetime", "0");
                core::writeSetting(log, r, "UpFileSize", "0");
            }
        }
    }
    // Leaves the folder even after a cancel, then relists so report.listing describes the folder
    // returned to.
    ftp.changeDir("..");
    relist(ftp, report);
    progress.set(std::string(kImagesHead) + "【" + job.words + "】のアップロードが完了しました。");
    // Through this write-back the caller's Progress, whose text was passed in, ends with the image
    // stage's final text, and report.progress shows it.
    progressText = progress.text;
}

UploadReport runMultiPageUpload(FtpSession& ftp, const MultiPageUpload& job, const ProgressSink& sink) {
    UploadReport report;
    // The outcome starts as Done and the listing as the caller's listing of the start folder; the
    // steps below replace it as the session moves.
    Progress progress{kStarted, sink};
    report.listing = job.listing;
    report.listed = true;
    report.selColor = job.options.selColor;
    // Every return goes through finish, so the last progress text is kept and a cancel seen at any
    // point replaces the outcome, even UnsafeName or LinkFolderFailed.
    auto finish = [&] {
        report.progress = progress.text;
        if (ftp.cancelled()) report.outcome = UploadReport::Outcome::Cancelled;
        return report;
    };

    auto db = core::Database::open(core::inFolder(job.folder, "link.mdb"));
    MultiPageSet pages(*db, job.folder, job.bannerFolderName, job.options, job.stamp, job.base);
    // Names that come from the database or the settings must stay one folder below the current one.
    std::optional<std::string> bad = pages.unsafeFileName();
    // Later checks overwrite earlier ones, so when several names are bad the last bad one checked
    // is reported; nothing has reached the server yet.
    if (!isPlainRemoteName(job.linkFolder)) bad = job.linkFolder;
    if (job.banners && !isPlainRemoteName(job.bannerFolderName)) bad = job.bannerFolderName;
    if (bad) {
        report.outcome = UploadReport::Outcome::UnsafeName;
        report.unsafeName = *bad;
        return finish();
    }

    // Whether to create the folder is decided from the listing that came with the job.
    if (!hasFolder(job.listing, job.linkFolder)) ftp.makeDir(job.linkFolder);
    if (!ftp.changeDir(job.linkFolder)) {
        report.outcome = UploadReport::Outcome::LinkFolderFailed;
        // The server's reason goes into failed, where the LinkFolderFailed box shows it.
        fail(report, job.linkFolder + "/", job.linkFolder + "/", ftp.lastError());
        return finish();
    }
    const std::string below = job.linkFolder + "/";
    // From here report.listing is the link folder's, used below to decide whether image folders
    // must be made inside it.
    relist(ftp, report);
    removeLeftovers(ftp, report.listing);

    if (!pages.genres().empty()) progress.set(kPagesSending);
    // A cancel is checked before each genre page, so it stops between pages and leaves the session
    // in the link folder.
    for (const auto& g : pages.genres()) {
        if (ftp.cancelled()) return finish();
        // Two stars around building each page plus one in sendPage: four genres add twelve marks.
        progress.append("＊");
        const std::string page = pages.genrePage(g);
        progress.append("＊");
        sendPage(ftp, job.folder, page, g.fileName(), below, &progress, report);
    }
    // Read back from the page set after the pages are built, so the report names the colour they
    // were made with.
    report.selColor = pages.options().selColor;

    if (ftp.cancelled()) return finish();
    progress.set("【リンクマップ】の作成とアップロードを行っています。\n\n【HMLファイル】のアップロードが完了"
                 "しました。");
    // The link map is sent even when there are no genres; only its stars are left out then.
    const bool any = !pages.genres().empty();
    if (any) progress.append("＊");
    const std::string map = pages.linkMap();
    if (any) progress.append("＊");
    sendPage(ftp, job.folder, map, kLinkMapFileName, below, &progress, report);
    progress.set(kPagesDone);

    // Banners go before captures, and each image job receives the listing the previous step
    // relisted.
    if (job.banners && !ftp.cancelled())
        uploadImageFolder(ftp, job.folder,
                          bannerFolderJob(job.folder, job.bannerFolderName, job.bannersAll, below),
                          report.listing, progress.text, sink, report);
    if (job.captures && !ftp.cancelled())
        uploadImageFolder(ftp, job.folder,
                          {job.folder + kCaptureFolderName + "/", kCaptureFolderName, job.capturesAll, false,
                           "サイトキャプチャ画像", below},
                          report.listing, progress.text, sink, report);
    // After a cancel the session stays in the link folder; only the normal path returns to the
    // start folder.
    if (ftp.cancelled()) return finish();
    // Back to the folder where the run started.
    if (ftp.changeDir(".."))
        relist(ftp, report);
    else
        fail(report, "..", "..", ftp.lastError());
    return finish();
}

UploadReport runOnePageUpload(FtpSession& ftp, const OnePageUpload& job, const ProgressSink& sink) {
    UploadReport report;
    Progress progress{kStarted, sink};
    report.listing = job.listing;
    report.listed = true;
    auto finish = [&] {
        report.progress = progress.text;
        if (ftp.cancelled()) report.outcome = UploadReport::Outcome::Cancelled;
        return report;
    };
    std::optional<std::string> bad;
    if (!isPlainRemoteName(job.remoteName)) bad = job.remoteName;
    if (job.banners && !isPlainRemoteName(job.bannerFolderName)) bad = job.bannerFolderName;
    if (bad) {
        report.outcome = UploadReport::Outcome::UnsafeName;
        report.unsafeName = *bad;
        return finish();
    }
    // Leftovers are cleared from the start folder, which receives the page; no cancel is checked
    // before the page is sent.
    removeLeftovers(ftp, report.listing);
    progress.set(kPagesSending);
    // No stars and an empty prefix: the page sits in the start folder, so its report path is the
    // bare name.
    sendPage(ftp, job.folder, job.page, job.remoteName, "", nullptr, report);
    progress.set(kPagesDone);
    // The one-page run sends banners only, never captures; report.listing afterwards is the start
    // folder relisted by the banner step.
    if (job.banners && !ftp.cancelled())
        uploadImageFolder(ftp, job.folder,
                          bannerFolderJob(job.folder, job.bannerFolderName, job.bannersAll, ""),
                          report.listing, progress.text, sink, report);
    return finish();
}

RunText connectQuestion() {
    return {"サーバに接続されていません。", "サーバに接続されていません。\n今、接続を行いますか？"};
}

RunText startQuestion() {
    return {"アップロード確認", "現在選択されているフォルダにアップロードを開始してもよろしいですか？"};
}

RunText linkFolderQuestion(const std::string& shownFolder, const std::string& f) {
    return {"アップロード確認",
            shownFolder + "\nこのフォルダにある【" + f + "】フォルダの中にデータをアップロードします。\n※【" +
                f + "】フォルダが無い場合は、作成します。\nアップロードを開始してもよろしいですか？"};
}

RunText imageQuestion(bool captures) {
    const std::string words = captures ? "サイトキャプチャ画像" : "バナー画像";
    return {"画像ファイルのアップロード方法",
            words + "をアップロードするように選択されています。\n\n" + words +
                "を全てアップロードしますか？\n\n※更新差分だけアップロードするには【いいえ】を選択します。"};
}

namespace {

// What the server showed, for the user to compare with what the server's provider publishes.
std::string certificateFacts(const std::string& server, const ServerCertificate& c) {
    // The lead depends on whether a different certificate was trusted before; the facts after it
    // are the same in both cases.
    const std::string lead = c.changed ? "このサーバーの証明書が、以前に信頼したものから変わっています。\n"
                                         "サーバー側で証明書を更新したのでなければ、別のサーバーがなりすましている"
                                         "おそれがあります。\n\n"
                                       : "このサーバーの証明書は、正当なものか確認できませんでした。\n\n";
    return lead + "サーバー：" + server + "\n所有者：" + c.subject + "\n発行者：" + c.issuer + "\n有効期間：" +
           c.validFrom + " ～ " + c.validUntil + "\nSHA-256 フィンガープリント：\n" + c.fingerprint +
           "\n理由：" + c.reason;
}

} // namespace

// A certificate that could not be verified is the user's to trust, as desktop FTP clients ask.
RunText certificateQuestion(const std::string& server, const ServerCertificate& c) {
    return {"サーバー証明書の確認", certificateFacts(server, c) +
                                        "\n\nこの証明書を信頼して接続しますか？\n"
                                        "［はい］を選ぶと、このサーバーの証明書として記録し、次回からは確認しません。"};
}

RunText certificateRefusal(const std::string& server, const ServerCertificate& c) {
    return {"サーバー証明書の確認",
            certificateFacts(server, c) +
                "\n\nこの証明書を信頼していないため、接続しませんでした。アップロードは行われていません。\n"
                "コマンドは証明書を信頼しません（--yes を付けても同じです）。次のどちらかを行ってから、"
                "もう一度実行してください。\n"
                "・アップロードのウィンドウで一度接続し、証明書を確かめて信頼する（記録され、コマンドも接続できます）\n"
                "・サーバーに、認証局が発行した正しい証明書を設定する"};
}

RunText closingMessage(const UploadReport& r) {
    // Only Done falls through to the summary; each other outcome has a fixed box.
    switch (r.outcome) {
    case UploadReport::Outcome::Cancelled:
        return {};
    case UploadReport::Outcome::UnsafeName:
        return {"アップロードエラー", "サーバーに送れない名前があります。\n" + r.unsafeName +
                                          "\n名前に「/」「\\」を含むものや「..」は使えません。\n"
                                          "アップロードは行われませんでした。"};
    case UploadReport::Outcome::LinkFolderFailed:
        return {
            "原因不明のエラー",
            "なんらかの原因により、'link'フォルダに移動することができませんでした。\n"
            "このメッセージが頻繁に起こる場合は、原因特定のために、お手数ですがご連絡頂ければと思います。" +
                // What the server said, so the cause is not left unknown.
                (r.failed.empty() ? std::string() : "\n\n" + r.failed.front())};
    case UploadReport::Outcome::Done:
        break;
    }
    auto listed = [](const std::vector<std::string>& names) {
        std::string list;
        // At most 15 names: with 20 failures the box lists 15 and then one line counting the other
        // 5.
        const size_t shown = std::min<size_t>(names.size(), 15);
        for (size_t i = 0; i < shown; ++i)
            list += "\n" + names[i];
        if (names.size() > shown) list += "\nほか " + std::to_string(names.size() - shown) + " 件";
        return list;
    };
    // For a moment these were missing on the server: the user should know why.
    const std::string replaced =
        r.replaced.empty() ? std::string()
                           : "\n\nサーバーが上書きの名前変更を受け付けないため、次のファイルは古いものを削除して"
                             "から置き換えました。" +
                                 listed(r.replaced);
    // The replaced list is added both to the success box and to the box with failures.
    if (r.failed.empty()) return {"アップロード完了", "アップロードが完了しました。" + replaced};
    // A transfer that failed is told, never reported as done.
    return {"アップロード完了", "アップロードが終わりましたが、送れなかったものがあります。" + listed(r.failed) +
                                    "\n\n次回のアップロードで送り直されます。" + replaced};
}

} // namespace publish
