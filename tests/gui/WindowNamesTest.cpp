// Every window's controls keep the names they are known by: the random walk, the screen scripts
// and the tests find controls by name, and a form written anew must not lose or move one.
#include "core/Database.h"
#include "core/TextCodec.h"
#include "gui/App.h"
#include "gui/BulkChangeDialog.h"
#include "gui/CheckBrowserWindow.h"
#include "gui/CheckHistoryWindow.h"
#include "gui/GenreEditDialog.h"
#include "gui/KeisaiIraiDialog.h"
#include "gui/LinkTextTallyDialog.h"
#include "gui/LoginWindow.h"
#include "gui/MainWindow.h"
#include "gui/MenuDialog.h"
#include "gui/PagePreviewWindow.h"
#include "gui/SiteCaptureWindow.h"
#include "gui/SiteEditDialog.h"
#include "gui/UploadTopWindow.h"
#include "gui/UploadWindow.h"
#include "gui/WebImportWindow.h"
#include "support/Fixture.h"
#include "support/ProgramStart.h"
#include "support/ScriptedPrompter.h"
#include "support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using namespace gui;

namespace {

// One line per name: window, name, class, how many carry it. Qt's own parts (qt_…) and the
// names a form builder gives to what no code finds (layouts, spacers) are not ours.
std::set<std::string> namesOf(const std::string& window, QWidget* w) {
    // Keyed by name and class, so two QLabels both named "label" on one window become a single
    // line ending in "\t2", and a control that changes class shows up as a different line.
    std::map<std::pair<QString, QString>, int> seen;
    // The window itself is counted without the empty-name or qt_ filter applied to its children.
    seen[{w->objectName(), w->metaObject()->className()}]++;
    for (QObject* o : w->findChildren<QObject*>()) {
        // Only widgets and actions are kept, so layouts, timers and other plain QObjects never
        // reach the list.
        if (!qobject_cast<QWidget*>(o) && !qobject_cast<QAction*>(o)) continue;
        const QString name = o->objectName();
        if (name.isEmpty() || name.startsWith("qt_")) continue;
        seen[{name, o->metaObject()->className()}]++;
    }
    std::set<std::string> lines;
    // The window name comes first, so equal names on different windows stay separate lines once
    // every window's set is merged into one.
    for (const auto& [key, count] : seen)
        lines.insert(window + "\t" + key.first.toStdString() + "\t" + key.second.toStdString() + "\t" +
                     std::to_string(count));
    return lines;
}

// Several passes let events posted while handling earlier ones run too, before any names are read.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

} // namespace

TEST(WindowNamesTest, EveryWindowKeepsTheNamesOfItsControls) {
    testing_support::TempFolder dir;
    // If the program cannot start in the temporary folder, the test stops here, before any
    // database or window is touched.
    ASSERT_TRUE(testing_support::startProgram(dir));
    testing_support::ScriptedPrompter prompts;
    {
        auto db = core::Database::open(dir.file("link.mdb"));
        // Ids start at 3, so the two genres and sites get ids 3 and 4; SiteEditDialog(3, …) and
        // CheckBrowserWindow(3, …) below open the first of these sites.
        int id = 3;
        for (const char* genre : {"旅行", "料理"}) {
            testing_support::addGenre(*db, "TGenreMaster", id, genre, id * 10, "g" + std::to_string(id));
            testing_support::addGenre(*db, "TopGenreMaster", id, genre, id * 10, "g" + std::to_string(id));
            testing_support::SiteSpec s;
            s.id = id;
            s.genre = id;
            s.name = std::string("site") + std::to_string(id);
            s.url = "http://127.0.0.1:9/" + std::to_string(id) + "/";
            testing_support::addSite(*db, "TSiteMaster", s);
            ++id;
        }
    }
    const std::string page = dir.file("preview.html");
    // The page must exist before PagePreviewWindow is given its path.
    core::writeFileAtomic(page, "<html><body>preview</body></html>");

    std::set<std::string> names;
    // Each window is shown and settled before its names are read, then hidden; the shared set
    // drops lines that are already present.
    auto look = [&](const std::string& window, QWidget* w) {
        w->show();
        settle();
        names.merge(namesOf(window, w));
        w->hide();
    };
    {
        LoginWindow w;
        // With WA_DeleteOnClose left on, closing would delete a window the stack owns.
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        look("login", &w);
    }
    {
        MenuDialog w;
        look("settings", &w);
    }
    // Pass 0 reads the main window and the twelve windows opened from it; pass 1 reads only
    // main-top and upload-top, and the continue skips the list.
    for (int mode : {0, 1}) {
        // The mode is set before each MainWindow is constructed and loaded.
        app().mode = core::ModeContext::forMode(mode);
        MainWindow main;
        main.setAttribute(Qt::WA_DeleteOnClose, false);
        main.load();
        look(mode == 0 ? "main" : "main-top", &main);
        if (mode == 1) {
            UploadTopWindow w(&main);
            look("upload-top", &w);
            continue;
        }
        const std::vector<std::pair<std::string, std::function<QWidget*()>>> windows = {
            {"site-edit", [&] { return new SiteEditDialog(3, &main); }},
            {"site-new", [&] { return new SiteEditDialog(-1, &main); }},
            {"genre-edit", [&] { return new GenreEditDialog(&main); }},
            {"bulk-change", [&] { return new BulkChangeDialog(&main, main); }},
            {"check-history", [&] { return new CheckHistoryWindow(&main); }},
            {"link-text-tally", [&] { return new LinkTextTallyDialog(&main); }},
            {"request-letter", [&] { return new KeisaiIraiDialog(&main); }},
            {"upload", [&] { return new UploadWindow(&main); }},
            {"site-capture", [&] { return new SiteCaptureWindow(&main); }},
            {"check-browser", [&] { return new CheckBrowserWindow(3, {}, 0, &main); }},
            {"web-import", [&] { return new WebImportWindow({}, &main); }},
            {"preview", [&] { return new PagePreviewWindow(page, &main); }},
        };
        for (const auto& [name, open] : windows) {
            // Each window is deleted at the end of its iteration, while main, its parent, is still
            // alive.
            std::unique_ptr<QWidget> w(open());
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            look(name, w.get());
        }
    }

    const QString expectedPath = QStringLiteral(KORVANE_TEST_DATA) + "/window-names.txt";
    // Setting the variable writes the current names to the file it names; the comparison with the
    // stored file still runs after that.
    if (const QByteArray out = qgetenv("KORVANE_WRITE_WINDOW_NAMES"); !out.isEmpty()) {
        QFile f(QString::fromLocal8Bit(out));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const std::string& line : names) f.write((line + "\n").c_str());
    }
    QFile f(expectedPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << expectedPath.toStdString();
    std::set<std::string> expected;
    // Splitting on '\n' leaves an empty last piece, and the empty check skips it.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty()) expected.insert(line.toStdString());
    // An empty or truncated stored file would otherwise pass every check below.
    ASSERT_GT(expected.size(), 100u);
    // A form builder may add names of its own for parts nobody finds; every known name must stay
    // on the same window, the same class, as many times.
    for (const std::string& line : expected) EXPECT_TRUE(names.count(line)) << "missing or changed: " << line;
    // And no new control takes a name written as a control array's.
    for (const std::string& line : names) {
        // A new line passes unless its name contains '(', the form a control array's member is
        // written in, such as "Text1(0)".
        if (!expected.count(line)) {
            EXPECT_EQ(line.find('('), std::string::npos) << "new: " << line;
        }
    }
}
