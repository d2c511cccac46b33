#pragma once
#include "core/Database.h"

#include <QDialog>
#include "gui/Controls.h"

#include <QPointer>

#include <array>
#include <memory>
#include <vector>

class QEventLoop;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace gui {

class WebView;

// frmSiteCapture: thumbnails of partner sites' top pages (multi-page link collection only).
class SiteCaptureWindow : public QDialog {
    Q_OBJECT
public:
    explicit SiteCaptureWindow(QWidget* parent = nullptr);

    void showStep(int step);
    // Layout and validation of the sizes; false when a box was corrected or the area is too big.
    bool layoutArea();
    void listEntry(int index);
    void toggleMark(int row);
    void setMarks(bool on);
    void removeRecentlyCaptured(); // cmdOutImageAge
    void captureTest();
    void startRun();
    void stopRun() { m_running = false; }
    void closeWindow(); // cmdUnload

    QTableWidget* grid() const { return m_grid; }
    bool isMarked(int row) const;

protected:
    void reject() override {} // only "閉じる" closes the window
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Loads the address and captures picWeb into SiteCapture.bmp; false on a time-out.
    bool loadAndCapture(const QUrl& url, const QString& prefix);
    // Runs the layout before a test or run, corrections included (the sizes are then in m_size).
    void settleLayout();
    void showArea(bool on);
    // Columns 3 and 9 share what the fixed columns leave of the grid's width.
    void splitColumns();
    void wait(int ms);
    QString settingsIni() const;

    std::unique_ptr<core::Database> m_db;
    bool m_loading = true;
    bool m_running = false;
    bool m_keyboardListing = false; // a key is moving through the genre list
    bool m_pageComplete = false;
    bool m_pagePainted = false;      // the completed page has been drawn in the view
    unsigned m_loadSerial = 0;       // which load a paint report belongs to
    QPointer<QEventLoop> m_waitLoop; // the second of the countdown, ended early by the page
    std::array<QPushButton*, 3> m_navi{};
    QStackedWidget* m_panels = nullptr;
    std::array<QLineEdit*, 2> m_cSize{};
    std::array<QLineEdit*, 2> m_rSize{};
    QLineEdit* m_quality = nullptr;
    QLineEdit* m_imageAge = nullptr;
    QLineEdit* m_testUrl = nullptr;
    QLabel* m_picCapture = nullptr;
    QListWidget* m_genres = nullptr;
    QTableWidget* m_grid = nullptr;
    QWidget* m_area = nullptr;   // picWebArea
    QWidget* m_picWeb = nullptr; // picWeb
    WebView* m_web = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_stop = nullptr;
    struct Sizes {
        int captureWidth = 120, captureHeight = 90, browserWidth = 800, browserHeight = 600, quality = 80;
    } m_size; // as the last layout read the boxes
    bool m_busy = false;                     // a test or run owns the window
    ParkedControls m_parked; // while the capture area is up
    QPointer<QWidget> m_focusBefore;
};

// Opens the capture window modally (cmdSiteCapture of the multi-page collection).
void openSiteCapture(QWidget* parent);

} // namespace gui
