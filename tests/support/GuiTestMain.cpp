// main() of the window tests: one QApplication for all of them, under the offscreen platform.
#include "gui/WebView.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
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
