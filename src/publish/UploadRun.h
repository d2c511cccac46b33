#pragma once
// The server side of both upload runs, without a window: the steps after the user's answers,
// run on an FtpSession that stands in the folder where the run starts. The window asks the
// questions, writes the run's settings, shows the progress text and the final message.
#include "publish/FtpSession.h"
#include "publish/PageOptions.h"
#include "publish/PageText.h"

#include <functional>
#include <string>
#include <vector>

namespace publish {

constexpr const char* kFtpSection = "FTP_Section";
constexpr const char* kUploadLogFile = "data/updatelog.dat";
constexpr const char* kUploadWorkFile = "data/backup.dat";
constexpr const char* kCaptureFolderName = "kr_sc";

// Receives every new progress text (lines separated by "\n"); may be called from a worker thread.
using ProgressSink = std::function<void(const std::string&)>;

struct UploadReport {
    enum class Outcome { Done, LinkFolderFailed, UnsafeName, Cancelled } outcome = Outcome::Done;
    std::string unsafeName;          // set with UnsafeName
    std::vector<std::string> failed; // what did not reach the server, each with the reason
    // The same one by one for a script: each remote file or folder named by its path below the
    // folder where the run started ("assistant/KRImages/img1.gif").
    struct Failure {
        std::string name, reason;
    };
    std::vector<Failure> failures;
    std::vector<std::string> sent;    // what the server took, in the order sent
    std::vector<std::string> skipped; // images the upload log found unchanged, not sent
    // Sent files whose old copy the server would not have renamed over, so it was deleted just
    // before the new one took its name.
    std::vector<std::string> replaced;
    std::string progress;             // the last progress text
    std::vector<FtpEntry> listing;    // the listing of the folder the session ends in
    bool listed = false;              // whether that listing could be read
    std::string selColor;             // the selected-genre colour the pages were built with
};

struct ImageFolderJob {
    std::string localFolder; // with trailing "/"
    std::string remoteName;
    bool sendAll = false;
    bool deleteStale = false;
    std::string words; // "バナー画像" or "サイトキャプチャ画像"
    std::string below; // the current remote folder below the run's start, for the report ("assistant/")
};

struct MultiPageUpload {
    std::string folder; // program folder, trailing "/"
    std::string bannerFolderName;
    MultiPageOptions options;
    UpdateStamp stamp;
    std::string base; // text of BasePage.html
    std::string linkFolder;
    bool banners = false, bannersAll = false;
    bool captures = false, capturesAll = false;
    std::vector<FtpEntry> listing; // of the folder where the run starts
};

struct OnePageUpload {
    std::string folder;
    std::string bannerFolderName;
    std::string page;
    std::string remoteName;
    bool banners = false, bannersAll = false;
    std::vector<FtpEntry> listing;
};

// Opens its own connection to the program folder's link.mdb, so it may run on a worker thread.
UploadReport runMultiPageUpload(FtpSession& ftp, const MultiPageUpload& job, const ProgressSink& progress);
UploadReport runOnePageUpload(FtpSession& ftp, const OnePageUpload& job, const ProgressSink& progress);

// Sends the files of one local folder into the folder remoteName of the current remote folder,
// all or only those the upload log finds changed, and comes back to the current folder.
void uploadImageFolder(FtpSession& ftp, const std::string& folder, const ImageFolderJob& job,
                       const std::vector<FtpEntry>& listing, std::string& progressText,
                       const ProgressSink& progress, UploadReport& report);

// A box of the run as the window shows it: its title and text (lines separated by "\n").
struct RunText {
    std::string title, text;
};
// The questions the window asks before a run, in the order it asks them.
RunText connectQuestion();
RunText startQuestion();
RunText linkFolderQuestion(const std::string& shownFolder, const std::string& linkFolder);
RunText imageQuestion(bool captures);
// Asked when a server's certificate could not be verified; server is "host:port".
RunText certificateQuestion(const std::string& server, const ServerCertificate& c);
// What korvane-cli says instead: it cannot ask, and never trusts a certificate itself.
RunText certificateRefusal(const std::string& server, const ServerCertificate& c);
// The box the run ends with; empty for a cancelled run, which ends without one.
RunText closingMessage(const UploadReport& r);

// The text form of a file's last-modified time kept in the upload log ("2006-01-01 09:05:07",
// local time); empty when the file cannot be read.
std::string fileTimeText(const std::string& path);

// The one-page file name rule, checked lower-cased: a letter, then letters, digits, "_" or "-",
// and one of the extensions .html .htm .php .asp .cgi. The name is sent as typed.
bool isOnePageFileName(std::string_view name);

bool hasFolder(const std::vector<FtpEntry>& listing, const std::string& name);

} // namespace publish
