/*
 * Exercises the site capture window against a loopback HTTP server and a temporary program folder
 * whose link.mdb the fixture seeds with one genre and three sites. Each test drives the window
 * through object names found with findChild, or through listEntry, toggleMark, showStep and
 * startRun. It then checks what landed on disk (thumbnails under kr_sc, SiteCapture.bmp and .jpg,
 * settings in data.ini) and what ScriptedPrompter recorded as message boxes. Settings a test needs
 * must be written before the window is constructed, because the window reads them then. The last
 * test checks the pure layout rules in CaptureRules directly.
 */
#include "capture/CaptureRules.h"
#include "core/Database.h"
#include "core/IniFile.h"
#include "gui/App.h"
#include "gui/SiteCaptureWindow.h"
#include "support/Fixture.h"
#include "support/LoopbackServer.h"
#include "support/ProgramStart.h"
#include "support/ScriptedPrompter.h"
#include "support/TempFolder.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <atomic>
#include <climits>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>

#include <gtest/gtest.h>

using namespace gui;
using testing_support::ScriptedPrompter;
using testing_support::TempFolder;

namespace {

class SiteCaptureWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program must start in the temporary folder first; a failed ASSERT here stops the
        // test before any server or database work.
        ASSERT_TRUE(testing_support::startProgram(dir));
        // Each connection serves one request and then closes, so every page load in a run opens a
        // fresh connection.
        server.server().set_keep_alive_max_count(1);
        server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body style='background:#080'>top</body></html>", "text/html");
        });
        // A page that answers only after the test's hook has run.
        server.server().Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // The request stays unanswered until the hook returns, which lets a test hold a page
            // load open for as long as it needs.
            if (onSlow) onSlow();
            res.set_content("<html><body>slow</body></html>", "text/html");
        });
        server.start();
        // Three sites with ids 1 to 3, each sorted by its id and each pointing at the green page,
        // give every test a listing of three rows.
        auto db = core::Database::open(dir.file("link.mdb"));
        testing_support::addGenre(*db, "TGenreMaster", 3, "旅行", 10, "travel");
        for (int id = 1; id <= 3; ++id) {
            testing_support::SiteSpec s;
            s.id = id;
            s.url = server.url("/");
            s.sort = id;
            testing_support::addSite(*db, "TSiteMaster", s);
        }
    }
    // Sets the browser area to 400x300 in data.ini; call it before constructing the window, which
    // reads the area only then.
    void smallArea() {
        const std::string ini = app().settings.iniPath;
        core::writeSetting(ini, "SiteCapture_Section", "txtRSize0", "400");
        core::writeSetting(ini, "SiteCapture_Section", "txtRSize1", "300");
    }
    // Returns null when no child has that name, so a misspelt name crashes the test rather than
    // failing it.
    QLineEdit* edit(SiteCaptureWindow& w, const char* name) { return w.findChild<QLineEdit*>(name); }

    TempFolder dir;
    ScriptedPrompter prompts;
    // Set by a test before a run starts and read by the server thread while the run is in
    // progress.
    std::function<void()> onSlow; // runs on the server's thread
    testing_support::LoopbackServer server;
};

} // namespace

// Checks the pure height rule first, then each box's correction rule in the window and what
// unloading saves.
TEST_F(SiteCaptureWindowTest, SizesQualityAndSettings) {
    // The height keeps the area's aspect ratio: 120 * 600 / 800 = 90.
    EXPECT_EQ(capture::captureHeight(120, 800, 600), 90);
    EXPECT_EQ(capture::captureHeight(120, 800, 800), 120);
    EXPECT_EQ(capture::captureHeight(5, 2, 1), 2); // 2.5 rounds to even
    smallArea();
    SiteCaptureWindow w;
    w.show();
    EXPECT_EQ(edit(w, "txtCSize(0)")->text(), "120");
    EXPECT_EQ(edit(w, "txtRSize(0)")->text(), "400");
    // A quality outside the accepted range, low or high, falls back to 80.
    edit(w, "txtCjpg")->setText("0");
    EXPECT_EQ(edit(w, "txtCjpg")->text(), "80");
    edit(w, "txtCjpg")->setText("150");
    EXPECT_EQ(edit(w, "txtCjpg")->text(), "80");
    // Changing the width recomputes the height from the 400x300 area: 200 * 300 / 400 = 150.
    edit(w, "txtCSize(0)")->setText("200");
    EXPECT_EQ(edit(w, "txtCSize(1)")->text(), "150");
    // Text that is not a number resets the area width to 800.
    edit(w, "txtRSize(0)")->setText("abc");
    EXPECT_EQ(edit(w, "txtRSize(0)")->text(), "800");
    // An oversized width shows a message, whose first line is checked here, and then resets to
    // 800.
    edit(w, "txtRSize(0)")->setText("100000");
    EXPECT_EQ(prompts.last().text.section('\n', 0, 0), "ブラウザ領域の幅が大きすぎます。");
    EXPECT_EQ(edit(w, "txtRSize(0)")->text(), "800");
    edit(w, "txtRSize(0)")->setText("400");
    // Unloading writes the current boxes back to data.ini, including the derived height of 150.
    w.findChild<QPushButton*>("cmdUnload")->click();
    EXPECT_EQ(core::readSetting(app().settings.iniPath, "SiteCapture_Section", "txtCSize0", 10), "200");
    EXPECT_EQ(core::readSetting(app().settings.iniPath, "SiteCapture_Section", "txtCSize1", 10), "150");
}

// Because an older thumbnail already exists for site 2, only sites 1 and 3 start out marked.
TEST_F(SiteCaptureWindowTest, ListingMarksSitesWithoutThumbnailsAndARunCapturesThem) {
    smallArea();
    dir.write("kr_sc/krsc2.jpg", "an older thumbnail");
    SiteCaptureWindow w;
    w.show();
    // Nothing is listed yet, so starting reports that there is no site to capture.
    w.findChild<QPushButton*>("cmdStartSiteCapture")->click();
    EXPECT_EQ(prompts.last().text, "取得対象のサイトがありません。");

    w.listEntry(2);
    ASSERT_EQ(w.grid()->rowCount(), 3);
    EXPECT_TRUE(w.isMarked(0));
    EXPECT_FALSE(w.isMarked(1));
    // Column 2 holds the date of the existing thumbnail, so it is filled only for the site that
    // has one.
    EXPECT_FALSE(w.grid()->item(1, 2)->text().isEmpty());
    EXPECT_TRUE(w.isMarked(2));
    w.toggleMark(2);
    EXPECT_FALSE(w.isMarked(2));

    // Site 3 has been unmarked, so this run captures site 1 alone.
    w.startRun();
    EXPECT_EQ(prompts.last().text, "完了しました。");
    QImage thumb(QString::fromStdString(dir.file("kr_sc/krsc1.jpg")));
    ASSERT_FALSE(thumb.isNull());
    // The thumbnail is 120 wide and 120 * 300 / 400 = 90 high for the small area.
    EXPECT_EQ(thumb.size(), QSize(120, 90));
    EXPECT_EQ(w.findChild<QLabel*>("picCapture")->pixmap().size(), QSize(120, 90)); // the latest thumbnail
    // An unmarked site's thumbnail is left untouched, and no thumbnail is written for one.
    EXPECT_EQ(dir.read("kr_sc/krsc2.jpg"), "an older thumbnail");
    EXPECT_FALSE(dir.exists("kr_sc/krsc3.jpg"));
    // The full-size capture of the last site is kept beside the thumbnails.
    EXPECT_TRUE(dir.exists("SiteCapture.bmp"));
}

// The run must hold off the buttons behind the capture area while it waits for a page, with focus
// kept on the stop button.
TEST_F(SiteCaptureWindowTest, KeysOnTheControlsBehindTheAreaDoNothingDuringARun) {
    smallArea();
    SiteCaptureWindow w;
    w.show();
    auto* start = w.findChild<QPushButton*>("cmdStartSiteCapture");
    auto* unload = w.findChild<QPushButton*>("cmdUnload");
    auto* stop = w.findChild<QPushButton*>("cmdStop");
    // The page answers only once the keys have been pressed, so they land while the run waits.
    std::atomic<bool> once{false};
    bool disabledDuringRun = false;
    QWidget* focusDuringRun = nullptr;
    onSlow = [&] {
        // Only the first /slow request posts the key presses; any later one is answered at once.
        if (!once.exchange(true)) {
            // Held in a shared_ptr because the queued lambda keeps using the promise after this
            // hook returns.
            auto pressing = std::make_shared<std::promise<void>>();
            QMetaObject::invokeMethod(
                qApp,
                [&, pressing] {
                    pressing->set_value();
                    // The state is recorded on the GUI thread while the run is still waiting,
                    // before the keys are sent.
                    disabledDuringRun = !start->isEnabled() && !unload->isEnabled();
                    focusDuringRun = w.focusWidget();
                    QTest::keyClick(start, Qt::Key_Space);
                    QTest::keyClick(unload, Qt::Key_Return);
                },
                Qt::QueuedConnection);
            // The server thread blocks until the GUI thread has begun the lambda. This shows the
            // run is processing events while site 3's page is still pending, and the keys go in
            // before that page answers.
            pressing->get_future().wait();
        }
    };
    {
        auto db = core::Database::open(dir.file("link.mdb"));
        db->exec("UPDATE TSiteMaster SET SiteURL = '" + server.url("/slow") + "' WHERE LinkID = 3");
    }
    // Sites 1 and 2 already have thumbnails, so site 3 alone is marked and is the one run that
    // loads /slow.
    dir.write("kr_sc/krsc1.jpg", "x");
    dir.write("kr_sc/krsc2.jpg", "x");
    w.listEntry(2);
    ASSERT_EQ(w.grid()->rowCount(), 3);
    ASSERT_TRUE(w.isMarked(2));

    // Shows the step that holds the start button so that it can be clicked.
    w.showStep(2);
    start->click();
    EXPECT_TRUE(once);
    EXPECT_TRUE(disabledDuringRun);
    EXPECT_EQ(focusDuringRun, stop);
    // A press of Space or Return on start that got through would add a second pass and a second
    // message.
    ASSERT_EQ(prompts.boxes().size(), 1u); // one pass, one closing message
    EXPECT_EQ(prompts.last().text, "完了しました。");
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(unload->isEnabled());
    EXPECT_TRUE(dir.exists("kr_sc/krsc3.jpg"));
}

// The capture test must apply the same corrections the boxes show, and must write its thumbnail at
// quality 80.
TEST_F(SiteCaptureWindowTest, TheCaptureTestUsesTheBoxesAsTheLayoutReadsThem) {
    // Each case: a setting as typed (or found in data.ini), and the thumbnail it must give.
    const struct {
        const char* key;
        const char* value;
        QSize thumb;
    } cases[] = {
        {"txtCSize0", "abc", {120, 90}},  // corrected to 120, and the test goes on
        {"txtRSize0", "0.4", {120, 360}}, // rounds to 0: corrected to 100
        {"txtCSize0", "1e2", {100, 75}},
        {"txtCjpg", "80.0", {120, 90}},
        {"txtCjpg", "+8e1", {120, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        smallArea();
        core::writeSetting(app().settings.iniPath, "SiteCapture_Section", c.key, c.value);
        // The old image is removed so that its presence afterwards proves this case wrote it.
        std::filesystem::remove(dir.file("SiteCapture.jpg"));
        prompts.clear();
        SiteCaptureWindow w;
        // Blanked after construction: a value the test reads from data.ini again rather than from
        // the box would be empty.
        core::writeSetting(app().settings.iniPath, "SiteCapture_Section", c.key, "");
        w.show();
        edit(w, "txtSettingURL")->setText(QString::fromStdString(server.url("/")));
        w.findChild<QPushButton*>("cmdSettingTest")->click();
        // Any message box means the case failed. The text of the first box is printed to show why.
        EXPECT_TRUE(prompts.boxes().empty()) << prompts.boxes().front().text.toStdString();
        if (!dir.exists("SiteCapture.jpg")) {
            ADD_FAILURE() << "no SiteCapture.jpg";
            continue;
        }
        EXPECT_EQ(QImage(QString::fromStdString(dir.file("SiteCapture.jpg"))).size(), c.thumb);
        // Written with quality 80: the same bytes as the capture encoded here at 80.
        const QImage capture(QString::fromStdString(dir.file("SiteCapture.bmp")));
        // The saved full capture is scaled and encoded again at 80; identical bytes show which
        // quality was used.
        ASSERT_TRUE(capture::writeJpeg(capture::scaleCapture(capture, c.thumb.width(), c.thumb.height()),
                                       dir.file("expected.jpg"), 80));
        EXPECT_TRUE(dir.read("SiteCapture.jpg") == dir.read("expected.jpg")) << "not written at quality 80";
    }
}

// A run must open only web addresses. A file URL, a bare path and a javascript URL each give no
// thumbnail, and the run still ends with its single closing message.
TEST_F(SiteCaptureWindowTest, ARunOpensOnlyWebAddresses) {
    smallArea();
    const char* addresses[] = {"file:///etc/hostname", "/etc/hostname", "javascript:document.write('x')"};
    {
        auto db = core::Database::open(dir.file("link.mdb"));
        for (int id = 1; id <= 3; ++id) {
            // Addresses are bound as parameters, so their quotes reach the database unchanged.
            auto st = db->prepare("UPDATE TSiteMaster SET SiteURL = ?1 WHERE LinkID = ?2");
            st.bind(1, std::string(addresses[id - 1])).bind(2, id);
            st.run();
        }
    }
    SiteCaptureWindow w;
    w.show();
    w.listEntry(2);
    ASSERT_EQ(w.grid()->rowCount(), 3);
    w.startRun();
    EXPECT_EQ(prompts.boxes().size(), 1u);
    EXPECT_EQ(prompts.last().text, "完了しました。");
    for (int id = 1; id <= 3; ++id) EXPECT_FALSE(dir.exists("kr_sc/krsc" + std::to_string(id) + ".jpg")) << id;
}

TEST_F(SiteCaptureWindowTest, MovingThroughTheGenreListWithTheKeysListsEachEntry) {
    SiteCaptureWindow w;
    w.show();
    // Step 1 shows the genre list.
    w.showStep(1);
    auto* genres = w.findChild<QListWidget*>("lstGenreTitle");
    genres->setCurrentRow(1); // not a key: nothing is listed
    EXPECT_EQ(w.grid()->rowCount(), 0);
    // The Down key moves to row 2, and that move alone lists the genre's three sites.
    QTest::keyClick(genres, Qt::Key_Down);
    EXPECT_EQ(genres->currentRow(), 2);
    EXPECT_EQ(w.grid()->rowCount(), 3);
}

// Checks that the grid applies the CaptureRules widths at each width it is resized to.
TEST_F(SiteCaptureWindowTest, TheNameAndLinkTextColumnsShareTheRestOfTheGrid) {
    SiteCaptureWindow w;
    w.show();
    w.showStep(1);
    w.listEntry(2);
    for (int width : {900, 1200}) {
        SCOPED_TRACE(width);
        w.grid()->resize(width, w.grid()->height());
        // Columns are reckoned at 15 twips a pixel. For 900 pixels, 13500 - 5000 - 400 = 8100 free
        // twips, so the name column gets 8100 * 6 / 10 / 15 = 324 and the link text 216.
        const int freeTwips = width * 15 - (700 + 1000 + 1800 + 500 * 3) - 400;
        EXPECT_EQ(w.grid()->columnWidth(3), freeTwips * 6 / 10 / 15);
        EXPECT_EQ(w.grid()->columnWidth(9), freeTwips * 4 / 10 / 15);
        EXPECT_EQ(w.grid()->columnWidth(2), 1800 / 15);
        EXPECT_TRUE(w.grid()->isColumnHidden(7));
    }
}

// The age filter unmarks a site whose thumbnail is less than the given number of days old,
// including one dated in the future. Sites with older thumbnails or none stay marked.
TEST_F(SiteCaptureWindowTest, TheAgeFilterUnmarksOnlySitesCapturedWithinTheDays) {
    // Each case: how many days before today the site's thumbnail was written (none: no thumbnail),
    // and whether the 30-day filter leaves the site marked.
    const struct {
        std::optional<int> age;
        bool staysMarked;
    } cases[] = {
        {-1, false}, // dated tomorrow: a clock was wrong, it is no older than today
        {0, false},  {1, false}, {29, false}, {30, true}, {31, true}, {400, true}, {std::nullopt, true},
    };
    // Site ids start at 10 so that column 0 of each row can be mapped back to its case.
    const int first = 10;
    {
        auto db = core::Database::open(dir.file("link.mdb"));
        db->exec("DELETE FROM TSiteMaster");
        for (int i = 0; i < int(std::size(cases)); ++i) {
            testing_support::SiteSpec s;
            s.id = first + i;
            s.url = server.url("/");
            s.sort = i;
            testing_support::addSite(*db, "TSiteMaster", s);
        }
    }
    const QDate today = QDate::currentDate();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        if (!cases[i].age) continue;
        const std::string name = capture::thumbnailName(first + i);
        dir.write(name, "jpg");
        QFile f(QString::fromStdString(dir.file(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The modification time is what the filter reads, set to noon of the day that is age days
        // before today.
        ASSERT_TRUE(f.setFileTime(QDateTime(today.addDays(-*cases[i].age), QTime(12, 0)),
                                  QFileDevice::FileModificationTime));
    }
    SiteCaptureWindow w;
    w.show();
    w.listEntry(2);
    ASSERT_EQ(w.grid()->rowCount(), int(std::size(cases)));
    // All rows are marked first, so any unmarked row afterwards was unmarked by the filter.
    for (int row = 0; row < w.grid()->rowCount(); ++row)
        if (!w.isMarked(row)) w.toggleMark(row);
    edit(w, "txtImageAge")->setText("30");
    w.findChild<QPushButton*>("cmdOutImageAge")->click();
    for (int row = 0; row < w.grid()->rowCount(); ++row) {
        // Rows are matched to cases by the site id in column 0, not by their position.
        const int i = w.grid()->item(row, 0)->text().toInt() - first;
        ASSERT_TRUE(i >= 0 && i < int(std::size(cases)));
        EXPECT_EQ(w.isMarked(row), cases[i].staysMarked)
            << "captured " << (cases[i].age ? std::to_string(*cases[i].age) + " days ago" : "never");
    }
}

// Each site answers a solid colour; the thumbnail's centre must match its own page's colour. The
// unreachable site must still leave a readable thumbnail.
TEST_F(SiteCaptureWindowTest, EachThumbnailShowsItsOwnSitesPage) {
    // Pages of one solid colour each, captured one after the other as in a real run: a thumbnail
    // taken before its page was drawn shows the previous site's colour (or a blank view). One
    // site answers with a coloured "not found" page; one cannot be reached at all.
    const struct {
        const char* route; // "colour" answers 200, "missing" 404
        QColor colour;     // invalid: the address cannot be reached
    } sites[] = {
        {"colour", QColor(255, 0, 0)},   {"colour", QColor(0, 160, 0)},     {"colour", QColor(0, 0, 255)},
        {"colour", QColor(255, 255, 0)}, {"missing", QColor(0, 255, 255)},  {"colour", QColor(255, 0, 255)},
        {"colour", QColor(0, 0, 0)},     {"colour", QColor(128, 128, 128)}, {"", QColor()},
        {"colour", QColor(255, 128, 0)}, {"colour", QColor(128, 0, 128)},   {"colour", QColor(0, 128, 128)},
        {"colour", QColor(128, 64, 0)},
    };
    const int count = int(std::size(sites));
    server.server().Get(R"(/(colour|missing)/([0-9a-f]{6}))",
                        [](const httplib::Request& req, httplib::Response& res) {
                            // matches[1] is the route kind and matches[2] the six hex digits of
                            // the colour.
                            res.status = req.matches[1] == "missing" ? 404 : 200;
                            res.set_content("<html><body style='margin:0;background:#" +
                                                req.matches[2].str() + "'></body></html>",
                                            "text/html");
                        });
    {
        auto db = core::Database::open(dir.file("link.mdb"));
        db->exec("DELETE FROM TSiteMaster");
        for (int i = 0; i < count; ++i) {
            testing_support::SiteSpec s;
            s.id = 20 + i;
            // name() gives "#rrggbb" and mid(1) drops the '#', so green 160 is served from
            // /colour/00a000.
            s.url = sites[i].colour.isValid()
                        ? server.url("/" + std::string(sites[i].route) + "/" +
                                     sites[i].colour.name().mid(1).toStdString())
                        : "http://127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()) + "/";
            s.sort = i;
            testing_support::addSite(*db, "TSiteMaster", s);
        }
    }
    smallArea();
    SiteCaptureWindow w;
    w.show();
    w.listEntry(2);
    ASSERT_EQ(w.grid()->rowCount(), count);
    w.startRun();
    ASSERT_EQ(prompts.boxes().size(), 1u) << prompts.boxes().front().text.toStdString();
    EXPECT_EQ(prompts.last().text, "完了しました。");
    for (int i = 0; i < count; ++i) {
        const std::string name = capture::thumbnailName(20 + i);
        SCOPED_TRACE(name + " of the page " + sites[i].colour.name().toStdString());
        const QImage thumb =
            QImage(QString::fromStdString(dir.file(name))).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(thumb.isNull());
        if (!sites[i].colour.isValid()) continue;
        // The average of the centre, away from the edges the scaling blends.
        long r = 0, g = 0, b = 0, n = 0;
        // Only the middle half in each direction is averaged. For a 120x90 thumbnail that is x 30
        // to 89 and y 22 to 66, 2700 pixels.
        for (int y = thumb.height() / 4; y < thumb.height() * 3 / 4; ++y)
            for (int x = thumb.width() / 4; x < thumb.width() * 3 / 4; ++x, ++n) {
                const QRgb p = thumb.pixel(x, y);
                r += qRed(p), g += qGreen(p), b += qBlue(p);
            }
        const QColor seen(int(r / n), int(g / n), int(b / n));
        const QColor& want = sites[i].colour;
        // The summed channel difference may be at most 24, which allows for JPEG error but not for
        // a neighbouring site's colour.
        EXPECT_LE(std::abs(seen.red() - want.red()) + std::abs(seen.green() - want.green()) +
                      std::abs(seen.blue() - want.blue()),
                  24)
            << "the thumbnail shows " << seen.name().toStdString();
    }
}

TEST_F(SiteCaptureWindowTest, ADatabaseErrorWhileListingLeavesNoHourglass) {
    SiteCaptureWindow w;
    w.show();
    // With the table renamed, listing throws DbError, and the wait cursor must be restored even
    // so.
    core::Database::open(dir.file("link.mdb"))->exec("ALTER TABLE TSiteMaster RENAME TO Gone");
    EXPECT_THROW(w.listEntry(2), core::DbError);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The name of the control the keyboard is on (an inner part of a control counts as the control).
static std::string focusedName() {
    // Walks up from the focus widget past unnamed widgets and those named with Qt's internal "qt_"
    // prefix.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) return w->objectName().toStdString();
    return {};
}

// For each step, Tab from cmdNavi(0) must visit the three other step buttons, then that step's own
// controls, then wrap back to cmdNavi(0).
TEST_F(SiteCaptureWindowTest, TabMovesThroughTheStepButtonsAndTheShownStepsControlsInOrder) {
    SiteCaptureWindow w;
    w.show();
    w.activateWindow();
    // Key clicks move focus only in the active window, so the test waits until it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const std::vector<std::string> buttons = {"cmdNavi(1)", "cmdNavi(2)", "cmdUnload"};
    const struct {
        int step;
        std::vector<std::string> controls;
    } steps[] = {
        {0, {"txtCSize(0)", "txtCSize(1)", "txtRSize(0)", "txtRSize(1)", "txtCjpg", "txtSettingURL", "cmdSettingAreaTest",
             "cmdSettingTest"}},
        {1, {"lstGenreTitle", "txtImageAge", "cmdOutImageAge", "msgList"}},
        {2, {"cmdStartSiteCapture"}},
    };
    for (const auto& s : steps) {
        w.showStep(s.step);
        w.findChild<QPushButton*>("cmdNavi(0)")->setFocus(Qt::TabFocusReason);
        std::vector<std::string> expected = buttons;
        expected.insert(expected.end(), s.controls.begin(), s.controls.end());
        expected.push_back("cmdNavi(0)"); // and round again, past the hidden capture area
        std::vector<std::string> seen;
        // One Tab press per expected name, the last of which must land back on cmdNavi(0).
        for (size_t i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.push_back(focusedName());
        }
        EXPECT_EQ(seen, expected) << "step " << s.step;
    }
    EXPECT_TRUE(prompts.boxes().empty());
}

// Checks the pixel widths listColumnWidths gives for a range of grid widths, and which columns are
// hidden.
TEST(CaptureRules, ListColumnsShareWhatTheFixedOnesLeave) {
    // The fixed columns (ID, mark, date, three states) are 700, 1000, 1800 and 500 twips; the site
    // name takes 6 parts and the link text 4 of what they and 400 twips of frame leave.
    struct Case {
        int width, name, linkText;
    };
    // For 1000 pixels, 15000 - 5400 = 9600 free twips, giving 9600 * 6 / 10 / 15 = 384 and 256. At
    // 360 pixels nothing is left, and at 0 the result does not go below 0. INT_MAX gives what
    // 16777215, Qt's largest widget size, gives: (16777215 * 15 - 5400) * 6 / 10 / 15 = 10066113.
    for (const Case& c : {Case{0, 0, 0}, Case{360, 0, 0}, Case{1000, 384, 256}, Case{1366, 603, 402},
                          Case{INT_MAX, 10066113, 6710742}}) {
        const auto w = capture::listColumnWidths(c.width);
        EXPECT_EQ(w[0], 46) << c.width;
        EXPECT_EQ(w[1], 66) << c.width;
        EXPECT_EQ(w[2], 120) << c.width;
        EXPECT_EQ(w[3], c.name) << c.width;
        // Each state column is 500 / 15 = 33 pixels once truncated, so the three add up to 99, not
        // 100.
        EXPECT_EQ(w[4] + w[5] + w[6], 99) << c.width;
        EXPECT_EQ(w[9], c.linkText) << c.width;
    }
    // Columns 7 and 8 alone are hidden; every other list column is shown.
    for (int column = 0; column < capture::kListColumns; ++column)
        EXPECT_EQ(capture::isHiddenListColumn(column), column == 7 || column == 8) << column;
}
