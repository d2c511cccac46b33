// main() of the window tests: one QApplication for all of them, under the offscreen platform.
#include "gui/WebView.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTemporaryFile>
#include <QTranslator>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // The windows are tried on a laptop's screen, 1366×768 and the primary one, so that a window too
    // large for it shows; a large screen to its right (the platform makes the first name in
    // alphabetical order the primary screen) shows the windows as they are meant to be.
    QTemporaryFile screens(QDir::tempPath() + "/korvane-screens-XXXXXX.json");
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screens.open()) {
        screens.write(R"({"screens": [
            {"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768},
            {"name": "wide", "x": 1366, "y": 0, "width": 1920, "height": 1200}]})");
        screens.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
    }
    // ctest passes only the first variable of the ENVIRONMENT list; WebEngine as root needs this one.
    if (qgetenv("QTWEBENGINE_DISABLE_SANDBOX").isEmpty()) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Embedded browsers (Qt WebEngine) need this before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    gui::prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QTranslator ja;
    if (ja.load("qtbase_ja", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) QApplication::installTranslator(&ja);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
