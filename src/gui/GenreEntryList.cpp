#include "gui/GenreEntryList.h"

#include "core/TextCodec.h"
#include "gui/App.h"
#include "sites/SiteListing.h"

#include <QListWidget>
#include <QMouseEvent>
#include <QTimer>

namespace gui {

GenreEntryList::GenreEntryList(QListWidget* list) : QObject(list), m_list(list), m_viewport(list->viewport()) {
    m_list->installEventFilter(this);
    m_viewport->installEventFilter(this);
    connect(m_list, &QListWidget::itemClicked, this, &GenreEntryList::chosen);
    connect(m_list, &QListWidget::currentRowChanged, this, [this] {
        if (m_keyboard) emit chosen();
    });
}

void GenreEntryList::fill(const std::vector<sites::GenreEntry>& genres) {
    const QSignalBlocker block(m_list);
    m_list->clear();
    m_list->addItem("全て表示");
    m_list->addItem("状態が一致しないサイト");
    for (const sites::GenreEntry& g : genres) m_list->addItem(qs(g.text()));
    m_list->setCurrentRow(-1);
}

std::vector<std::string> GenreEntryList::genreEntries() const {
    std::vector<std::string> out;
    for (int i = kFirstGenre; i < m_list->count(); ++i) out.push_back(ss(m_list->item(i)->text()));
    return out;
}

int GenreEntryList::selected() const {
    // Tabbing into the list makes its first entry current without selecting it.
    const QListWidgetItem* item = m_list->currentItem();
    return item && item->isSelected() ? m_list->currentRow() : -1;
}

QString GenreEntryList::selectedText() const {
    const int index = selected();
    return index >= 0 ? m_list->item(index)->text() : QString();
}

void GenreEntryList::selectQuietly(int index) {
    const QSignalBlocker block(m_list);
    m_list->setCurrentRow(index);
}

std::optional<long long> GenreEntryList::genreIdOf(int index) const {
    if (index < kFirstGenre || index >= m_list->count()) return std::nullopt;
    return sites::genreIdOfEntry(ss(m_list->item(index)->text()));
}

int GenreEntryList::entryOfGenre(long long genreId) const {
    for (int e = kFirstGenre; e < m_list->count(); ++e)
        if (genreIdOf(e) == genreId) return e;
    return -1;
}

bool GenreEntryList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        // Moving through the list with the keys lists each entry, as a click does.
        m_keyboard = true;
        QTimer::singleShot(0, this, [this] { m_keyboard = false; });
    } else if (watched == m_viewport &&
               (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
               !m_list->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).isValid()) {
        // A click below the entries would take the selection off the genre the grid still shows,
        // and what acts on the chosen genre would find none.
        return true;
    } else if (watched == m_viewport && event->type() == QEvent::MouseButtonRelease) {
        QTimer::singleShot(0, this, &GenreEntryList::released);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace gui
