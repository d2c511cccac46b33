#pragma once
#include "publish/FtpSession.h"
#include "publish/PageOptions.h"
#include "publish/TopPage.h"
#include "publish/UploadRun.h"
#include "publish/UploadSteps.h"

#include "gui/Controls.h"
#include "gui/ProgressOverlay.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
namespace Ui {
class UploadServerPanel;
}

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
    void runEnded(const publish::UploadReport& r);
    std::string section(const char* multiKey, const char* oneKey) const {
        return m_onePage ? oneKey : multiKey;
    }
    std::string iniPath() const;

    bool m_onePage;
    bool m_busy = false;
    std::unique_ptr<Ui::UploadServerPanel> m_ui;
    std::array<QLineEdit*, 4> m_info = {};      // txtConnectInfo(0) … (3)
    std::unique_ptr<publish::FtpSession> m_ftp; // present once connect was pressed
    ProgressOverlay m_progress;
    ParkedControls m_held; // for the run in progress
};

} // namespace gui
