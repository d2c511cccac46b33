#pragma once
#include "core/Database.h"
#include "gui/CaptureSiteList.h"
#include "gui/Controls.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QTableWidget;
namespace Ui {
class SiteCaptureWindow;
}

namespace gui {

class PaintedPageLoad;

// frmSiteCapture: thumbnails of partner sites' top pages (multi-page link collection only).
class SiteCaptureWindow : public QDialog {
    Q_OBJECT
public:
    explicit SiteCaptureWindow(QWidget* parent = nullptr);
    ~SiteCaptureWindow() override;

    void showStep(int step);
    // Layout and validation of the sizes; false when a box was corrected or the area is too big.
    bool layoutArea();
    void listEntry(int index);
    void toggleMark(int row) { m_sites.toggleMark(row); }
    void setMarks(bool on) { m_sites.markSelected(on); }
    void removeRecentlyCaptured(); // cmdOutImageAge
    void captureTest();
    void startRun();
    void stopRun() { m_running = false; }
    void closeWindow(); // cmdUnload

    QTableWidget* grid() const;
    bool isMarked(int row) const { return m_sites.isMarked(row); }

protected:
    void reject() override {} // only "閉じる" closes the window
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectControls();
    void loadSettings();
    void showAreaTest();
    void showSiteMenu(const QPoint& pos);
    // Loads the address and captures picWeb into SiteCapture.bmp; false on a time-out.
    bool loadAndCapture(const QUrl& url, const QString& prefix);
    struct Sizes {
        int captureWidth = 120, captureHeight = 90, browserWidth = 800, browserHeight = 600, quality = 80;
    };
    // Scales SiteCapture.bmp to a thumbnail, shows it and writes it to `path`; false, after a box,
    // when it cannot be scaled.
    bool saveThumbnail(const Sizes& size, const std::string& path);
    // Runs the layout before a test or run, corrections included (the sizes are then in m_size).
    void settleLayout();
    void showArea(bool on);
    void wait(int ms);

    std::unique_ptr<Ui::SiteCaptureWindow> m_ui;
    std::unique_ptr<core::Database> m_db;
    CaptureSiteList m_sites{nullptr};
    PaintedPageLoad* m_pageLoad = nullptr;
    bool m_loading = true;
    bool m_running = false;
    bool m_keyboardListing = false; // a key is moving through the genre list
    Sizes m_size; // as the last layout read the boxes
    bool m_busy = false;     // a test or run owns the window
    ParkedControls m_parked; // while the capture area is up
    QPointer<QWidget> m_focusBefore;
};

// Opens the capture window modally (cmdSiteCapture of the multi-page collection).
void openSiteCapture(QWidget* parent);

} // namespace gui
