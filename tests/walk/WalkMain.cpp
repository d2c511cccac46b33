// main() of the walk: the process leaves the machine's network before anything else, then starts
// the application as the program does, with two differences: an exception that reaches the event
// loop ends the walk (the program would show a box and go on), and the page engine refuses every
// address but local files and 127.0.0.1.
#include "gui/WebView.h"
#include "walk/Isolation.h"
#include "walk/WalkLog.h"
#include "walk/WalkTest.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTemporaryFile>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <typeinfo>

namespace {

class WalkApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            walk::fatal(std::string("an exception reached the event loop: ") + typeid(e).name() + ": " + e.what() +
                        " (event " + std::to_string(event->type()) + " to " + receiver->metaObject()->className() +
                        " \"" + receiver->objectName().toStdString() + "\")");
        } catch (...) {
            walk::fatal("an exception of unknown type reached the event loop");
        }
    }
};

void onTerminate() {
    std::string what = "std::terminate";
    if (auto e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            what += std::string(" with ") + typeid(ex).name() + ": " + ex.what();
        } catch (...) {
            what += " with an exception of unknown type";
        }
    }
    walk::fatal(what);
}

} // namespace

int main(int argc, char** argv) {
    // Before any thread exists.
    walk::options().isolationError = walk::isolateNetwork();
    std::set_terminate(onTerminate);

    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--walk-seed=", 12) == 0) walk::options().seed = std::stoull(argv[i] + 12);
        if (std::strncmp(argv[i], "--walk-steps=", 13) == 0) walk::options().steps = std::stol(argv[i] + 13);
    }

    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // A laptop's screen, as the window tests have it.
    QTemporaryFile screens(QDir::tempPath() + "/korvane-screens-XXXXXX.json");
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screens.open()) {
        screens.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768}]})");
        screens.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
    }
    if (qgetenv("QTWEBENGINE_DISABLE_SANDBOX").isEmpty()) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // No keyring service: its calls fail at once instead of waiting on a session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvane-walk-bus");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    gui::prepareWebEngine();
    WalkApplication app(argc, argv);
    QApplication::setApplicationName("コルヴェイン");
    QTranslator ja;
    if (ja.load("qtbase_ja", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) QApplication::installTranslator(&ja);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
