#include "core/ProgramFolder.h"
#include "gui/App.h"
#include "gui/ProgramIcon.h"
#include "gui/QtPrompter.h"
#include "gui/WebView.h"
#include "runtime/GuardedApplication.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char** argv) {
    // Embedded browsers (Qt WebEngine) need this before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    gui::prepareWebEngine();
    // An error a window does not handle itself ends the current action with an error box instead
    // of ending the program.
    runtime::GuardedApplication<QApplication> application(argc, argv, [](const std::exception& e) {
        gui::prompter().message(gui::Icon::Error, {}, QString("処理を続けられませんでした。\n\n") + QString::fromUtf8(e.what()));
    });
    QApplication::setApplicationName("コルヴェイン");
    // Desktops match the windows to the menu entry (and its icon) by this name; the window icon
    // is for those that go by the window's own (X11 title bars, a program started from dist/).
    QGuiApplication::setDesktopFileName("jp.korvane.korvane");
    QApplication::setWindowIcon(gui::programIcon());

    // Standard buttons in Japanese: はい(Y), いいえ(N), キャンセル.
    QTranslator qtJapanese;
    if (qtJapanese.load("qtbase_ja", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtJapanese);

    gui::QtPrompter prompter;
    gui::setPrompter(&prompter);
    gui::app().folder = core::programFolder().folder;

    if (!gui::showModeSelection()) return 0;
    return application.exec();
}
