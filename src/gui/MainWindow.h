#pragma once
#include "core/Database.h"
#include "sites/SiteListing.h"

#include <QWidget>

#include <memory>

class QPushButton;
class QTableView;

namespace Ui {
class MainWindow;
}

namespace batchcheck {
class Clock;
class Coordinator;
class Launcher;
} // namespace batchcheck

namespace gui {

class GenreEntryList;
class ListedSitesCheck;
class SiteGridModel;
class SiteGridView;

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

    // The rows from the current row to the end of the selection (bulk change, export).
    std::vector<long long> selectedSiteIds() const;
    std::vector<std::string> genreEntries() const; // the genre list's entries from index 2 on

    QTableView* grid() const;
    SiteGridModel* model() const { return m_model; }
    core::Database& database() { return *m_db; }
    QPushButton* checkButton() const;
    // Tests run the check with a clock and a launcher of their own.
    void setCheckDrivers(std::unique_ptr<batchcheck::Clock> clock, std::unique_ptr<batchcheck::Launcher> launcher);
    batchcheck::Coordinator* runningCheck() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void connectControls();
    void updateCounters(int applied, int confirmed);
    // The query of a genre-list entry, the site names narrowed to `name` when given; none for a
    // genre entry that names no genre.
    std::optional<sites::SiteQuery> entryQuery(int index, const std::optional<std::string>& name);
    void checkEnded(const QString& summary, bool lost);
    void setCheckControlsEnabled(bool on);
    void routeWheel(bool on);

    std::unique_ptr<Ui::MainWindow> m_ui;
    std::unique_ptr<core::Database> m_db;
    GenreEntryList* m_genres = nullptr;
    SiteGridModel* m_model = nullptr;
    // Goes before the database and the grid: a check still running stores what it has.
    std::unique_ptr<ListedSitesCheck> m_check;
    SiteGridView* m_gridView = nullptr;
    bool m_listed = false;
    int m_listedEntry = -1; // the genre-list entry whose sites the grid shows
    bool m_listing = false;
    bool m_importing = false;
};

} // namespace gui
