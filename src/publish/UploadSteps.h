#pragma once
// The steps around an upload run that the upload window and korvane-cli upload take alike: the
// login, the way back into the folder the last run started in, the checks before anything is sent
// with the boxes they show, and the settings a run remembers. Each front end keeps only how it asks,
// shows and reports.
#include "publish/FtpSession.h"
#include "publish/PageOptions.h"
#include "publish/UploadRun.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace publish {

constexpr const char* kDefaultLinkFolder = "assistant";
constexpr const char* kDefaultOnePageName = "output.html";

// Who logs in where; the host as typed may name a port ("ftp.example.jp:2121").
struct ServerLogin {
    std::string host;
    int port = 21;
    std::string user, password;
    std::string server; // "host:port", as trusted certificates are kept
};
ServerLogin serverLogin(std::string_view hostName, std::string user, std::string password);
// The key the program folder trusts for the server, set before the first login.
void trustStoredKey(FtpSession& ftp, const std::string& programFolder, const ServerLogin& login);
bool logIn(FtpSession& ftp, const ServerLogin& login);

// How the session moves while the remembered folder is entered again. The window runs each move off
// its event thread and shows each listing; the command keeps it.
struct FolderMoves {
    std::function<bool(const std::string& absolutePath)> enterPath;
    std::function<bool(const std::string& name)> changeDir;
    std::function<std::vector<FtpEntry>()> list; // the listing after a move
};
// Moves from where the session stands (rows: its listing) to the remembered folder, as the
// current-folder box showed it: the whole path entered at once where the server takes it, else
// piece by piece from the top. A move the server refuses is passed over. Returns the piece for
// which no folder was found; the session then stays where it got to.
std::optional<std::string> replayFolder(std::string_view remembered, std::vector<FtpEntry> rows,
                                        const FolderMoves& moves);
// The folder of the listing a name stands for, as the server spells it: the name as it is, else the
// name as the program shows it (a Shift_JIS folder comes back as its shown text).
std::optional<std::string> folderNamed(const std::vector<FtpEntry>& rows, const std::string& name);
RunText folderNotFound(const std::string& piece);

// What a run is made with, as FTP_Section keeps it from the last run; a name never kept is the
// form's default.
struct UploadChoices {
    std::string linkFolder = kDefaultLinkFolder; // multi-page
    std::string fileName = kDefaultOnePageName;  // one-page
    bool banners = false;
    bool captures = false; // multi-page
};
UploadChoices storedChoices(const std::string& ini, bool onePage);
// Written as a run starts: the remote folder it starts in (when the server gave one) and the choices.
void keepChoices(const std::string& ini, bool onePage, const std::optional<std::string>& remoteFolder,
                 const UploadChoices& c);
// The folder the last run started in, and whether connecting moves back into it.
std::string rememberedFolder(const std::string& ini, bool onePage);
bool movesToRememberedFolder(const std::string& ini);
void keepMovesToRememberedFolder(const std::string& ini, bool moves);

// The checks before a run sends anything, each with the box shown when it fails.
std::optional<RunText> fileNameProblem(const std::string& name);
std::optional<RunText> linkFolderProblem(const std::string& linkFolder);
// BasePage.html of the program folder for a multi-page run (the data folder made first), or the
// box that says why there is none: a base file that cannot be read is never sent as empty pages.
struct BaseFileRead {
    std::optional<std::string> text;
    RunText problem;
    bool unreadable = false; // there is one, but it cannot be read
};
BaseFileRead baseFileForRun(const std::string& programFolder);
RunText pageNotBuilt();
RunText databaseNotOpened(const std::string& programFolder, const std::string& why);

// The jobs with the choices made; the answers to the image questions are the caller's to add.
MultiPageUpload multiPageJob(const std::string& programFolder, const std::string& bannerFolderName,
                             MultiPageOptions options, std::string base, const UploadChoices& c,
                             std::vector<FtpEntry> listing);
OnePageUpload onePageJob(const std::string& programFolder, const std::string& bannerFolderName,
                         std::string page, const UploadChoices& c, std::vector<FtpEntry> listing);

} // namespace publish
