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

constexpr const char* kStarted = "アップロードを開始します。";
constexpr const char* kPagesSending =
    "アップロードを開始します。\n\n【HMLファイル】をアップロードしています。\n";
constexpr const char* kPagesDone =
    "アップロードを開始します。\n\n【HMLファイル】のアップロードが完了しました。";
// The image steps keep this wording of their own.
constexpr const char* kImagesHead =
    "アップロードを開始します。\n\n【HMLファイル】をアップロードが完了しました。\n\n";

struct Progress {
    std::string text;
    const ProgressSink& sink;
    void set(std::string t) {
        text = std::move(t);
        if (sink) sink(text);
    }
    void append(const std::string& t) { set(text + t); }
};

std::string failure(const std::string& name, const FtpSession& ftp) {
    return name + "：" + ftp.lastError();
}

// Sends one page through the work file, which afterwards holds only the filler again.
void sendPage(FtpSession& ftp, const std::string& folder, const std::string& page,
              const std::string& remoteName, Progress* stars, UploadReport& report) {
    const std::string work = core::inFolder(folder, kUploadWorkFile);
    const bool written = core::writeFileAtomic(work, pageBytes(page));
    if (stars) stars->append("＊");
    if (!written) {
        report.failed.push_back(remoteName + "：" + work + " に書き込めません。");
    } else if (!ftp.putFile(work, remoteName)) {
        report.failed.push_back(failure(remoteName, ftp));
    }
    core::removeFile(work);
    core::writeFileAtomic(work, core::backupDatFiller() + "\r\n");
}

void relist(FtpSession& ftp, UploadReport& report) {
    auto l = ftp.list();
    report.listed = l.has_value();
    report.listing = l ? std::move(*l) : std::vector<FtpEntry>{};
}

// The local folder's files as a file list shows them: hidden files left out, alphabetical order.
std::vector<std::string> localFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fe;
        if (!it->is_regular_file(fe)) continue;
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = core::toLowerAscii(a), lb = core::toLowerAscii(b);
        return la != lb ? la < lb : a < b;
    });
    return names;
}

long long fileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return st.st_size;
}

} // namespace

std::string fileTimeText(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

bool isOnePageFileName(std::string_view name) {
    static const std::regex rule("^[a-z][a-z0-9_-]*\\.(html|htm|php|asp|cgi)$");
    return std::regex_match(core::toLowerAscii(name), rule);
}

bool hasFolder(const std::vector<FtpEntry>& listing, const std::string& name) {
    return std::any_of(listing.begin(), listing.end(),
                       [&](const FtpEntry& e) { return e.type == FtpEntry::Type::Folder && e.name == name; });
}

namespace {

// Both runs send the banner folder the same way; stale copies under another extension go.
ImageFolderJob bannerFolderJob(const std::string& folder, const std::string& name, bool all) {
    return {folder + name + "/", name, all, true, "バナー画像"};
}

} // namespace

void uploadImageFolder(FtpSession& ftp, const std::string& folder, const ImageFolderJob& job,
                       const std::vector<FtpEntry>& listing, std::string& progressText,
                       const ProgressSink& sink, UploadReport& report) {
    Progress progress{progressText, sink};
    if (!hasFolder(listing, job.remoteName)) ftp.makeDir(job.remoteName);
    if (!ftp.changeDir(job.remoteName)) {
        // The folder is skipped, but not in silence: the run's end names it.
        report.failed.push_back(failure(job.remoteName + "/", ftp));
        return;
    }
    std::vector<std::string> remote;
    if (auto l = ftp.list())
        for (const auto& e : *l)
            if (e.type == FtpEntry::Type::File) remote.push_back(e.name);
    auto onServer = [&](const std::string& name) {
        return std::find(remote.begin(), remote.end(), name) != remote.end();
    };

    const std::string log = core::inFolder(folder, kUploadLogFile);
    const std::vector<std::string> files = localFiles(job.localFolder);
    const size_t n = files.size();
    for (size_t k = 1; k <= n && !ftp.cancelled(); ++k) {
        const std::string& name = files[k - 1];
        progress.set(std::string(kImagesHead) + "【" + job.words + "】のアップロードを開始します。\n" +
                     std::to_string(n) + "件中 " + std::to_string(k) + " 番目をアップロードしています。");
        if (!isPlainRemoteName(name)) {
            report.failed.push_back(name + "：ファイル名に使えない文字が含まれています。");
            continue;
        }
        const std::string path = job.localFolder + name;
        const std::string time = fileTimeText(path);
        const std::string size = std::to_string(fileSize(path));
        const std::string loggedTime = core::readSetting(log, name, "UpDatetime", 255);
        const std::string loggedSize = core::readSetting(log, name, "UpFileSize", 255);
        const bool changed = !onServer(name) || loggedTime.empty() || loggedTime != time ||
                             loggedSize.empty() || loggedSize != size;
        if (job.sendAll || changed) {
            if (ftp.putFile(path, name)) {
                core::writeSetting(log, name, "UpDatetime", time);
                core::writeSetting(log, name, "UpFileSize", size);
            } else {
                report.failed.push_back(failure(name, ftp));
            }
        }
        if (!job.deleteStale) continue;
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos) continue;
        const std::string stem = name.substr(0, dot + 1);
        for (const auto& r : remote) {
            if (r == name || r.compare(0, stem.size(), stem) != 0) continue;
            if (ftp.deleteFile(r)) {
                core::writeSetting(log, r, "UpDatetime", "0");
                core::writeSetting(log, r, "UpFileSize", "0");
            }
        }
    }
    ftp.changeDir("..");
    relist(ftp, report);
    progress.set(std::string(kImagesHead) + "【" + job.words + "】のアップロードが完了しました。");
    progressText = progress.text;
}

UploadReport runMultiPageUpload(FtpSession& ftp, const MultiPageUpload& job, const ProgressSink& sink) {
    UploadReport report;
    Progress progress{kStarted, sink};
    report.listing = job.listing;
    report.listed = true;
    report.selColor = job.options.selColor;
    auto finish = [&] {
        report.progress = progress.text;
        if (ftp.cancelled()) report.outcome = UploadReport::Outcome::Cancelled;
        return report;
    };

    auto db = core::Database::open(core::inFolder(job.folder, "link.mdb"));
    MultiPageSet pages(*db, job.folder, job.bannerFolderName, job.options, job.stamp, job.base);
    // Names that come from the database or the settings must stay one folder below the current one.
    std::optional<std::string> bad = pages.unsafeFileName();
    if (!isPlainRemoteName(job.linkFolder)) bad = job.linkFolder;
    if (job.banners && !isPlainRemoteName(job.bannerFolderName)) bad = job.bannerFolderName;
    if (bad) {
        report.outcome = UploadReport::Outcome::UnsafeName;
        report.unsafeName = *bad;
        return finish();
    }

    if (!hasFolder(job.listing, job.linkFolder)) ftp.makeDir(job.linkFolder);
    if (!ftp.changeDir(job.linkFolder)) {
        report.outcome = UploadReport::Outcome::LinkFolderFailed;
        report.failed.push_back(failure(job.linkFolder + "/", ftp));
        return finish();
    }
    relist(ftp, report);

    if (!pages.genres().empty()) progress.set(kPagesSending);
    for (const auto& g : pages.genres()) {
        if (ftp.cancelled()) return finish();
        progress.append("＊");
        const std::string page = pages.genrePage(g);
        progress.append("＊");
        sendPage(ftp, job.folder, page, g.fileName(), &progress, report);
    }
    report.selColor = pages.options().selColor;

    if (ftp.cancelled()) return finish();
    progress.set("【リンクマップ】の作成とアップロードを行っています。\n\n【HMLファイル】のアップロードが完了"
                 "しました。");
    const bool any = !pages.genres().empty();
    if (any) progress.append("＊");
    const std::string map = pages.linkMap();
    if (any) progress.append("＊");
    sendPage(ftp, job.folder, map, kLinkMapFileName, &progress, report);
    progress.set(kPagesDone);

    if (job.banners && !ftp.cancelled())
        uploadImageFolder(ftp, job.folder, bannerFolderJob(job.folder, job.bannerFolderName, job.bannersAll),
                          report.listing, progress.text, sink, report);
    if (job.captures && !ftp.cancelled())
        uploadImageFolder(ftp, job.folder,
                          {job.folder + kCaptureFolderName + "/", kCaptureFolderName, job.capturesAll, false,
                           "サイトキャプチャ画像"},
                          report.listing, progress.text, sink, report);
    if (ftp.cancelled()) return finish();
    // Back to the folder where the run started.
    if (ftp.changeDir(".."))
        relist(ftp, report);
    else
        report.failed.push_back(failure("..", ftp));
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
    progress.set(kPagesSending);
    sendPage(ftp, job.folder, job.page, job.remoteName, nullptr, report);
    progress.set(kPagesDone);
    if (job.banners && !ftp.cancelled())
        uploadImageFolder(ftp, job.folder, bannerFolderJob(job.folder, job.bannerFolderName, job.bannersAll),
                          report.listing, progress.text, sink, report);
    return finish();
}

} // namespace publish
