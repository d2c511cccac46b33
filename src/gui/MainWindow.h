#pragma once
#include "core/Database.h"
#include "sites/SiteListing.h"

#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;

namespace batchcheck {
class Clock;
class CheckPacer;
class Coordinator;
class Launcher;
} // namespace batchcheck

namespace gui {

class SiteGridModel;

// frmMain: the window where the user works on one link collection.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Loading steps: database, genre list, caption, mode label.
    void load();
    static QString modeCaption();

    // Listing: select a genre-list entry and list it, as a click does.
    void selectEntry(int index);
    void listSelected();
    // Fills the grid; returns the applied and confirmed counts.
    std::pair<int, int> fillGrid(const sites::SiteQuery& query);
    void refreshRow(int row);
    void rebuildGenreList();

    // The search bar.
    void search(bool byUrl);
    void upOneLevel();
    void extract();

    // Grid events as the mouse gives them.
    void gridClicked(int row, int column);
    void gridDoubleClicked(int row);
    void openBulkChange();
    // After the check browser added a site: ask whether to list the selected entry again.
    bool askRelist();

    // cmdCheck: starts the batch link check, or asks to cancel the running one.
    void checkClicked();
    bool checkRunning() const;

    void importExchangeFile();
    void openGenreEditor();
    void openLinkTextTally();
    void openCheckHistory();

    // Wheel procedures.
    void vbWheelMinus();
    void vbWheelPlus();

    // The rows from the current row to the end of the selection (bulk change, export).
    std::vector<long long> selectedSiteIds() const;
    std::vector<std::string> genreEntries() const; // the genre list's entries from index 2 on

    QTableView* grid() const { return m_grid; }
    SiteGridModel* model() const { return m_model; }
    core::Database& database() { return *m_db; }
    QPushButton* checkButton() const { return m_cmdCheck; }
    // Tests run the check with a clock and a launcher of their own.
    void setCheckDrivers(std::unique_ptr<batchcheck::Clock> clock, std::unique_ptr<batchcheck::Launcher> launcher);
    batchcheck::Coordinator* runningCheck() const { return m_check.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void applyColumnWidths();
    void updateCounters(int applied, int confirmed);
    std::optional<bool> askSpecialGenres();
    // The genre-list entry that is current and selected, or -1.
    int selectedEntry() const;
    QString selectedEntryText() const;

    void finishCheck();
    static constexpr int kSummaryRetryMs = 100;
    // Where a site of the running check is listed now, or -1.
    int listedRow(int checkedRow, long long linkId) const;
    void setCheckControlsEnabled(bool on);

    std::unique_ptr<core::Database> m_db;
    std::unique_ptr<batchcheck::Coordinator> m_check;
    std::unique_ptr<batchcheck::Clock> m_clock;
    std::unique_ptr<batchcheck::Launcher> m_launcher;
    std::unique_ptr<batchcheck::CheckPacer> m_pacer;
    bool m_listed = false;
    int m_listedEntry = -1; // the genre-list entry whose sites the grid shows
    QLabel* m_lblMode = nullptr;
    QLineEdit* m_txtSerch = nullptr;
    QListWidget* m_lstGenre = nullptr;
    QTableView* m_grid = nullptr;
    SiteGridModel* m_model = nullptr;
    QPushButton* m_cmdCheck = nullptr;
    QMenu* m_popup = nullptr;
    std::array<QLabel*, 6> m_lblCnt{};
    std::array<QLabel*, 2> m_lblRitu{};
    bool m_keyboardListing = false;
    bool m_listing = false;
    bool m_importing = false;
    long long m_checkElapsedMs = 0; // measured when the check ended
};

} // namespace gui
