// The genre list's entries and which one is chosen, on a list of its own.
#include "gui/GenreEntryList.h"

#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace gui;

// Two genres give four rows: the two fixed entries, then each genre as name_id in the order given.
// entryOfGenre maps genre 7 to row 3 and an absent genre to -1; genreIdOf yields nothing for the
// fixed rows or for row 4, past the end.
TEST(GenreEntryListTest, FixedEntriesComeFirstAndOnlyASelectedEntryIsChosen) {
    QListWidget list;
    GenreEntryList genres(&list);
    genres.fill({{3, "旅行"}, {7, "料理"}});
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.item(0)->text(), "全て表示");
    EXPECT_EQ(list.item(1)->text(), "状態が一致しないサイト");
    EXPECT_EQ(genres.genreEntries(), (std::vector<std::string>{"旅行_3", "料理_7"}));
    EXPECT_EQ(genres.entryOfGenre(7), 3);
    EXPECT_EQ(genres.entryOfGenre(5), -1);
    for (int fixed : {GenreEntryList::kAllSites, GenreEntryList::kMismatches, 4})
        EXPECT_FALSE(genres.genreIdOf(fixed)) << fixed;
    EXPECT_EQ(genres.selected(), -1);

    QSignalSpy chosen(&genres, &GenreEntryList::chosen);
    genres.selectQuietly(2);
    EXPECT_EQ(genres.selected(), 2);
    EXPECT_EQ(genres.selectedText(), "旅行_3");
    EXPECT_EQ(chosen.count(), 0) << "chosen by the program, not by the user";

    // Current without being selected, as tabbing into the list leaves its first entry.
    list.setCurrentRow(0, QItemSelectionModel::Current);
    // A current row with no selection counts as no choice.
    list.clearSelection();
    EXPECT_EQ(genres.selected(), -1);
    EXPECT_EQ(genres.selectedText(), "");
}

TEST(GenreEntryListTest, KeysChooseAnEntryAndAClickBelowTheEntriesChoosesNone) {
    QListWidget list;
    GenreEntryList genres(&list);
    genres.fill({{3, "旅行"}});
    list.resize(200, 300);
    list.show();
    QSignalSpy chosen(&genres, &GenreEntryList::chosen);
    QSignalSpy released(&genres, &GenreEntryList::released);
    genres.selectQuietly(1);

    // Moving down from row 1 to row 2 by key is a user's choice and emits chosen once.
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(genres.selected(), 2);

    const QPoint below(10, list.viewport()->height() - 5);
    ASSERT_FALSE(list.indexAt(below).isValid());
    // A click on empty space below the three rows keeps the choice and emits released, which is
    // awaited for up to 30 seconds rather than checked at once.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(genres.selected(), 2) << "the chosen entry stays chosen";
    EXPECT_EQ(chosen.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return released.count() == 1; }, 30000));

    // The list's own moves (the program's) choose nothing.
    list.setCurrentRow(0);
    EXPECT_EQ(chosen.count(), 1);
}
