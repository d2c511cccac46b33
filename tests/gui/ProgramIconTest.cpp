// The windows' icon is the program's own drawing, at every size a desktop asks for.
#include "gui/ProgramIcon.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(ProgramIcon, IsTheProgramsDrawingAtEverySizeADesktopAsksFor) {
    const QIcon icon = gui::programIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 48, 256}) {
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
        const QImage image = icon.pixmap(size, size).toImage();
        // Drawn, not an empty square: most of the middle is covered.
        int covered = 0;
        for (int y = size / 4; y < size * 3 / 4; ++y)
            for (int x = size / 4; x < size * 3 / 4; ++x) covered += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(covered, size * size / 8) << size;
    }
}

} // namespace
