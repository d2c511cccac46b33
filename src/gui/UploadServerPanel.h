#pragma once
#include "publish/FtpSession.h"
#include "publish/PageOptions.h"
#include "publish/TopPage.h"
#include "publish/UploadRun.h"
#include "publish/UploadSteps.h"

#include "gui/Controls.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace gui {

// fraUpLoad: the server panel of both upload windows. It keeps the window's FTP connection from
// the connect button until the window closes, walks the remote folders and runs the upload.
// Every blocking server call runs on a worker thread while the window keeps handling events.
class UploadServerPanel : public QWidget {
    Q_OBJECT
  public:
    UploadServerPanel(bool onePage, QWidget* parent = nullptr);
    ~UploadServerPanel() override;

    // Set by the window: the page-composition choices as they stand now (multi-page), a colour the
    // build corrected (multi-page), the one-page build with its own messages (one-page).
    std::function<publish::MultiPageOptions()> multiPageOptions;
    std::function<void(const std::string&)> correctedSelColor;
    std::function<publish::TopPageResult()> buildOnePage;

    // FTP_Section read when the window loads, written when it closes.
    void loadSettings();
    void saveSettings();
    // Drops the connection (the window is closing).
    void closeConnection();
    // True while a server call is under way; the window does not close then.
    bool busy() const { return m_busy; }

    void connectServer();
    void upDir();
    void openDir(int row);
    void makeServerData();
    void openLink();

  private:
    template <typename F> auto offThread(F f) -> decltype(f());
    // The run under way: its progress over the window, the rest of the window parked.
    template <typename F> publish::UploadReport sendWithProgress(F run);
    void sendOnePage(const publish::UploadChoices& c, const std::optional<std::string>& startFolder);
    void sendMultiPage(const publish::UploadChoices& c, const std::optional<std::string>& startFolder);
    bool refreshList();
    void showDirList(const std::vector<publish::FtpEntry>& entries, bool listed);
    std::vector<publish::FtpEntry> listingRows() const;
    void showProgress(const QString& text);
    void setProgressText(const QString& text);
    void hideProgress();
    publish::ProgressSink progressSink();
    void runEnded(const publish::UploadReport& r);
    std::string section(const char* multiKey, const char* oneKey) const {
        return m_onePage ? oneKey : multiKey;
    }
    std::string iniPath() const;

    bool m_onePage;
    bool m_busy = false;
    std::unique_ptr<publish::FtpSession> m_ftp; // present once connect was pressed
    QLineEdit* m_info[4] = {};
    QCheckBox* m_chkMoveDir = nullptr;
    QLabel* m_lblKeyringNote = nullptr;
    QCheckBox* m_chkKeepPassword = nullptr; // offered where no keyring answers
    QLabel* m_lblKeepPassword = nullptr;
    QPushButton* m_cmdConnect = nullptr;
    QLineEdit* m_txtCurrentDir = nullptr;
    QTableWidget* m_msgDirList = nullptr;
    QLineEdit* m_txtFolderName = nullptr;
    QLineEdit* m_txtUploadHtmlName = nullptr;
    QCheckBox* m_chkBannerUpload = nullptr;
    QCheckBox* m_chkSiteCaptureUpload = nullptr;
    QLineEdit* m_txtLinkURL = nullptr;
    QFrame* m_fraProgress = nullptr;
    QPlainTextEdit* m_txtProgress = nullptr;
    ParkedControls m_held; // for the run in progress
};

} // namespace gui
