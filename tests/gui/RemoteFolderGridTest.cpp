// The upload panel's listing of a remote folder, on a bare grid: the order of its rows and the
// server's own bytes kept with each name.
#include "gui/RemoteFolderGrid.h"
#include "core/TextCodec.h"

#include <QTableWidget>

#include <gtest/gtest.h>

using publish::FtpEntry;
using T = publish::FtpEntry::Type;

namespace {

// fillRemoteFolderGrid sorts untyped entries first, then folders, then files, each group by name.
// The CP932-named folder sorts after the ASCII ones. remoteFolderGridRows gives back the original
// bytes.
TEST(RemoteFolderGridTest, RowsComeUntypedThenFoldersThenFilesByNameAndKeepTheServersBytes) {
    QTableWidget grid(0, 5);
    gui::prepareRemoteFolderGrid(&grid);
    const std::string sjis = core::toCp932("テスト");
    gui::fillRemoteFolderGrid(&grid, {{"b.html", T::File},
                                      {"zeta", T::Folder},
                                      {"link", T::Other},
                                      {sjis, T::Folder},
                                      {"a.html", T::File},
                                      {"alpha", T::Folder}});
    const std::vector<FtpEntry> rows = gui::remoteFolderGridRows(&grid);
    const std::vector<std::pair<std::string, T>> expected = {{"link", T::Other},  {"alpha", T::Folder},
                                                             {"zeta", T::Folder}, {sjis, T::Folder},
                                                             {"a.html", T::File}, {"b.html", T::File}};
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].first) << i;
        EXPECT_EQ(rows[i].type, expected[i].second) << i;
    }
    // Column 2 shows the name decoded, while the row still carries the server's bytes for sending
    // back.
    EXPECT_EQ(grid.item(3, 2)->text(), "テスト"); // shown readably, sent back as it came
    EXPECT_EQ(grid.item(1, 0)->text(), "D");
    EXPECT_FALSE(grid.item(1, 1)->icon().isNull());
    // Only folder rows get an icon in column 1: the untyped row 0 has none.
    EXPECT_TRUE(grid.item(0, 1)->icon().isNull());

    const struct {
        int row;
        std::optional<std::string> folder;
    } opened[] = {{0, std::nullopt}, {1, "alpha"},       {3, sjis},
                  {4, std::nullopt}, {-1, std::nullopt}, {6, std::nullopt}};
    for (const auto& o : opened)
        EXPECT_EQ(gui::remoteFolderAt(&grid, o.row), o.folder) << o.row;

    // Filling with an empty list clears the earlier rows instead of keeping them.
    gui::fillRemoteFolderGrid(&grid, {});
    EXPECT_EQ(grid.rowCount(), 0);
    EXPECT_TRUE(gui::remoteFolderGridRows(&grid).empty());
}

} // namespace
