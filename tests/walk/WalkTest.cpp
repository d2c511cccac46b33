// A random walk through the program's windows on the walk's collection: every step acts on one
// control the user could reach, every box gets a random answer, the batch check's workers and the
// pages call back meanwhile. A crash, an exception, a blocked event loop or a database that fails
// its integrity check ends it with the seed and the step.
#include "walk/WalkTest.h"

#include "core/Database.h"
#include "gui/App.h"
#include "gui/OpenExternal.h"
#include "gui/WebView.h"
#include "walk/RandomPrompter.h"
#include "walk/WalkFixture.h"
#include "walk/WalkLog.h"
#include "walk/Walker.h"
#include "walk/Watchdog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <gtest/gtest.h>

#include <cstdio>

namespace walk {

Options& options() {
    static Options o;
    return o;
}

namespace {

bool local(const QUrl& url) {
    const QString scheme = url.scheme();
    if (scheme == "file" || scheme == "about" || scheme == "data" || scheme == "qrc" || scheme == "blob") return true;
    return url.host() == "127.0.0.1" || url.host() == "localhost";
}

// Whatever the walk makes a page load, only local files and the loopback server are reached.
class LoopbackOnly : public QWebEngineUrlRequestInterceptor {
public:
    int blocked = 0;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (local(info.requestUrl())) return;
        ++blocked;
        note("  (page request kept from leaving the machine: " + info.requestUrl().toString().toStdString() + ")");
        info.block(true);
    }
};

std::string integrity(const std::string& path) {
    auto db = core::Database::open(path);
    auto st = db->prepare("PRAGMA integrity_check");
    std::string out;
    while (st.step()) out += (out.empty() ? "" : "; ") + st.text(0);
    return out;
}

// The engine starts its helper processes with the first page; that start is not part of the walk.
void warmUpPages() {
    gui::WebView view;
    QEventLoop loop;
    QObject::connect(&view, &gui::WebView::documentComplete, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    view.navigate(QUrl("about:blank"));
    loop.exec();
}

} // namespace

TEST(RandomWalk, ThroughTheWindows) {
    if (!options().isolationError.empty())
        GTEST_SKIP() << "no network of its own for the walk (" << options().isolationError
                     << "): it would type host names that the program looks up";
    const unsigned long long seed = options().seed;
    const long steps = options().steps;
    position().seed = seed;
    std::printf("seed %llu, %ld steps\n", seed, steps);
    std::fflush(stdout);
    QElapsedTimer took;
    took.start();

    WalkFixture fixture;
    const std::string database = fixture.folder().file("link.mdb");
    std::mt19937_64 rng(seed);
    RandomPrompter prompter(rng, {fixture.texts(), fixture.openFiles(), fixture.saveFolder()});
    int openedOutside = 0;
    gui::setExternalOpener([&openedOutside](const QUrl& url) {
        ++openedOutside;
        note("  (handed to the desktop, which the walk stands in for: " + url.toString().toStdString() + ")");
        EXPECT_TRUE(local(url) || !url.isValid() || url.scheme() == "http" || url.scheme() == "https")
            << url.toString().toStdString();
        return true;
    });
    LoopbackOnly guard;
    QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(&guard);
    warmUpPages();

    Walker walker(rng, prompter, fixture.texts(), steps);
    Watchdog watchdog([&walker] { return walker.msSinceStep(); });
    QApplication::setQuitOnLastWindowClosed(true);
    gui::app().folder = fixture.folder().path();
    ASSERT_TRUE(gui::showModeSelection());
    position().run = 1;
    walker.start();
    watchdog.start();
    for (;;) {
        // Returns when the program's last window closed: the program has ended.
        QApplication::exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const std::string check = integrity(database);
        if (check != "ok") fatal("link.mdb fails its integrity check: " + check);
        if (!walker.goesOn()) break;
        ++position().run;
        note("the program ended; link.mdb is whole; starting it again");
        if (!gui::showModeSelection()) fatal("the program did not start again on its folder");
    }
    watchdog.stop();
    QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(nullptr);
    gui::setExternalOpener(nullptr);
    std::printf("seed %llu: %ld steps walked in %lld s, the program started %d times, %d requests served "
                "on 127.0.0.1, %d page requests kept from leaving it, %d addresses handed to the desktop\n",
                seed, position().step.load(), took.elapsed() / 1000, position().run.load(), fixture.pageRequests(),
                guard.blocked, openedOutside);
}

} // namespace walk
