/*
 * Holds the steps the upload window and the command share around a run: turning the typed host
 * into a login and a trusted-certificate key, walking back into the folder the last run started
 * in, the checks that must pass before sending, and reading and writing the run's choices in
 * FTP_Section of the settings file. replayFolder drives the session only through the FolderMoves
 * callbacks, so each front end decides how moves run and are shown. The job builders copy the
 * choices into MultiPageUpload and OnePageUpload, leaving the send-all answers false for the
 * caller to set.
 */
#include "publish/UploadSteps.h"

#include "core/IniFile.h"
#include "core/ProgramFolder.h"
#include "core/TextCodec.h"
#include "publish/PageText.h"

#include <tuple>

namespace publish {

ServerLogin serverLogin(std::string_view hostName, std::string user, std::string password) {
    ServerLogin l;
    // The port comes from the typed host when it names one; server is derived from the split host
    // and port and is the key for looking up a trusted certificate.
    std::tie(l.host, l.port) = splitHostPort(hostName);
    l.user = std::move(user);
    l.password = std::move(password);
    l.server = trustedServerName(l.host, l.port);
    return l;
}

void trustStoredKey(FtpSession& ftp, const std::string& programFolder, const ServerLogin& login) {
    // Meant to run before logIn, so the certificate check during connect already knows the key
    // stored for this server.
    ftp.trustKey(trustedPin(core::inFolder(programFolder, kTrustedCertificatesFile), login.server));
}

bool logIn(FtpSession& ftp, const ServerLogin& login) {
    return ftp.connect(login.host, login.user, login.password, login.port);
}

std::optional<std::string> folderNamed(const std::vector<FtpEntry>& rows, const std::string& name) {
    // The exact name wins; only when none matches is each folder compared by its shown text, and
    // the server's own spelling is returned for changeDir.
    if (hasFolder(rows, name)) return name;
    for (const auto& e : rows)
        if (e.type == FtpEntry::Type::Folder && shownRemoteName(e.name) == name) return e.name;
    return std::nullopt;
}

std::optional<std::string> replayFolder(std::string_view remembered, std::vector<FtpEntry> rows,
                                        const FolderMoves& moves) {
    const std::string path = core::trimSpaces(remembered);
    // A blank remembered folder gives nothing to move to, which counts as success.
    if (path.empty()) return std::nullopt;
    if (path.starts_with('/')) {
        // Kept as the server named it, from the top: entered as it is, it is found also where the
        // server puts the user somewhere below the top.
        if (moves.enterPath(path)) {
            // The listing is taken so the front end can show the folder reached; its rows are not
            // needed here.
            moves.list();
            return std::nullopt;
        }
        // As the box showed it, a Shift_JIS name is not the server's bytes: each piece is then
        // looked up from the top.
        if (moves.enterPath("/")) rows = moves.list();
    }
    size_t pos = 0;
    // Pieces between slashes, trimmed; empty ones from a leading, doubled or trailing slash are
    // skipped, so "/a//b" gives "a" then "b".
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        const std::string piece = core::trimSpaces(path.substr(pos, slash - pos));
        pos = slash + 1;
        if (piece.empty()) continue;
        const std::optional<std::string> folder = folderNamed(rows, piece);
        // The first piece not found is returned and no later piece is tried.
        if (!folder) return piece;
        // A refused move keeps the old rows, so the next piece is looked up in the folder the
        // session still stands in.
        if (moves.changeDir(*folder)) rows = moves.list();
    }
    return std::nullopt;
}

RunText folderNotFound(const std::string& piece) {
    return {"フォルダ移動の失敗", "前回のフォルダに移動に失敗しました。\n" + piece +
                                      "\nこのフォルダが見つかりませんでした。\n"
                                      "接続は完了していますので、手動で移動してください。"};
}

namespace {

std::string ftpSetting(const std::string& ini, const char* key, int size) {
    return core::readSetting(ini, kFtpSection, key, size);
}

void keep(const std::string& ini, const char* key, const std::string& value) {
    core::writeSetting(ini, kFtpSection, key, value);
}

const char* flag(bool on) {
    return on ? "1" : "0";
}

} // namespace

UploadChoices storedChoices(const std::string& ini, bool onePage) {
    UploadChoices c;
    // An empty value keeps the default from UploadChoices.
    if (std::string folder = ftpSetting(ini, "LinkFolder", 30); !folder.empty()) c.linkFolder = folder;
    if (std::string name = ftpSetting(ini, "UploadHtmlName", 30); !name.empty()) c.fileName = name;
    // The one-page run keeps its banner choice under its own key; captures are read in either
    // mode.
    c.banners = core::settingFlag(ftpSetting(ini, onePage ? "BannerUpload_top" : "BannerUpload", 5));
    c.captures = core::settingFlag(ftpSetting(ini, "SiteCaptureUpload", 5));
    return c;
}

void keepChoices(const std::string& ini, bool onePage, const std::optional<std::string>& remoteFolder,
                 const UploadChoices& c) {
    // Written only when the server gave a folder, so otherwise the folder remembered before stays.
    if (remoteFolder) keep(ini, onePage ? "DirPath_top" : "DirPath", *remoteFolder);
    // A one-page run writes only its own keys and leaves the multi-page choices as they were.
    if (onePage) {
        keep(ini, "UploadHtmlName", c.fileName);
        keep(ini, "BannerUpload_top", flag(c.banners));
        return;
    }
    keep(ini, "LinkFolder", c.linkFolder);
    keep(ini, "BannerUpload", flag(c.banners));
    keep(ini, "SiteCaptureUpload", flag(c.captures));
}

std::string rememberedFolder(const std::string& ini, bool onePage) {
    return ftpSetting(ini, onePage ? "DirPath_top" : "DirPath", 4096);
}

bool movesToRememberedFolder(const std::string& ini) {
    return core::settingFlag(ftpSetting(ini, "ConnectMoveDir", 5));
}

void keepMovesToRememberedFolder(const std::string& ini, bool moves) {
    keep(ini, "ConnectMoveDir", flag(moves));
}

std::optional<RunText> fileNameProblem(const std::string& name) {
    if (isOnePageFileName(name)) return std::nullopt;
    return RunText{"ファイル名を正しくセットしてください。",
                   "アップロードするファイル名が間違っています。\n\n"
                   "使用できる文字は、アルファベット（大文字小文字）  数字  _ - です。\n"
                   "先頭の１文字は、アルファベットのみ可能です。\n"
                   "使用できる拡張子は、　.html .htm .php .asp .cgi のいずれかです。"};
}

std::optional<RunText> linkFolderProblem(const std::string& linkFolder) {
    if (!linkFolder.empty()) return std::nullopt;
    return RunText{"フォルダ名が未指定です。", "リンク集を設置するフォルダ名を指定してください。"};
}

BaseFileRead baseFileForRun(const std::string& programFolder) {
    // The data folder is made even when the base file is missing, because the upload log and the
    // work file live in it.
    core::makeDir(core::inFolder(programFolder, "data"));
    const std::string path = core::inFolder(programFolder, "BasePage.html");
    // A missing file gives no text and unreadable false; a file that exists but fails to read sets
    // unreadable, so the caller can tell the two apart.
    if (!core::fileExists(path))
        return {
            std::nullopt,
            {"プレビューできません。",
             "ベースファイルがセットされていません。\n先にベースファイルの作成・読込みを行ってください。"},
            false};
    std::optional<std::string> text = readBaseFile(path);
    if (!text)
        return {std::nullopt, {"アップロードエラー", "ベースファイルを読み込めません。\n" + path}, true};
    return {std::move(text), {}, false};
}

RunText pageNotBuilt() {
    return {"アップロードエラー", "ファイルの作成に失敗しました。\nアップロードは行われませんでした。"};
}

RunText databaseNotOpened(const std::string& programFolder, const std::string& why) {
    return {"データファイルが開けません。",
            "link.mdb を開けませんでした。\n\n" + core::inFolder(programFolder, "link.mdb") + "\n\n" + why};
}

MultiPageUpload multiPageJob(const std::string& programFolder, const std::string& bannerFolderName,
                             MultiPageOptions options, std::string base, const UploadChoices& c,
                             std::vector<FtpEntry> listing) {
    MultiPageUpload job;
    job.folder = programFolder;
    job.bannerFolderName = bannerFolderName;
    job.options = std::move(options);
    // The update stamp is taken when the job is built, not when the run reaches the pages.
    job.stamp = stampNow();
    job.base = std::move(base);
    job.linkFolder = c.linkFolder;
    // bannersAll and capturesAll stay false here; they come from the image questions the caller
    // asks.
    job.banners = c.banners;
    job.captures = c.captures;
    job.listing = std::move(listing);
    return job;
}

OnePageUpload onePageJob(const std::string& programFolder, const std::string& bannerFolderName,
                         std::string page, const UploadChoices& c, std::vector<FtpEntry> listing) {
    OnePageUpload job;
    job.folder = programFolder;
    job.bannerFolderName = bannerFolderName;
    job.page = std::move(page);
    job.remoteName = c.fileName;
    job.banners = c.banners;
    job.listing = std::move(listing);
    return job;
}

} // namespace publish
