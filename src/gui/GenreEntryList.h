#pragma once
#include "sites/SiteListing.h"

#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QListWidget;

namespace gui {

// The main window's genre list: its two fixed entries (all sites, sites whose states disagree) and
// one per genre, which entry is chosen, and which of the list's clicks and keys choose one.
class GenreEntryList : public QObject {
    Q_OBJECT
  public:
    static constexpr int kAllSites = 0;
    static constexpr int kMismatches = 1;
    static constexpr int kFirstGenre = 2;

    explicit GenreEntryList(QListWidget* list);

    // The fixed entries, then the genres' texts; none chosen.
    void fill(const std::vector<sites::GenreEntry>& genres);
    std::vector<std::string> genreEntries() const;
    // The entry that is current and selected, or -1.
    int selected() const;
    QString selectedText() const;
    // Makes the entry the chosen one without telling anybody.
    void selectQuietly(int index);
    std::optional<long long> genreIdOf(int index) const;
    // The entry of the genre, or -1.
    int entryOfGenre(long long genreId) const;

  signals:
    // A click or a key chose an entry.
    void chosen();
    // The mouse button went up: an entry may be highlighted now that no click chose (a press
    // dragged to another entry, or off the list). Comes once the list has taken the release.
    void released();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QListWidget* m_list;
    QObject* m_viewport; // compared only: the list may be going when its viewport's last events come
    bool m_keyboard = false;
};

} // namespace gui
